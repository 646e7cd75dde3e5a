#pragma once
// What the scan-server protocol needs of the scan job that owns a scanner session: whether the
// user has cancelled, the status line of its progress dialog, and the source's string table.

#include <string>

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
};
