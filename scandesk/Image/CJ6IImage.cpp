/*
 * Places a JPEG behind a camera header by steering the base class with m_baseOffset. ReadHeader
 * takes the offset from the file, and WriteHeader writes the 74 leading bytes and sets the offset
 * to 74; each then lets CJPEGImage work from there. The offset therefore has to be set before the
 * base method runs. ReadRows goes back through ReadHeader when the file was closed in between.
 */
#include "scandesk/Image/CJ6IImage.h"

#include <cstring>

#include "platform/base/SystemInfo.h"
#include "scandesk/Common/CComFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/StFileOpen.h"

namespace {

constexpr unsigned long kErrJ6I = ComError_Code(-3550);

// Most significant byte first, whatever the machine's byte order: 74 becomes 00 00 00 4A.
void J6IPutBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// A memory file that has never held a byte has no block: its length is 0 and it is at its start.
bool J6IEmptyMemoryFile(CComFile* file) {
    return file->FileType() == 4 && file->DataPtr() == nullptr;
}

// Packs the last two decimal digits into two nibbles: 47 becomes 4 << 4 | 7 = 0x47.
uint8_t J6IBcd(int32_t v) {
    return static_cast<uint8_t>((v / 10 % 10) << 4 | v % 10);
}

} // namespace

void J6I_BuildHeader(uint8_t out[74], int32_t width, int32_t height, const int32_t dateTime[6]) {
    // The zero fill supplies the reserved and padding bytes that are not set below.
    std::memset(out, 0, 74);
    out[0] = 0x80;
    out[1] = 0x3E;
    std::memcpy(out + 2, "DSCIM", 5);
    out[8] = 1;
    std::memcpy(out + 16, "VIDEO1", 6);
    out[46] = 1;
    out[48] = height == 240 ? 1 : 0;
    out[49] = 1;
    J6IPutBigEndian32(out + 56, CJ6IImage::kJpegOffset);
    // This is the end of the uncompressed pixel size, not of the coded data: 768 x 480 gives 74 +
    // 1105920 = 1105994.
    J6IPutBigEndian32(out + 60, static_cast<uint32_t>(CJ6IImage::kJpegOffset + width * height * 3));
    uint8_t* date = out + CJ6IImage::kHeaderBytes;
    date[0] = 0x81;
    date[1] = 0xFF;
    date[4] = J6IBcd(dateTime[0] % 100);
    for (int i = 1; i < 6; ++i)
        date[4 + i] = J6IBcd(dateTime[i]);
}

CJ6IImage::CJ6IImage(int32_t resolutionX, int32_t resolutionY) : CJPEGImage(resolutionX, resolutionY) {}

void CJ6IImage::ReadHeader(CComFile* file) {
    const bool opened = !file->IsOpen();
    if (opened)
        file->Open(CComFile::kModeRead);
    try {
        m_baseOffset = 0;
        // Zero makes CJPEGImage::ReadHeader work out the size anew as file length minus the offset
        // found below.
        m_codedSize = 0;
        const uint32_t length = J6IEmptyMemoryFile(file) ? 0 : file->Length();
        if (length < static_cast<uint32_t>(kHeaderBytes))
            ComThrow(kErrJ6I);
        file->SetPosition(0, 1);
        uint8_t header[kHeaderBytes];
        if (file->Read(header, kHeaderBytes) != static_cast<uint32_t>(kHeaderBytes))
            ComThrow(kErrJ6I);
        const uint32_t offset = static_cast<uint32_t>(header[56]) << 24 |
                                static_cast<uint32_t>(header[57]) << 16 |
                                static_cast<uint32_t>(header[58]) << 8 | header[59];
        // The JPEG lies after the header and inside the file.
        if (offset < static_cast<uint32_t>(kHeaderBytes) || offset >= length)
            ComThrow(kErrJ6I);
        // Has to precede the base call, which seeks to m_baseOffset when it creates the codec. The
        // file is already open by then, so the base leaves closing it to this method.
        m_baseOffset = static_cast<int32_t>(offset);
        CJPEGImage::ReadHeader(file);
        if (opened)
            file->Close();
    } catch (...) {
        if (opened) {
            try {
                file->Close();
            } catch (...) {
                // The first failure is the one reported.
            }
        }
        m_file = nullptr;
        throw;
    }
}

void CJ6IImage::ReadRows(CImageData* block) {
    if (m_file != nullptr && !m_file->IsOpen()) {
        StFileOpen open(m_file, CComFile::kModeRead);
        // A new header pass creates a new codec, so decoding does not depend on a position from
        // before the file was closed.
        ReadHeader(m_file);
        CJPEGImage::ReadRows(block);
        return;
    }
    CJPEGImage::ReadRows(block);
}

void CJ6IImage::WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType,
                            const int32_t resolution[2], PaletteRecord* palette) {
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Refuses before the file is opened, so an existing file stays untouched. The palette is still
    // handed to SetPalette, as the base method does first.
    if (pixelType != 7 || width != 768 || (height != 240 && height != 480)) {
        SetPalette(palette);
        ComThrow(kErrJ6I);
    }
    const bool opened = !file->IsOpen();
    // Asked before OpenAlways, which may create the file; the answer decides whether a failed
    // write deletes it.
    const bool existed = opened && file->Exists() != 0;
    if (opened)
        file->OpenAlways(CComFile::kModeRead | CComFile::kModeWrite);
    try {
        SYSTEMTIME now;
        GetLocalTime(&now);
        const int32_t dateTime[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
        uint8_t header[kJpegOffset];
        J6I_BuildHeader(header, width, height, dateTime);
        // Memory files (type 4) are not truncated; they are only positioned at their start.
        if (file->FileType() != 4)
            file->SetLength(0);
        if (!J6IEmptyMemoryFile(file))
            file->SetPosition(0, 1);
        if (file->Write(header, kJpegOffset) != static_cast<uint32_t>(kJpegOffset))
            ComThrow(kErrJ6I);
        file->Flush();
        // Besides placing the JPEG, a non-zero offset keeps CJPEGImage::WriteHeader from
        // truncating the file and losing the header just written.
        m_baseOffset = kJpegOffset;
        CJPEGImage::WriteHeader(file, rect, pixelType, resolution, palette);
    } catch (...) {
        // The base method found the file already open and so does not close or delete it; that
        // cleanup falls to this handler.
        AbandonWrittenFile(file, opened, existed);
        m_file = nullptr;
        throw;
    }
}
