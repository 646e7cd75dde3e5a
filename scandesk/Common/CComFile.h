#pragma once
// The toolkit's file abstraction: an abstract file with an optional read/write buffer and a
// byte order for 16- and 32-bit values. Callers use the buffered interface (Read, Write,
// GetPosition, SetPosition, Read/WriteShorts, Read/WriteLongs); the concrete classes supply
// the raw operations. Close, Delete and the destructors never write pending buffered bytes:
// a writer calls Flush before closing.
//
// Failures: system error values as `unsigned long`; `long` 2 (not open), 87 (mode or origin
// outside 1..3) and 38 (memory seek outside the contents); `unsigned long` 8 out of memory.

#include <cstdint>

#include "platform/base/WinTypes.h"

class CComFile {
public:
    static constexpr int kByteOrderBig = 0;
    static constexpr int kByteOrderLittle = 1;
    static constexpr int kHostByteOrder = kByteOrderLittle;
    static constexpr int16_t kModeRead = 1;
    static constexpr int16_t kModeWrite = 2;

    CComFile();
    CComFile(const CComFile&) = delete;
    CComFile& operator=(const CComFile&) = delete;

    virtual uint32_t RawRead(void* buffer, uint32_t count);
    virtual uint32_t RawWrite(const void* buffer, uint32_t count);
    virtual int32_t RawTell();
    /// Origin 1 begin, 2 end, 3 current.
    virtual void RawSeek(int32_t offset, int origin);
    /// Frees the buffer.
    virtual ~CComFile();
    /// Opens for mode 1 read, 2 write or 3 both, creating the file when missing.
    virtual void OpenAlways(int mode);
    virtual void OpenExisting(int mode);
    /// Creates or truncates the file to length 0 and leaves it closed.
    virtual void CreateEmpty();
    virtual void Delete();
    virtual void Close();
    virtual int Exists();
    virtual int IsReadOnly();
    virtual uint32_t SizeByName();
    /// 1 stream file, 3 Win32 file, 4 memory file, 5 unified file.
    virtual int FileType() = 0;
    virtual void CopyNameA(char* destination) = 0;
    virtual void CopyNameW(WCHAR* destination) = 0;
    virtual const WCHAR* NameW() = 0;
    virtual const char* NameA() = 0;
    virtual void RenameA(const char* newName);
    virtual void RenameW(const WCHAR* newName);
    /// Replaces the buffer: Flush, free, then a read buffer of `size` bytes (-1: the file's size,
    /// at least 16384; 0 or less: none). Halves the size on allocation failure while above 1024;
    /// throws 8 when nothing can be had, leaving the file unbuffered.
    virtual void SetBufferSize(int32_t size);
    /// Writes the pending bytes of a write buffer.
    virtual void Flush();
    virtual void SetLength(int32_t length);
    virtual uint32_t Length();
    virtual void* DataPtr();
    virtual void* PositionPtr();

    /// Buffered read; answers the bytes delivered (fewer at the end of the file).
    uint32_t Read(void* destination, uint32_t count);
    /// Buffered write; answers the bytes taken.
    uint32_t Write(const void* source, uint32_t count);
    int32_t GetPosition();
    void SetPosition(int32_t offset, int origin);
    /// Read count 16- or 32-bit values, swapped to host order when the file's order differs.
    uint32_t ReadShorts(void* destination, uint32_t count);
    uint32_t ReadLongs(void* destination, uint32_t count);
    /// Write count values in the file's order. The caller's values are swapped in place for the
    /// write and swapped back afterwards unless `keep` is nonzero.
    uint32_t WriteShorts(void* source, uint32_t count, int keep);
    uint32_t WriteLongs(void* source, uint32_t count, int keep);

    /// Opens for mode 1 (an existing file, for reading) or 2 and 3 (writing, creating the file
    /// when missing): OpenExisting(1) or OpenAlways(mode).
    void Open(int mode) {
        if (mode == 1) {
            OpenExisting(mode);
        } else {
            OpenAlways(mode);
        }
    }
    /// The file type, as FileType.
    int GetType() { return FileType(); }
    void SetByteOrder(int order) { m_byteOrder = order; }
    int ByteOrder() const { return m_byteOrder; }
    int IsOpen() const { return m_open; }
    int IsBuffered() const { return m_buffer != nullptr ? 1 : 0; }
    /// Size of the buffer in bytes (0 without one).
    uint32_t BufferSize() const { return m_buffer != nullptr ? m_capacity : 0; }

protected:
    /// An empty read buffer after a successful open of a disk file.
    void ResetBufferForOpen();
    /// Forgets what the buffer holds once the file pointer has moved underneath it (after Flush):
    /// a read buffer is read again at the next read, a write buffer starts empty.
    void DropBufferedBytes();

    int m_byteOrder;
    int m_open;
    void* m_buffer;
    uint32_t m_fill;
    uint32_t m_position;
    uint32_t m_capacity;
    int16_t m_mode;
};
