// PNG pictures of the GDI+ stand-in: decoding from a global-memory stream, refusal of damaged
// input, and drawing on a device context.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/memory/objidl.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus.h"
#include "tests/platform/ui/PngBuilder.h"

namespace {

using ui_test::Bytes;
using ui_test::makePng;

// Copies the bytes into a global block and wraps it in a stream. The TRUE passed on creation makes
// the stream own the block, so the caller's last Release frees both and the handle must not be
// freed separately. Empty input skips the copy but still gets a stream.
IStream* streamOver(const Bytes& bytes) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty())
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    EXPECT_EQ(CreateStreamOnHGlobal(memory, TRUE, &stream), S_OK);
    return stream;
}

// Releases the stream before reading the status, so a bitmap that still needed it would show up in
// the callers' checks. With `out` given, the caller owns the bitmap whatever the status; otherwise
// it is deleted here.
Gdiplus::Status decode(const Bytes& bytes, Gdiplus::Bitmap** out = nullptr) {
    IStream* stream = streamOver(bytes);
    auto* bitmap = new Gdiplus::Bitmap(stream);
    stream->Release();
    Gdiplus::Status status = bitmap->GetLastStatus();
    if (out != nullptr) {
        *out = bitmap;
    } else {
        delete bitmap;
    }
    return status;
}

// One row of RGBA bytes: an opaque pixel (10, 20, 30) on the left, a pixel with alpha 0 on the
// right.
const Bytes kTwoByOne = makePng(2, 1, {10, 20, 30, 255, 200, 100, 50, 0});

TEST(GdiPlusTest, DecodesRgbaPixelsAndOutlivesItsStream) {
    Gdiplus::Bitmap* bitmap = nullptr;
    ASSERT_EQ(decode(kTwoByOne, &bitmap), Gdiplus::Ok); // the stream and its memory are gone now
    EXPECT_EQ(bitmap->GetWidth(), 2u);
    EXPECT_EQ(bitmap->GetHeight(), 1u);
    uint32_t argb = 0;
    ASSERT_EQ(bitmap->GetPixel(0, 0, &argb), Gdiplus::Ok);
    // Alpha is the top byte, then red, green and blue: 255, 10, 20, 30 give FF 0A 14 1E.
    EXPECT_EQ(argb, 0xFF0A141Eu);
    ASSERT_EQ(bitmap->GetPixel(1, 0, &argb), Gdiplus::Ok);
    EXPECT_EQ(argb >> 24, 0u);
    EXPECT_EQ(bitmap->GetPixel(2, 0, &argb), Gdiplus::InvalidParameter);
    delete bitmap;
}

TEST(GdiPlusTest, RefusesDamagedInput) {
    // The signature (8 bytes) and the IHDR chunk (25) take 33 bytes, so 40 keep the whole header
    // and break off 7 bytes into the next chunk.
    Bytes truncated(kTwoByOne.begin(), kTwoByOne.begin() + 40);
    Bytes badCrc = kTwoByOne;
    badCrc[29] ^= 0xFF; // last byte of the IHDR CRC
    Bytes notPng = kTwoByOne;
    notPng[1] = 'X';
    // A 54-byte-ish file declaring a 65535 × 65535 picture: refused before pixel memory is taken.
    Bytes huge = makePng(65535, 65535, {});
    struct Case {
        const char* why;
        Bytes bytes;
        Gdiplus::Status expected;
    } cases[] = {
        {"empty stream", {}, Gdiplus::UnknownImageFormat},
        {"not a PNG signature", notPng, Gdiplus::UnknownImageFormat},
        {"header CRC damaged", badCrc, Gdiplus::UnknownImageFormat},
        {"cut inside the image data", truncated, Gdiplus::UnknownImageFormat},
        {"huge declared size", huge, Gdiplus::OutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(decode(c.bytes), c.expected);
        // decode() has used up its own stream, so the second route needs a fresh one. The
        // constructor reports damage through the status of an object that exists; FromStream
        // answers null instead.
        IStream* stream = streamOver(c.bytes);
        EXPECT_EQ(Gdiplus::Bitmap::FromStream(stream), nullptr);
        stream->Release();
    }
}

TEST(GdiPlusTest, DrawsStretchedWithAlphaOnAMemoryDc) {
    Gdiplus::Bitmap* bitmap = nullptr;
    ASSERT_EQ(decode(kTwoByOne, &bitmap), Gdiplus::Ok);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateCompatibleBitmap(dc, 6, 2);
    HGDIOBJ old = SelectObject(dc, target);
    Gdiplus::Graphics graphics(dc);
    // Two columns stretched to four from x = 1: the opaque pixel covers columns 1-2, the
    // transparent one 3-4, and column 0 stays untouched.
    ASSERT_EQ(graphics.DrawImage(bitmap, 1, 0, 4, 2), Gdiplus::Ok);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255)) << "left of the drawing";
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(dc, 3, 0), RGB(255, 255, 255)) << "a transparent pixel leaves the white bitmap";
    EXPECT_EQ(graphics.DrawImage(nullptr, 0, 0, 1, 1), Gdiplus::InvalidParameter);
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    delete bitmap;
}

TEST(GdiPlusTest, StartupTakesVersionOneOnly) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    EXPECT_NE(token, 0u);
    Gdiplus::GdiplusShutdown(token);
    // The default input asks for version 1, as the first startup shows; only that successful
    // startup needs a shutdown.
    input.GdiplusVersion = 2;
    EXPECT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::InvalidParameter);
}

} // namespace
