#pragma once
// How the scan job waits for the scan server: how often a wait is asked and how long its answers,
// and the commands that end a job, may keep the person waiting; what the window says meanwhile and
// when a wait fails.

#include <chrono>
#include <string>
#include <utility>

#include "platform/windows.h"

struct CSourceSettings;

/// The job owns one: it counts the asks of the running wait against its bound, keeps the message of
/// the wait that made the job fail, and times each awaited answer for the window's slow status.
class CScanWaitPolicy {
public:
    using Clock = std::chrono::steady_clock;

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
    /// How often, at most, the bar is brought up to the bytes of a slow image while they come: it
    /// follows them within a second, and a trickle wakes the job no more often than a wait does.
    static constexpr DWORD kProgressLookMs = 500;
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
    /// The two lines of the device's stopping notice: that it stops, and where the person looks.
    static std::string StoppingText();
    static std::string CheckPanelText();
    /// The bound of a command that ends a job: kEndCommandMs, kCancelCleanupMs once cancelled.
    static DWORD EndCommandMs(bool cancelled) { return cancelled ? kCancelCleanupMs : kEndCommandMs; }

    /// `settings` (which outlive the policy) give the bound of asks and the pause before a "not
    /// ready" is asked again.
    explicit CScanWaitPolicy(const CSourceSettings& settings) : m_settings(settings) {}

    /// A command is polled: a command other than a readiness question is a wait of its own, and
    /// so is a readiness question asked after another command; a readiness question's asks go on
    /// across its polls until it is answered ready (WaitEnded).
    void CommandPolled(int command, bool readiness);
    /// The running wait has ended (the server is ready): the next wait counts its asks afresh.
    void WaitEnded() { m_nAsks = 0; }
    /// One more "not yet" or "try again" of the running wait: true while the wait has had fewer
    /// than its bound of asks; false once it has had them all (the count starts afresh).
    bool CountAsk(Wait wait);
    /// The asks of the running wait so far.
    unsigned Asks() const { return m_nAsks; }
    /// The bound of asks of `wait`: the settings' waitAskedAtMost, and at most kListAskedAtMost for
    /// the scanner list, which has no Cancel of its own.
    unsigned Bound(Wait wait) const;
    /// The pause before a "not ready" is asked again: the same as after a refusal with recovery,
    /// never at once (an answer comes back in a few milliseconds, and asking at that rate only
    /// loads the server).
    unsigned ReadyPauseMs() const;
    /// Keeps the message of `wait`, which made the job fail.
    void KeepFailure(Wait wait) { m_strFailed = WaitFailedText(wait); }
    /// The message of the wait that made the job fail; "" when no wait did.
    const std::string& FailedText() const { return m_strFailed; }
    void ClearFailure() { m_strFailed.clear(); }

    /// One answer awaited (a command's, or the next bytes of an image): when it has kept the person
    /// waiting kSlowAnswerMs, the window says what is awaited until it comes.
    class Answer {
    public:
        Answer(std::string slowText, Clock::time_point since)
            : m_strSlow(std::move(slowText)), m_since(since) {}
        /// The answer is awaited from `since` when that is later (an ask made again after a pause).
        void AwaitedFrom(Clock::time_point since) {
            if (since > m_since)
                m_since = since;
        }
        /// True once, when the answer turns slow at `now`: the window then shows SlowText().
        bool TurnsSlow(Clock::time_point now);
        /// The answer (or some bytes) came at `now`: awaited afresh from then; true when it had been
        /// slow, so that the window's text goes.
        bool Came(Clock::time_point now);
        bool IsSlow() const { return m_bSlow; }
        const std::string& SlowText() const { return m_strSlow; }
        /// How long to sleep before looking again: until the answer turns slow, at most `longest`
        /// (and `longest` once it is slow); at least 1.
        DWORD MsToLook(Clock::time_point now, DWORD longest) const;

    private:
        std::string m_strSlow;
        Clock::time_point m_since;
        bool m_bSlow = false;
    };

private:
    const CSourceSettings& m_settings;
    unsigned m_nAsks = 0;    // "not yet" and "try again" answers of the running wait
    int m_nLastCommand = -1; // the command whose wait the asks count
    std::string m_strFailed; // the message of the wait that made the job fail
};
