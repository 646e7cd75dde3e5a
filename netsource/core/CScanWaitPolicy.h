#pragma once
// How the scan job waits for the scan server: how often a wait is asked and how long its answers,
// and the commands that end a job, may keep the person waiting; what the window says meanwhile and
// when a wait fails.

#include <string>

#include "platform/windows.h"

class CScanWaitPolicy {
public:
    /// How long a command may still complete after the person's Cancel before it is abandoned.
    static constexpr DWORD kCancelGraceMs = 300;
    /// How long each command that ends a cancelled job may take before it is abandoned.
    static constexpr DWORD kCancelCleanupMs = 300;
    /// How long each command that ends a job on the server (END_JOB, and the cancel command of the
    /// state it is in) may take before it is abandoned, whether the job went well or failed (a
    /// server that is gone refuses the connection at once; one that hangs does not hold the person
    /// longer than this).
    static constexpr DWORD kEndCommandMs = 1000;
    /// How long a command's answer, or the next bytes of an image, may keep the person waiting
    /// before the window says what the job waits for.
    static constexpr DWORD kSlowAnswerMs = 1000;
    /// How often the bar is brought up to the bytes of a slow image while they come.
    static constexpr DWORD kProgressLookMs = 200;
    /// The longest the job sleeps between two looks at a running command when neither the command
    /// ends nor a message comes (a scripted person's next step is taken when the job looks).
    static constexpr DWORD kWaitSliceMs = 500;
    /// How often the scanner list is asked in all while the server answers "try again": the list
    /// has no Cancel of its own, so its asking ends.
    static constexpr unsigned kListAskedAtMost = 10;

    /// What a job waits for while the server answers "not yet" or "try again". Each wait has the
    /// status line shown while it lasts and the message shown when the server has had all its asks
    /// (Refused and List show the server's own text and the refusal's own message).
    enum class Wait { ServerJob, Page, Stopping, Image, Refused, List };
    /// The status line of `wait` (empty for Stopping, which shows its own texts).
    static std::string WaitingText(Wait wait);
    /// The message of a job that failed because `wait` did not end within the asks.
    static std::string WaitFailedText(Wait wait);
    /// The status line shown while a command's answer is slow to come.
    static std::string AwaitingAnswerText();
};
