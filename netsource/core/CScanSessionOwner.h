#pragma once
// What the scan-server protocol needs of the scan job that owns a scanner session: whether the
// user has cancelled, the status line of its progress dialog, the source's string table, and the
// retry rule: whether and when a command the server wants asked again is asked again.

#include <chrono>
#include <string>
#include <thread>

class CScanSessionOwner {
public:
    virtual ~CScanSessionOwner() = default;
    /// True once the job's result is "cancelled by the user".
    virtual bool IsCancelled() const = 0;
    /// Shows `text` in the progress dialog's status line (control 1204) when the job has a dialog
    /// and the line does not already show it.
    virtual void SetStatusLine(const std::string& text) = 0;
    /// The source's string `id` (UTF-8); false when the table has none.
    virtual bool LoadString(unsigned id, std::string* text) const = 0;
    /// Waits `milliseconds` before a refused command is asked again; an owner with windows keeps
    /// them live meanwhile and may end the wait early on a cancel.
    virtual void WaitRetryPause(unsigned milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    /// Why the server wants the running command asked again.
    enum class AskReason {
        Refused,     ///< a refusal with recovery (Y_RECOVER not 0)
        NoImageData, ///< an image answer without data yet (Y_DATA_BYTE 0)
    };
    /// How often a command is asked in all when the owner keeps no bound of its own: no command is
    /// asked for ever.
    static constexpr unsigned kAskedAtMost = 10;
    /// Whether a command the server has answered `asked` times wants no more asks by the bound
    /// above.
    static bool AskedEnough(unsigned asked) { return asked >= kAskedAtMost; }
    /// The retry rule of every command: answers whether the running command is asked again, after
    /// the pause, which it waits; `asked` is how often the command was answered so far. The owner
    /// keeps the bound of asks and says in its window what is awaited; this default asks again
    /// after `pauseMs` while the command has had fewer than kAskedAtMost asks.
    virtual bool AskAgain(AskReason, unsigned pauseMs, unsigned asked) {
        if (AskedEnough(asked))
            return false;
        WaitRetryPause(pauseMs);
        return true;
    }
};
