/*
 * Checks two ways from bitmap bytes to pixels: BmpReader::decode on bitmaps built in memory, and
 * the bitmap and image-list calls on the IDB_TOOLS resource. The decoder cases describe a bitmap
 * as a BmpSpec, have build turn it into bytes, and compare the decoded pixels or a part of the
 * error text. build writes what the spec says without checking it, so changing a field or two is
 * enough to make a malformed input. The image-list case draws into a memory device context and
 * reads single pixels back.
 */
#include "platform/ui/BmpReader.h"
#include "platform/ui/ui.h"

#include "tests/platform/ui/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using sdui::BmpReader;
using sdui::DecodedBitmap;

// A bitmap resource as the builder below makes it: info header, palette, rows.
struct BmpSpec {
    int32_t width = 2;
    // A positive height stores the bottom row first, a negative one the top row first.
    int32_t height = 2;
    uint16_t bpp = 8;
    uint32_t compression = 0;
    // 0 stands for the full palette of the depth: 2 entries at 1 bit, 256 at 8 bits.
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> palette; // 0x00RRGGBB
    std::vector<uint8_t> rows;     // already padded to 4 bytes, in file order
};

// Low byte first whatever the host's byte order: 40 becomes 28 00 00 00 in hex.
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The fields written before the palette add up to the 40 bytes that the first one declares. No
// file header goes in front, as in a bitmap resource.
std::vector<uint8_t> build(const BmpSpec& s) {
    std::vector<uint8_t> v;
    put32(v, 40);
    put32(v, static_cast<uint32_t>(s.width));
    put32(v, static_cast<uint32_t>(s.height));
    v.push_back(1);
    v.push_back(0);
    v.push_back(static_cast<uint8_t>(s.bpp));
    v.push_back(static_cast<uint8_t>(s.bpp >> 8));
    put32(v, s.compression);
    put32(v, static_cast<uint32_t>(s.rows.size()));
    put32(v, 0);
    put32(v, 0);
    put32(v, s.colorsUsed);
    put32(v, 0);
    for (uint32_t c : s.palette) {
        v.push_back(static_cast<uint8_t>(c));       // blue
        v.push_back(static_cast<uint8_t>(c >> 8));  // green
        v.push_back(static_cast<uint8_t>(c >> 16)); // red
        v.push_back(0);
    }
    v.insert(v.end(), s.rows.begin(), s.rows.end());
    return v;
}

TEST(BmpReaderTest, DecodesPalettedAndTrueColourRowsInEitherOrder) {
    BmpSpec mono;
    mono.bpp = 1;
    mono.palette = {0x000000, 0xFFFFFF};
    // The leftmost pixel is the highest bit, so 0x80 is white, black. The decoded pixels come top
    // row first, which is why the second stored row, 0x40, leads the expected list.
    mono.rows = {0x80, 0, 0, 0, 0x40, 0, 0, 0}; // bottom row 10, top row 01
    DecodedBitmap d;
    std::string error;
    std::vector<uint8_t> bytes = build(mono);
    ASSERT_TRUE(BmpReader::decode(bytes.data(), bytes.size(), d, error)) << error;
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000}));

    BmpSpec colour;
    colour.bpp = 24;
    colour.height = -1; // top-down
    colour.width = 1;
    colour.rows = {0x30, 0x20, 0x10, 0}; // blue 0x30, green 0x20, red 0x10
    bytes = build(colour);
    ASSERT_TRUE(BmpReader::decode(bytes.data(), bytes.size(), d, error)) << error;
    // RGB puts red in the low byte, giving 0x302010, the reverse of the spec's palette order.
    // Black and white above read the same either way, so this is the check that would notice
    // swapped channels.
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{RGB(0x10, 0x20, 0x30)}));
}

TEST(BmpReaderTest, MalformedBitmapsAreRefusedBeforeAllocation) {
    BmpSpec ok;
    ok.palette = std::vector<uint32_t>(256, 0);
    ok.rows = std::vector<uint8_t>(8, 0);
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        const char* errorPart;
    };
    // Changes a fresh copy of the good spec, so no case inherits another's damage.
    auto with = [&](auto change) {
        BmpSpec s = ok;
        change(s);
        return build(s);
    };
    std::vector<uint8_t> good = build(ok);
    const Case cases[] = {
        {"shorter than the info header", std::vector<uint8_t>(good.begin(), good.begin() + 20),
         "info header"},
        {"rows cut short", std::vector<uint8_t>(good.begin(), good.end() - 1), "pixel rows"},
        {"huge size declared by a tiny file", with([](BmpSpec& s) {
             // The rows would need about 4 GB, yet 8 bytes follow the palette. The error expected
             // is the one about the size, not the one about short rows.
             s.width = 65535;
             s.height = 65535;
         }),
         "outside"},
        {"run-length compression", with([](BmpSpec& s) { s.compression = 1; }), "compression"},
        {"unsupported depth", with([](BmpSpec& s) { s.bpp = 16; }), "bits per pixel"},
        {"palette larger than the depth allows", with([](BmpSpec& s) { s.colorsUsed = 300; }), "palette"},
        {"palette past the end", with([](BmpSpec& s) {
             // Leaves 16 bytes after the header where 256 entries need 1024.
             s.palette.resize(4);
             s.colorsUsed = 0;
             s.rows.clear();
         }),
         "palette"},
        {"pixel naming a colour beyond a short palette", with([](BmpSpec& s) {
             // The row bytes are complete; only the first pixel is wrong, as 5 is past entries 0
             // and 1.
             s.palette.resize(2);
             s.colorsUsed = 2;
             s.rows = {5, 0, 0, 0, 0, 0, 0, 0};
         }),
         "names colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodedBitmap d;
        std::string error;
        EXPECT_FALSE(BmpReader::decode(c.bytes.data(), c.bytes.size(), d, error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(ImageListTest, ResourceBitmapCutIntoImagesDrawsWithTheMaskTransparent) {
    HBITMAP bitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(IDB_TOOLS));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    // 42 by 21 is two images of 21 by 21 side by side, so index 2 is the first one refused further
    // down.
    EXPECT_EQ(bm.bmWidth, 42);
    EXPECT_EQ(bm.bmHeight, 21);
    DeleteObject(bitmap);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(999)), nullptr);

    HIMAGELIST list =
        ImageList_LoadImageA(nullptr, MAKEINTRESOURCEA(IDB_TOOLS), 21, 0, RGB(255, 0, 255), 0, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 21);
    EXPECT_EQ(cy, 21);
    IMAGEINFO info{};
    ASSERT_TRUE(ImageList_GetImageInfo(list, 0, &info));
    EXPECT_EQ(info.rcImage.right, 21);
    EXPECT_FALSE(ImageList_GetImageInfo(list, 2, &info));

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateCompatibleBitmap(dc, 30, 30);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT all{0, 0, 30, 30};
    HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
    // A background unlike the mask and the cross, so a pixel left alone can be told from a drawn
    // one.
    FillRect(dc, &all, green);
    ASSERT_TRUE(ImageList_Draw(list, 1, dc, 2, 2, ILD_TRANSPARENT));
    EXPECT_EQ(GetPixel(dc, 2 + 10, 2 + 3), RGB(0, 0, 255)); // the cross
    EXPECT_EQ(GetPixel(dc, 2 + 3, 2 + 3), RGB(0, 128, 0));  // magenta left the background
    EXPECT_FALSE(ImageList_Draw(list, 2, dc, 0, 0, ILD_NORMAL));
    // The canvas has to leave the device context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteObject(green);
    DeleteDC(dc);
    EXPECT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Destroy(list));
}

} // namespace
