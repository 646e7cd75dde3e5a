#pragma once
// Growable file held in a ComMem block (or, attached, in a caller's block). It never has a
// buffer: its length and position live in the base's fill and position fields. The length is
// the size of the contents area: writing less than an initial length keeps that length.
// Operations that need the contents throw `long` 2 while there is no block; seeks outside
// 0..length throw `long` 38 and keep the position; an origin outside 1..3 throws `long` 87.

#include "scandesk/Common/CComFile.h"

class CMemoryFile : public CComFile {
public:
    CMemoryFile();
    /// A file of `length` bytes whose block is made when it is opened or first written.
    explicit CMemoryFile(uint32_t length);
    /// A file over the caller's block of `length` bytes (attached: never freed by the file).
    CMemoryFile(void* block, uint32_t length);
    ~CMemoryFile() override;

    uint32_t RawRead(void* buffer, uint32_t count) override;
    /// Writes at the position, growing the contents to exactly position + count when needed
    /// (throws 8). A write of 0 bytes before any block exists throws `long` 2.
    uint32_t RawWrite(const void* buffer, uint32_t count) override;
    int32_t RawTell() override;
    void RawSeek(int32_t offset, int origin) override;
    void OpenAlways(int mode) override;
    /// Makes a zeroed block of the length when there is none; position 0; open.
    void OpenExisting(int mode) override;
    /// Replaces the block by a new one of the same length; position 0; open.
    void CreateEmpty() override;
    /// Length 0, position 0, no block.
    void Delete() override;
    /// Rewinds; the file stays open with its contents.
    void Close() override;
    int Exists() override;
    uint32_t SizeByName() override;
    int FileType() override { return 4; }
    void CopyNameA(char* destination) override;
    void CopyNameW(WCHAR* destination) override;
    const WCHAR* NameW() override;
    const char* NameA() override;
    void SetBufferSize(int32_t size) override;
    void Flush() override;
    /// Resizes the contents (throws 8), pulling the position back inside.
    void SetLength(int32_t length) override;
    uint32_t Length() override;
    void* DataPtr() override;
    void* PositionPtr() override;
    /// Uses the caller's block of `length` bytes as contents (its own block is freed); position 0.
    virtual void Attach(void* block, uint32_t length);
    /// New length, position 0, no block.
    virtual void Reset(uint32_t length);

    int IsAttached() const { return m_attached; }
    /// The contents, as DataPtr.
    void* GetData() const { return m_data; }

protected:
    void DropBlock();
    /// Resizes the contents to `length` bytes, keeping the leading bytes. An attached block is
    /// copied into a block of the file's own, since the caller's block must not be freed.
    void ResizeBlock(uint32_t length);

    int m_attached;
    void* m_data;
};
