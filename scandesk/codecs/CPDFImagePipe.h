#pragma once
// Write-only file object through which a JPEG writer streams an image into a PDF stream: every
// raw write goes on to the image's output (the ASCII85 encoder when there is one, else the PDF
// file) and is counted. Reads give nothing, seeks do nothing, and the pipe stays unbuffered.

#include <cstdint>

#include "scandesk/Common/CComFile.h"

class CASCII85Encoder;

class CPDFImagePipe : public CComFile {
public:
    CPDFImagePipe(CComFile* file, CASCII85Encoder* encoder);

    uint32_t RawRead(void* buffer, uint32_t count) override;
    uint32_t RawWrite(const void* buffer, uint32_t count) override;
    int32_t RawTell() override;
    void RawSeek(int32_t offset, int origin) override;
    int Exists() override;
    uint32_t SizeByName() override;
    int FileType() override;
    void CopyNameA(char* destination) override;
    void CopyNameW(WCHAR* destination) override;
    const WCHAR* NameW() override;
    const char* NameA() override;
    void RenameA(const char* newName) override;
    void RenameW(const WCHAR* newName) override;
    void SetBufferSize(int32_t size) override;
    void* DataPtr() override;
    void* PositionPtr() override;

    uint32_t BytesPassed() const { return m_count; }

private:
    CComFile* m_file;
    CASCII85Encoder* m_encoder;
    uint32_t m_count = 0;
};
