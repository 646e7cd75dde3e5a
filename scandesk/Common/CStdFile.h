#pragma once
// File over a runtime-library stream. Failures of the runtime throw its errno as
// `unsigned long` (a failure with errno 0 counts as success); a missing name or stream and a
// mode or origin outside 1..3 throw -3500.

#include <cstdio>

#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/FileNames_internal.h"

class CStdFile : public CComFile {
public:
    CStdFile();
    explicit CStdFile(const WCHAR* path);
    explicit CStdFile(const char* path);
    /// Closes the stream without flushing the toolkit buffer.
    ~CStdFile() override;

    uint32_t RawRead(void* buffer, uint32_t count) override;
    uint32_t RawWrite(const void* buffer, uint32_t count) override;
    int32_t RawTell() override;
    void RawSeek(int32_t offset, int origin) override;
    void OpenAlways(int mode) override;
    /// "rb" for mode 1, "rb+" for 2 and 3, shared for reading and writing by others.
    void OpenExisting(int mode) override;
    void CreateEmpty() override;
    void Delete() override;
    void Close() override;
    int Exists() override;
    int IsReadOnly() override;
    uint32_t SizeByName() override;
    int FileType() override { return 1; }
    void CopyNameA(char* destination) override { m_names.CopyA(destination); }
    void CopyNameW(WCHAR* destination) override { m_names.CopyW(destination); }
    const WCHAR* NameW() override { return m_names.W(); }
    const char* NameA() override { return m_names.A(); }
    void RenameA(const char* newName) override;
    void RenameW(const WCHAR* newName) override;
    void Flush() override;
    /// Grows the file to at least `length` bytes; never shrinks it and never changes its bytes.
    void SetLength(int32_t length) override;
    uint32_t Length() override;

    void SetNameW(const WCHAR* name) { m_names.SetW(name); }
    void SetNameA(const char* name) { m_names.SetA(name); }

private:
    enum class LastAccess { None, Read, Write };
    FILE* Stream();
    /// An update stream needs a flush or seek between reading and writing.
    void SwitchAccess(LastAccess next);
    FileNames m_names;
    FILE* m_stream;
    LastAccess m_lastAccess;
};
