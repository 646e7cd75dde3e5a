// GDI+ PNG pictures: decoding through libpng's simplified reader, drawing by nearest pixel with
// alpha blending over the device context's surface.

#include "platform/ui/gdiplus.h"

#include <png.h>

#include <atomic>
#include <cstring>

#include "platform/ui/ArgbImage_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

namespace Gdiplus {

namespace {

// Startups not yet matched by a shutdown. Its value after the increment serves as the token, so
// the first one handed out is 1.
std::atomic<int> startups{0};

/// Largest PNG file read from a stream: far above any picture a resource holds.
constexpr uint64_t kMaxStreamBytes = uint64_t{256} << 20;

// Reads from the stream's current position to its end, so a caller may hand over a stream already
// advanced to the picture. A short read counts as failure.
bool readAll(IStream* stream, std::vector<unsigned char>& bytes) {
    uint64_t position = 0;
    // Moving by 0 from the current place only asks for the position.
    if (stream->Seek(0, STREAM_SEEK_CUR, &position) != S_OK)
        return false;
    uint64_t size = stream->Size();
    // The first test keeps the unsigned subtraction from wrapping. The limit is checked before the
    // buffer is allocated and keeps the length within a ULONG.
    if (position > size || size - position > kMaxStreamBytes)
        return false;
    bytes.resize(static_cast<size_t>(size - position));
    ULONG read = 0;
    // With nothing left to read, Read is skipped and the result is true with no bytes; decodePng
    // then answers NotPng.
    if (!bytes.empty() && stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read) != S_OK)
        return false;
    return read == bytes.size();
}

// Mixes one channel by alpha 0 to 255. Adding 127 rounds to nearest: source 200 over 100 at alpha
// 127 gives 38327 / 255 = 150, where plain truncation of 38200 / 255 would give 149.
uint8_t blend(uint32_t source, uint32_t dest, uint32_t alpha) {
    return static_cast<uint8_t>((source * alpha + dest * (255 - alpha) + 127) / 255);
}

} // namespace

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput*) {
    if (token == nullptr || input == nullptr || input->GdiplusVersion != 1)
        return InvalidParameter;
    *token = static_cast<ULONG_PTR>(++startups);
    return Ok;
}

// A zero token, or a count already at 0, changes nothing.
void GdiplusShutdown(ULONG_PTR token) {
    if (token != 0 && startups > 0)
        --startups;
}

// Pixels lie row by row: in a picture 10 wide, (3, 2) is element 23. Negative coordinates are
// refused before the casts to unsigned.
Status Image::GetPixel(INT x, INT y, uint32_t* argb) const {
    if (argb == nullptr || x < 0 || y < 0 || static_cast<UINT>(x) >= width_ ||
        static_cast<UINT>(y) >= height_)
        return InvalidParameter;
    *argb = argb_[static_cast<size_t>(y) * width_ + static_cast<size_t>(x)];
    return Ok;
}

// A constructor returns nothing, so the outcome goes into status_, and size and pixels are set
// only on success.
Bitmap::Bitmap(IStream* stream, BOOL) {
    if (stream == nullptr) {
        status_ = InvalidParameter;
        return;
    }
    std::vector<unsigned char> bytes;
    if (!readAll(stream, bytes)) {
        status_ = Win32Error;
        return;
    }
    sdui::ArgbImage image;
    switch (sdui::decodePng(bytes.data(), bytes.size(), kMaxImageSide, &image)) {
    case sdui::PngDecode::Ok:
        break;
    case sdui::PngDecode::TooLarge:
        status_ = OutOfMemory;
        return;
    // NotPng and Corrupt both end here.
    default:
        status_ = UnknownImageFormat;
        return;
    }
    width_ = image.width;
    height_ = image.height;
    argb_ = std::move(image.argb);
    status_ = Ok;
}

// Turns a failed load into null; otherwise the caller owns the bitmap.
Bitmap* Bitmap::FromStream(IStream* stream, BOOL useIcm) {
    auto* bitmap = new Bitmap(stream, useIcm);
    if (bitmap->GetLastStatus() != Ok) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

Status Graphics::DrawImage(const Image* image, INT x, INT y, INT width, INT height) {
    if (hdc_ == nullptr || image == nullptr || image->GetLastStatus() != Ok)
        return InvalidParameter;
    // An empty or negative target is a success that draws nothing, but a bad image has already
    // failed above.
    if (width <= 0 || height <= 0)
        return Ok;
    sdui::drawArgb(hdc_, image->argb_.data(), image->width_, image->height_, x, y, width, height);
    return Ok;
}

} // namespace Gdiplus

namespace sdui {

// Reads the header, checks the size, then decodes. `out` is written only when the answer is Ok.
PngDecode decodePng(const unsigned char* bytes, size_t size, uint32_t maxSide, ArgbImage* out) {
    png_image image;
    // Zeroing leaves the opaque pointer null, so png_image_free is harmless even when the
    // signature test fails before libpng has started.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The length test comes first because png_sig_cmp reads eight bytes.
    if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0 || !png_image_begin_read_from_memory(&image, bytes, size)) {
        png_image_free(&image);
        return PngDecode::NotPng;
    }
    // Checked before the pixel buffer is allocated, since the header alone decides how large that
    // gets.
    if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide) {
        png_image_free(&image);
        return PngDecode::TooLarge;
    }
    // BGRA in memory is 0xAARRGGBB read as a little-endian 32-bit value.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
    // The positive stride stores the top row first. libpng frees its own state once this read
    // succeeds, so the Ok path has no png_image_free.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(image.width * 4),
                               nullptr)) {
        png_image_free(&image);
        return PngDecode::Corrupt;
    }
    out->width = image.width;
    out->height = image.height;
    out->argb = std::move(pixels);
    return PngDecode::Ok;
}

void drawArgb(HDC hdc, const uint32_t* argb, uint32_t imageWidth, uint32_t imageHeight, int x, int y,
              int width, int height) {
    if (hdc == nullptr || width <= 0 || height <= 0 || imageWidth == 0 || imageHeight == 0)
        return;
    const int64_t sw = imageWidth;
    const int64_t sh = imageHeight;
    for (int dy = 0; dy < height; ++dy) {
        // Rounds down, so sy stays below sh. Stretching 4 rows to 8, output row 5 takes source row
        // 5 * 4 / 8 = 2. The 64-bit product cannot overflow.
        const size_t sy = static_cast<size_t>((dy * sh) / height);
        for (int dx = 0; dx < width; ++dx) {
            const size_t sx = static_cast<size_t>((dx * sw) / width);
            const uint32_t pixel = argb[sy * imageWidth + sx];
            const uint32_t alpha = pixel >> 24;
            if (alpha == 0)
                continue;
            uint8_t r = static_cast<uint8_t>(pixel >> 16);
            uint8_t g = static_cast<uint8_t>(pixel >> 8);
            uint8_t b = static_cast<uint8_t>(pixel);
            // Only partly transparent pixels need the destination read back; opaque ones overwrite
            // it.
            if (alpha < 255) {
                const COLORREF under = ::GetPixel(hdc, x + dx, y + dy);
                // There is no colour to blend with here, as outside the surface.
                if (under == CLR_INVALID)
                    continue;
                r = Gdiplus::blend(r, GetRValue(under), alpha);
                g = Gdiplus::blend(g, GetGValue(under), alpha);
                b = Gdiplus::blend(b, GetBValue(under), alpha);
            }
            ::SetPixel(hdc, x + dx, y + dy, RGB(r, g, b));
        }
    }
}

} // namespace sdui
