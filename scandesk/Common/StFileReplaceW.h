#pragma once
// Writes a file under a work name beside its final path and puts it in place at the end of
// the block, so that the old file survives until the new one is complete.

#include "platform/base/WinTypes.h"

class CWinFile;

class StFileReplaceW {
public:
    StFileReplaceW();
    /// Puts the work file in place (as Commit); failures are swallowed here, the work file then stays.
    virtual ~StFileReplaceW();
    StFileReplaceW(const StFileReplaceW&) = delete;
    StFileReplaceW& operator=(const StFileReplaceW&) = delete;

    /// Keeps the path and makes a CWinFile for path + suffix (not opened). A name of
    /// MAX_PATH characters or more throws ERROR_FILENAME_EXCED_RANGE; out of memory throws 8.
    virtual void Prepare(const WCHAR* path, const WCHAR* suffix);
    /// Closes the work file and moves it to the path, replacing a file there. Throws the system
    /// error value and keeps the work file when that fails.
    void Commit();
    /// Deletes the work file when it exists and drops it.
    void Abandon();
    /// The work file, or null before Prepare and after Commit or Abandon.
    CWinFile* WorkFile() const { return m_work; }
    const WCHAR* Path() const { return m_path; }

protected:
    void DropWork();

    WCHAR* m_path;
    CWinFile* m_work;
};
