#pragma once
// File over a Win32 file handle; the output file of every writer. Failing Win32 calls throw
// their GetLastError value as `unsigned long`; an operation that needs the handle while the
// file is closed throws `long` 2, and a mode or origin outside 1..3 throws `long` 87.

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/FileNames_internal.h"

class CWinFile : public CComFile {
public:
    CWinFile();
    explicit CWinFile(const WCHAR* path);
    explicit CWinFile(const char* path);
    /// Closes the handle without flushing the toolkit buffer.
    ~CWinFile() override;

    /// ReadFile; 0 without a call when count is 0.
    uint32_t RawRead(void* buffer, uint32_t count) override;
    uint32_t RawWrite(const void* buffer, uint32_t count) override;
    int32_t RawTell() override;
    void RawSeek(int32_t offset, int origin) override;
    /// Opens or creates the file, not shared.
    void OpenAlways(int mode) override;
    /// Mode 1 reads (shared for reading), 2 writes, 3 both (neither shared).
    void OpenExisting(int mode) override;
    void CreateEmpty() override;
    /// Closes when open, then deletes the named file; nothing without a name.
    void Delete() override;
    void Close() override;
    int Exists() override;
    uint32_t SizeByName() override;
    int FileType() override { return 3; }
    void CopyNameA(char* destination) override { m_names.CopyA(destination); }
    void CopyNameW(WCHAR* destination) override { m_names.CopyW(destination); }
    const WCHAR* NameW() override { return m_names.W(); }
    const char* NameA() override { return m_names.A(); }
    void RenameA(const char* newName) override;
    /// Moves the file to the new name (never over an existing file) and keeps the new name.
    void RenameW(const WCHAR* newName) override;
    /// Flushes, then cuts or extends the file to `length` with the file pointer there. Buffered
    /// bytes that would land at or past `length` are dropped rather than written.
    void SetLength(int32_t length) override;
    /// Flushes pending buffered bytes, then answers the size of the open file.
    uint32_t Length() override;

    void SetNameW(const WCHAR* name) { m_names.SetW(name); }
    void SetNameA(const char* name) { m_names.SetA(name); }
    HANDLE Handle() const { return m_handle; }

private:
    HANDLE RequireHandle() const;
    void OpenWith(int mode, DWORD disposition, bool shareReadInMode1);
    FileNames m_names;
    HANDLE m_handle;
};
