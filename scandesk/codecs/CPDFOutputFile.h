#pragma once
// The file object the PDF writer writes through: it keeps the file on disk a PDF that reads, with
// every revision written whole, at every moment the program may stop.
//
// Once a revision (its objects, cross-reference section and trailer) is written, Settle makes its
// "startxref" the tail of the file. From then on every write that grows the file first puts that
// tail beyond the bytes to come, then writes them: the file never ends in the bytes of a page still
// coming in, but in a startxref naming the last revision written whole (a reader looks for it in
// the file's last bytes). The next Settle cuts the tail off, the new trailer ending the file; Finish
// cuts it off for good.
//
// Writes are buffered here (256 KiB); the underlying file is written unbuffered or flushed after
// every write, so that the order of the bytes on disk is the order above. Positions are the
// file's own: the tail beyond them is never counted. Failures are the underlying file's.

#include <cstdint>
#include <string>

#include "scandesk/Common/CComFile.h"

class CPDFOutputFile : public CComFile {
public:
    /// Writes into `file` (open, empty, at its start), which stays the caller's.
    explicit CPDFOutputFile(CComFile* file);
    ~CPDFOutputFile() override = default;

    uint32_t RawRead(void* buffer, uint32_t count) override;
    uint32_t RawWrite(const void* buffer, uint32_t count) override;
    int32_t RawTell() override;
    void RawSeek(int32_t offset, int origin) override;
    /// Cuts the file (and a tail beyond it) at `length`: bytes still buffered past it are dropped.
    void SetLength(int32_t length) override;
    uint32_t Length() override;
    int FileType() override { return m_file->GetType(); }
    void CopyNameA(char* destination) override { m_file->CopyNameA(destination); }
    void CopyNameW(WCHAR* destination) override { m_file->CopyNameW(destination); }
    const WCHAR* NameW() override { return m_file->NameW(); }
    const char* NameA() override { return m_file->NameA(); }

    /// After a revision whose cross-reference section begins at `xrefPosition`: its bytes go to the
    /// file (to the disk itself, for a disk file), which ends in its trailer, and the tail names it
    /// from now on.
    void Settle(int32_t xrefPosition);
    /// Writes what is buffered and cuts the tail off: the file ends where the writer stopped.
    void Finish();

private:
    /// Moves the underlying file to `position` unless it stands there.
    void Place(int64_t position);
    /// Writes through to the disk.
    void Put(const void* bytes, uint32_t count);
    /// Cuts the underlying file at `length` and stands there.
    void Cut(int64_t length);

    CComFile* m_file;
    std::string m_tail;         // the startxref of the last revision written whole; empty before one
    int64_t m_rawPosition = 0;  // where the next raw write goes
    int64_t m_rawEnd = 0;       // the file's length without the tail
    int64_t m_filePosition = 0; // where the underlying file stands; -1 unknown
};
