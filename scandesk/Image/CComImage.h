#pragma once
// The base of the toolkit's image objects. An image is bound to one file object at a base offset
// inside it, knows its pixel format, bounds, resolution (16.16 dots per inch), an optional palette
// and description, and reads or writes its pixels through four operations each file format
// implements: read header, write header, read rows, write rows. Rows travel in CImageData blocks.
//
// Failures are thrown as unsigned codes: 8 out of memory, -3499 an image type the factory does not
// know, -3500 a pixel type outside 1..8; the file classes' failures pass through.
//
// Ownership: the image deletes its file object on destruction unless told it does not own it
// (SetFileNotOwned), and deletes the file itself when the delete-file flag is set.

#include <cstdint>

#include "platform/base/WinGdiTypes.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/ImageFormat.h"

class CComFile;
class CDIBitmap;
class CDIBPalette;
struct PaletteRecord;

struct ImageRect {
    int32_t left, top, right, bottom;
};

class CComImage {
public:
    /// Image type codes.
    static constexpr int kTypeBase = -1;
    static constexpr int kTypeTiff = 1;
    static constexpr int kTypeJpeg = 2;
    static constexpr int kTypeJ6i = 3;
    static constexpr int kTypeBmp = 6;
    static constexpr int kTypeUnified = 11;
    static constexpr int kTypePlaced = 12;
    static constexpr int kTypeImageData = 13;
    /// Whether images of `type` are JPEG-coded, and so CJPEGImage objects.
    static constexpr bool IsJpegCodedType(int type) {
        return type == kTypeJpeg || type == kTypeJ6i || type == 10;
    }
    /// 72 dots per inch in 16.16.
    static constexpr int32_t kDefaultResolution = 72 * 65536;

    CComImage(int32_t resolutionX, int32_t resolutionY);
    CComImage(const CComImage&) = delete;
    CComImage& operator=(const CComImage&) = delete;
    virtual ~CComImage();

    virtual int GetType() { return kTypeBase; }
    virtual void SetFileNotOwned(int flag) { m_fileNotOwned = flag; }
    virtual int32_t GetCodedSize() { return m_codedSize; }
    virtual void GetBounds(ImageRect* out) { *out = m_bounds; }
    /// The bounds with each value limited to -32768..32767 (ClampRect16).
    virtual void GetBounds16(ImageRect* out);
    virtual void GetResolution(int32_t out[2]) {
        out[0] = m_resolution[0];
        out[1] = m_resolution[1];
    }
    virtual void GetFormat(ImageFormat* out) { *out = m_format; }
    /// Bytes of a row of `width` pixels; -3500 for a pixel type outside 1..8.
    virtual int32_t GetRowBytes(int32_t width, int32_t pixelType);
    virtual int32_t GetBitsPerSample(int32_t pixelType);
    virtual int32_t GetSamplesPerPixel(int32_t pixelType);
    virtual void SetRowCache(int flag) { m_rowCache = flag; }
    /// Binds the file and reads the format, bounds, resolution, palette and description.
    virtual void ReadHeader(CComFile* file) = 0;
    /// Binds the file and starts an image of that size and pixel type; adopts the palette.
    virtual void WriteHeader(CComFile* file, const ImageRect& rect, int32_t pixelType,
                             const int32_t resolution[2], PaletteRecord* palette) = 0;
    /// Fills the block's region with rows of the image.
    virtual void ReadRows(CImageData* block) = 0;
    /// Writes the block's rows to the file.
    virtual void WriteRows(CImageData* block) = 0;
    /// Finishes the rows read or written; answers 0.
    virtual int EndRows() { return 0; }

    // Display. The image turns a rectangle of its pixels into a device-independent bitmap, kept
    // for the last rectangle asked for, and draws that bitmap. GDI failures throw -1 (int),
    // DrawDib failures the system error; the image's own failures pass on.

    /// Draws the source rectangle (the image's bounds when null) into the destination with
    /// StretchDIBits; answers the bitmap's result.
    virtual int Draw(HDC hdc, const RECT* dest, const RECT* src);
    /// The bitmap of the rectangle (owned by the image), read again only for another rectangle.
    /// Pixel types 6 and 8 are shown through their RGB form.
    virtual CDIBitmap* GetDIB(const ImageRect& rect);
    /// Draws the source rectangle (the image's bounds when null) with DrawDib; flags 512 ask for
    /// halftoning.
    virtual int DrawDib(HDC hdc, const RECT* dest, const RECT* src, UINT flags);
    int Draw(HDC hdc, RECT dest, RECT src) { return Draw(hdc, &dest, &src); }
    int DrawDib(HDC hdc, RECT dest, RECT src, UINT flags) { return DrawDib(hdc, &dest, &src, flags); }
    /// A BITMAPINFO (with room for 256 colours) for width x height pixels of the format: bit
    /// count and colours by pixel type (1, 2, 4: up to 16 colours; 3, 5: 256; 7: 24 bits, with
    /// the palette's colours when there is one), pixels per metre from the 16.16 dots per inch.
    /// Answers the bytes of the bitmap's rows + 1.
    static int32_t FillBitmapInfo(BITMAPINFO* info, int32_t width, int32_t height, const ImageFormat& format,
                                  const int32_t resolution[2]);
    /// A new display palette from the image's palette record, kept only when it was made.
    void RebuildDisplayPalette();
    /// Selects and realises the display palette, or the palette shared by all images when the
    /// image has none; answers the entries mapped.
    UINT RealizePalette(HDC hdc, int forceBackground);
    /// 1 when the palette record is the standard palette number 0.
    int HasStandardPalette();

    CComFile* GetFile() const { return m_file; }
    /// The file's close; nothing without a file.
    void CloseFile();
    /// The file's delete (the file itself goes; the file object stays bound); answers 0, and does
    /// nothing without a file.
    int DeleteFile();
    /// 1 when the file has an I/O buffer (0 without a file).
    int IsBuffered() const;
    /// The file's buffer size (0 removes it, -1 makes it as large as the file); nothing without a file.
    void SetBufferSize(int32_t size);
    void SetFile(CComFile* file) { m_file = file; }
    void SetDeleteFile(int flag) { m_deleteFile = flag; }
    void SetBaseOffset(int32_t offset) { m_baseOffset = offset; }
    int32_t GetBaseOffset() const { return m_baseOffset; }
    /// File position base offset + offset, origin 1 begin, 2 end, 3 current.
    void Seek(int32_t offset, int origin);
    int32_t Tell();
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);
    int Flush();
    /// Keeps a copy of `length` bytes; throws 8 when out of memory.
    void SetDescription(const char* text, uint16_t length);
    const char* GetDescription(uint16_t* length) const {
        *length = m_descriptionLength;
        return m_description;
    }
    /// Copies the description into `buffer` when it holds at most `capacity` bytes, and gives its
    /// length in either case (0 without one), so that a caller can size a buffer first: a
    /// description longer than `capacity` leaves the buffer untouched. `buffer` may be null.
    void CopyDescription(char* buffer, uint32_t capacity, uint16_t* length) const;
    /// Adopts the palette record (the image frees it) and rebuilds the display palette.
    void SetPalette(PaletteRecord* palette);

    /// The clipped part of a block's request that lies inside the image.
    struct Request {
        int32_t firstColumn, firstRow, width, height, columns, rows, rowBytes;
    };
    /// Clips the block's bounds against the image; answers the request's bytes per row.
    int32_t ClipRequest(const CImageData& block, Request* out);
    /// Clips the block's request and allocates the block in the image's format at the request's
    /// bytes per row; false when no part of the block lies inside the image.
    bool AllocateRequest(CImageData* block, Request* out);

    /// A new image of a type the toolkit makes (1 TIFF, 2 JPEG, 6 BMP, 11 unified, 12 placed, 13 in
    /// memory) at 72 dots per inch; -3499 for any other, and for TIFF in a program without the
    /// codecs library; 8 out of memory.
    static CComImage* Create(int type);

    /// Makes an image of a class that lives above the toolkit; null when memory runs out.
    using ImageMaker = CComImage* (*)(int32_t resolutionX, int32_t resolutionY);
    /// Installs the maker of TIFF images (type 1), whose class lives with the codecs and is handed
    /// in from above (CTIFFImage::Install). Answers the maker it replaces.
    static ImageMaker SetTiffImageMaker(ImageMaker maker);

protected:
    CComFile* m_file = nullptr;
    int m_fileNotOwned = 0;
    int m_deleteFile = 0;
    int32_t m_codedSize = 0;
    int32_t m_secondSize = 0;
    int32_t m_baseOffset = 0;
    ImageFormat m_format{};
    int32_t m_resolution[2];
    ImageRect m_bounds{};
    int m_rowCache = 0;
    char* m_description = nullptr;
    uint16_t m_descriptionLength = 0;
    ImageRect m_displayRect{};
    CDIBitmap* m_dib = nullptr;
    CDIBPalette* m_displayPalette = nullptr;
};

/// The image type of a file from its first bytes: 1 TIFF, 4 four zero bytes, 6 BMP, 2 JPEG,
/// 3 J6I, -1 anything else. `count` is how many bytes are available.
int SniffImageType(const uint8_t* bytes, uint32_t count);

/// Each value limited to -32768..32767.
void ClampRect16(const ImageRect& rect, ImageRect* out);
