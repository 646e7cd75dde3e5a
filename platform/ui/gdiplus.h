#pragma once
// GDI+ of the stand-in platform: what is needed to show a PNG picture. A Bitmap is made from a
// stream holding a PNG file and decoded at once into memory of its own (so the stream may go
// away afterwards); a Graphics object made on a device context draws it stretched, blending
// by the image's alpha over what the context already shows. Other image formats are refused
// with UnknownImageFormat.

#include <cstdint>
#include <vector>

#include "platform/base/WinTypes.h"
#include "platform/memory/objidl.h"

namespace Gdiplus {

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    GdiplusNotInitialized = 18,
};

typedef void (*DebugEventProc)(int level, char* message);

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    DebugEventProc DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

/// Starts the library (counted); version 1 only, else InvalidParameter.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
/// Ends one start.
void GdiplusShutdown(ULONG_PTR token);

/// Largest side of an image the decoder accepts; larger PNG headers are refused with OutOfMemory
/// before any pixel memory is taken.
constexpr UINT kMaxImageSide = 16384;

/// An image held as 32-bit ARGB pixels (alpha in the top byte), rows top-down.
class Image {
public:
    virtual ~Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    UINT GetWidth() const { return width_; }
    UINT GetHeight() const { return height_; }
    /// Ok when the image was made; the decoding failure otherwise (the image is then empty).
    Status GetLastStatus() const { return status_; }
    /// The pixel as 0xAARRGGBB; InvalidParameter outside the image.
    Status GetPixel(INT x, INT y, uint32_t* argb) const;

protected:
    friend class Graphics; // draws straight from the pixels
    Image() = default;
    Status status_ = GenericError;
    UINT width_ = 0;
    UINT height_ = 0;
    std::vector<uint32_t> argb_;
};

class Bitmap : public Image {
public:
    /// Decodes the PNG file held by the stream, read from its current position.
    explicit Bitmap(IStream* stream, BOOL useIcm = FALSE);
    /// Null when the stream cannot be decoded.
    static Bitmap* FromStream(IStream* stream, BOOL useIcm = FALSE);
};

/// Draws on a device context.
class Graphics {
public:
    explicit Graphics(HDC hdc) : hdc_(hdc) {}
    Status GetLastStatus() const { return hdc_ != nullptr ? Ok : InvalidParameter; }
    /// Draws the image stretched (nearest pixel) into the rectangle at (x, y) of width × height.
    Status DrawImage(const Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(const Image* image, INT x, INT y) {
        return image == nullptr ? InvalidParameter
                                : DrawImage(image, x, y, static_cast<INT>(image->GetWidth()),
                                            static_cast<INT>(image->GetHeight()));
    }

private:
    HDC hdc_;
};

} // namespace Gdiplus
