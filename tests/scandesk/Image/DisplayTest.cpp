// Display of images: bitmap information by pixel type, loading BMP files into a bitmap (and
// refusing malformed ones), the cached bitmap of a rectangle, drawing through StretchDIBits and
// DrawDib on the stand-in GDI, and the display palettes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/gdi.h"
#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/CStdFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CDIBPalette.h"
#include "scandesk/Image/CDIBitmap.h"
#include "scandesk/Image/CImgDataImage.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/Image/SharedDisplayPalette_internal.h"
#include "tests/scandesk/Image/ImageTestSupport.h"
#include "tests/scandesk/Image/MemoryDcTest.h"

namespace {

using DisplayBytes = std::vector<uint8_t>;
constexpr unsigned long kErrBmpLoad = ComError_Code(-3540);

// Drawing tests on a white 32 x 16 bitmap.
class DisplayTest : public MemoryDcTest {};

// An RGB image of w x h whose pixel (x, y) is (40 x, 50 y, 200).
DisplayBytes DisplayGradient(int32_t w, int32_t h) {
    DisplayBytes rgb;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {static_cast<uint8_t>(40 * x), static_cast<uint8_t>(50 * y), 200});
    }
    return rgb;
}
COLORREF GradientAt(int x, int y) {
    return RGB(40 * x, 50 * y, 200);
}

// Counts the rows it is asked for.
class CountingImage : public CImgDataImage {
public:
    CountingImage() : CImgDataImage(72 * 65536, 72 * 65536) {}
    void ReadRows(CImageData* block) override {
        ++reads;
        CImgDataImage::ReadRows(block);
    }
    int reads = 0;
};

std::unique_ptr<CountingImage> DisplayImageOf(const ImageFormat& format, int32_t w, int32_t h,
                                              const DisplayBytes& bytes) {
    auto image = std::make_unique<CountingImage>();
    image->AttachBlock(Block(format, w, h, bytes).release(), 1);
    return image;
}

TEST(FillBitmapInfoTest, BitCountsAndColoursByPixelType) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[256];
    } info;
    auto* bi = reinterpret_cast<BITMAPINFO*>(&info);
    const int32_t dpi72[2] = {72 * 65536, 72 * 65536};
    EXPECT_EQ(CComImage::FillBitmapInfo(bi, 10, 3, Format(1, 2), dpi72), 4 * 3 + 1);
    EXPECT_EQ(info.h.biBitCount, 1);
    EXPECT_EQ(info.h.biClrUsed, 2u);
    EXPECT_EQ(info.c[0].rgbRed, 255) << "colour 0 white without a palette";
    EXPECT_EQ(info.c[1].rgbGreen, 0) << "colour 1 black";
    EXPECT_EQ(info.h.biXPelsPerMeter, 2834) << "72 dpi is 2834.6 pixels a metre, truncated";

    PaletteRecord* three = Palette_Create(3);
    std::memcpy(Palette_Entry(three, 2), "\x0a\x14\x1e", 3);
    struct Case {
        const char* why;
        ImageFormat format;
        int bits;
        DWORD colors;
        int probe;
        uint8_t probeRed;
    };
    const Case cases[] = {
        {"4-bit grey ramp i x 16", Format(2, 5), 4, 16, 15, 240},
        {"8-bit grey ramp", Format(3, 10), 8, 256, 200, 200},
        {"8-bit palette: its own count", Format(5, 10, 1, 1, three), 8, 3, 2, 10},
        {"4-bit palette without a record: 16", Format(4, 5), 4, 16, 0, 0},
        {"RGB without a palette", Format(7, 30, 3, 1), 24, 0, 0, 0},
        {"RGB with a palette carries its colours", Format(7, 30, 3, 1, three), 24, 3, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CComImage::FillBitmapInfo(bi, 10, 3, c.format, dpi72);
        EXPECT_EQ(info.h.biBitCount, c.bits);
        EXPECT_EQ(info.h.biClrUsed, c.colors);
        EXPECT_EQ(info.h.biClrImportant, c.colors);
        EXPECT_EQ(info.c[c.probe].rgbRed, c.probeRed);
        EXPECT_EQ(info.h.biSize, 40u);
        EXPECT_EQ(info.h.biHeight, 3);
    }
    ComMem_Free(three);
}

TEST_F(DisplayTest, GetDibLaysRowsBottomUpInBlueGreenRedAndCachesTheRectangle) {
    auto image = DisplayImageOf(Format(7, 15, 3, 1), 5, 3, DisplayGradient(5, 3));
    CDIBitmap* dib = image->GetDIB({0, 0, 5, 3});
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->GetWidth(), 5);
    EXPECT_EQ(dib->GetHeight(), 3);
    EXPECT_EQ(dib->GetInfo()->bmiHeader.biBitCount, 24);
    // Rows of 15 bytes padded to 16, the bottom row first; pixel (1, 2) is (40, 100, 200).
    const auto* p = static_cast<const uint8_t*>(dib->GetPixels());
    EXPECT_EQ(p[3], 200);
    EXPECT_EQ(p[4], 100);
    EXPECT_EQ(p[5], 40);
    EXPECT_EQ(image->reads, 1);
    EXPECT_EQ(image->GetDIB({0, 0, 5, 3}), dib) << "the same rectangle is served from the cache";
    EXPECT_EQ(image->reads, 1);
    CDIBitmap* other = image->GetDIB({1, 0, 5, 3});
    EXPECT_EQ(image->reads, 2) << "another rectangle is read again";
    EXPECT_EQ(other->GetWidth(), 4);
    dib = other;
    EXPECT_EQ(dib->DrawAt(dc, 0, 0), 1);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(GetPixel(dc, x, y), GradientAt(x + 1, y)) << x << "," << y;
    }
}

TEST_F(DisplayTest, BilevelAndFourBitImagesShowTheirOwnPixels) {
    // Bilevel (a set bit is white): 10100000 -> white, black, white, black, black.
    auto bits = DisplayImageOf(Format(1, 1), 5, 1, {0x5F}); // stored 1 = black: 01011111
    bits->Draw(dc, RECT{0, 0, 5, 1}, RECT{0, 0, 5, 1});
    const COLORREF expectedBits[5] = {RGB(255, 255, 255), 0, RGB(255, 255, 255), 0, 0};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(GetPixel(dc, x, 0), expectedBits[x]) << x;

    // 4-bit palette: pixel 2k is the low nibble of byte k.
    PaletteRecord* palette = Palette_Create(3);
    std::memcpy(Palette_Entry(palette, 1), "\xff\x00\x00", 3);
    std::memcpy(Palette_Entry(palette, 2), "\x00\x00\xff", 3);
    auto nibbles = std::make_unique<CImgDataImage>(72 * 65536, 72 * 65536);
    auto block = Block(Format(4, 2, 1, 1, palette), 3, 1, {0x21, 0x00});
    nibbles->AttachBlock(block.release(), 1);
    nibbles->Draw(dc, RECT{0, 2, 3, 3}, RECT{0, 0, 3, 1});
    EXPECT_EQ(GetPixel(dc, 0, 2), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 2), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 0, 0));
    ComMem_Free(palette);
}

TEST_F(DisplayTest, DrawCountsANonZeroSourceOriginOnce) {
    auto image = DisplayImageOf(Format(7, 18, 3, 1), 6, 4, DisplayGradient(6, 4));
    const RECT src{2, 1, 5, 3};
    EXPECT_EQ(image->Draw(dc, RECT{0, 0, 3, 2}, src), 1);
    EXPECT_NE(image->DrawDib(dc, RECT{10, 0, 16, 4}, src, 512), 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(GetPixel(dc, x, y), GradientAt(2 + x, 1 + y)) << "StretchDIBits";
            EXPECT_EQ(GetPixel(dc, 10 + 2 * x, 2 * y), GradientAt(2 + x, 1 + y)) << "DrawDib, doubled";
        }
    }
    EXPECT_EQ(image->Draw(dc, RECT{20, 0, 26, 4}, RECT{0, 0, 6, 4}), 1);
    EXPECT_EQ(GetPixel(dc, 25, 3), GradientAt(5, 3));
}

TEST_F(DisplayTest, StretchDrawHalvesItsStripsUntilTheDeviceDraws) {
    auto image = DisplayImageOf(Format(7, 24, 3, 1), 8, 2, DisplayGradient(8, 2));
    CDIBitmap* dib = image->GetDIB({0, 0, 8, 2});
    const RECT dest{0, 0, 8, 2};
    SdGdiLimitStretchDIBits(3); // strips of 8 and 4 fail, of 2 succeed
    EXPECT_EQ(dib->StretchDraw(dc, &dest, nullptr), 1);
    SdGdiLimitStretchDIBits(0);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(GetPixel(dc, x, 1), GradientAt(x, 1)) << x;

    // A device that never draws: every factor up to 512 fails, then -1; a bitmap 3 pixels wide
    // (strips of at least one pixel) ends too.
    auto narrow = DisplayImageOf(Format(7, 9, 3, 1), 3, 1, DisplayGradient(3, 1));
    CDIBitmap* small = narrow->GetDIB({0, 0, 3, 1});
    const RECT wide{0, 0, 30, 1};
    try {
        small->StretchDraw(nullptr, &wide, nullptr);
        ADD_FAILURE() << "no failure";
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
    try {
        small->DrawAt(nullptr, 0, 0);
        ADD_FAILURE() << "no failure";
    } catch (int code) {
        EXPECT_EQ(code, -1);
    }
}

// A BMP file: file header, 40-byte header, colours, rows (fields given).
DisplayBytes DisplayBmpFile(int32_t width, int32_t height, uint16_t bits, uint32_t colorsUsed,
                            const DisplayBytes& colors, const DisplayBytes& rows, int32_t sizeAdjust = 0,
                            uint32_t headerSize = 40) {
    DisplayBytes b = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(colors.size());
    put32(static_cast<uint32_t>(offset + rows.size() + sizeAdjust));
    put32(0);
    put32(offset);
    put32(headerSize);
    put32(static_cast<uint32_t>(width));
    put32(static_cast<uint32_t>(height));
    put16(1);
    put16(bits);
    for (uint32_t v : {0u, 0u, 2835u, 2835u, colorsUsed, 0u})
        put32(v);
    b.insert(b.end(), colors.begin(), colors.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

unsigned long LoadCode(const DisplayBytes& bytes, CDIBitmap& dib) {
    CMemoryFile file;
    file.OpenAlways(3);
    if (!bytes.empty())
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.SetPosition(0, 1);
    return ThrownCode([&] { dib.LoadBMP(&file); });
}

TEST_F(DisplayTest, LoadBmpReadsWholeFilesAndDrawsThem) {
    // 8-bit, 2 colours, 3 x 2, rows bottom-up padded to 4.
    const DisplayBytes colors = {0, 0, 255, 0, 255, 0, 0, 0};
    const DisplayBytes rows = {1, 0, 1, 0, 0, 0, 1, 0};
    const DisplayBytes file = DisplayBmpFile(3, 2, 8, 2, colors, rows);
    CMemoryFile memory;
    memory.OpenAlways(3);
    memory.Write(file.data(), static_cast<uint32_t>(file.size()));
    memory.SetPosition(0, 1);
    CDIBitmap dib;
    dib.LoadBMP(&memory);
    EXPECT_EQ(dib.GetWidth(), 3);
    EXPECT_EQ(dib.GetColorCount(), 2);
    EXPECT_EQ(dib.GetPixels(), static_cast<uint8_t*>(memory.GetData()) + 62)
        << "a memory file's rows are used in place";
    EXPECT_EQ(*dib.PixelAddress8(2, 0), 1) << "row 0 from the top is the last stored";
    EXPECT_EQ(dib.DrawAt(dc, 0, 0), 1);
    // Colour 0 is red and colour 1 blue (blue, green, red, 0 in the file).
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));

    // From a disk file the rows are read into a block of the bitmap's own.
    const std::string path = ::testing::TempDir() + "/display_load.bmp";
    {
        std::ofstream out(path, std::ios::binary);
        out.write("xyz", 3); // the bitmap starts at the file's position
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    CStdFile disk(path.c_str());
    disk.OpenExisting(1);
    disk.SetPosition(3, 1);
    CDIBitmap fromDisk;
    fromDisk.LoadBMP(&disk);
    disk.Close();
    std::remove(path.c_str());
    ASSERT_NE(fromDisk.GetPixels(), nullptr);
    EXPECT_EQ(std::memcmp(fromDisk.GetPixels(), rows.data(), rows.size()), 0);
    EXPECT_EQ(fromDisk.DrawAt(dc, 10, 0), 1);
    EXPECT_EQ(GetPixel(dc, 12, 0), RGB(0, 0, 255));

    // OS/2 bitmap: a 12-byte core header and 256 three-byte colours.
    DisplayBytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 8, 0};
    for (int i = 0; i < 256; ++i)
        core.insert(core.end(), {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)});
    const uint32_t offset = static_cast<uint32_t>(core.size());
    core.insert(core.end(), {7, 9, 0, 0});
    const uint32_t size = static_cast<uint32_t>(core.size());
    std::memcpy(&core[2], &size, 4);
    std::memcpy(&core[10], &offset, 4);
    CDIBitmap os2;
    EXPECT_EQ(LoadCode(core, os2), 0ul);
    EXPECT_EQ(os2.GetColorCount(), 256);
    EXPECT_EQ(os2.GetInfo()->bmiHeader.biSize, 40u) << "widened to a 40-byte header";
    EXPECT_EQ(os2.GetColorTable()[9].rgbBlue, 9);
    EXPECT_EQ(os2.GetColorTable()[9].rgbRed, 246);
    EXPECT_EQ(os2.IsCoreHeader(), 0);
}

TEST(CDIBitmapTest, MalformedBmpFilesAreRefused) {
    const DisplayBytes colors = {0, 0, 0, 0, 255, 255, 255, 0};
    const DisplayBytes rows(8, 1);
    const DisplayBytes good = DisplayBmpFile(3, 2, 8, 2, colors, rows);
    DisplayBytes ba = good;
    ba[1] = 'A';
    DisplayBytes offsetOut = good;
    offsetOut[10] = 0xF0;
    offsetOut[11] = 0xFF;
    struct Case {
        const char* why;
        DisplayBytes bytes;
    };
    const Case cases[] = {
        {"two bytes", {'B', 'M'}},
        {"\"BA\" is no bitmap", ba},
        {"cut in the file header", DisplayBytes(good.begin(), good.begin() + 10)},
        {"cut in the bitmap header", DisplayBytes(good.begin(), good.begin() + 30)},
        {"a 108-byte header longer than the file", DisplayBmpFile(3, 2, 8, 2, colors, rows, 0, 108)},
        {"300 colours do not fit the information block", DisplayBmpFile(3, 2, 8, 300, colors, rows)},
        {"colour table cut short", DisplayBytes(good.begin(), good.begin() + 58)},
        {"file size beyond the file", DisplayBmpFile(3, 2, 8, 2, colors, rows, 1000)},
        {"pixel offset beyond the file", offsetOut},
        {"rows shorter than the picture", DisplayBmpFile(3, 3, 8, 2, colors, rows)},
        {"no width", DisplayBmpFile(0, 2, 8, 2, colors, rows)},
        {"a 70000-pixel width in a tiny file", DisplayBmpFile(70000, 2, 8, 2, colors, rows)},
        {"a 65535 x 65535 picture in a tiny file", DisplayBmpFile(65535, 65535, 24, 0, {}, rows)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CDIBitmap dib;
        EXPECT_EQ(LoadCode(c.bytes, dib), kErrBmpLoad);
        EXPECT_EQ(dib.GetPixels(), nullptr) << "nothing kept";
    }
}

TEST(CDIBitmapTest, CopyRowsStaysInsideBothBitmaps) {
    auto make = [](int32_t w, int32_t h, uint8_t fill) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD c[256];
        } info{};
        info.h = BITMAPINFOHEADER{40, w, h, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
        const int32_t stride = (w + 3) & ~3;
        void* pixels = ComMem_Alloc(static_cast<uint32_t>(stride * h), 1);
        std::memset(pixels, fill, static_cast<size_t>(stride * h));
        auto dib = std::make_unique<CDIBitmap>();
        dib->Attach(&info, pixels, 1);
        return dib;
    };
    auto source = make(6, 3, 7);
    *source->PixelAddress8(1, 0) = 42;
    auto dest = make(4, 2, 0);
    source->CopyRows(dest.get(), 0, 1, 2, 5, 1, 0); // five rows asked, one fits the destination
    EXPECT_EQ(*dest->PixelAddress8(0, 1), 42);
    EXPECT_EQ(*dest->PixelAddress8(1, 1), 7);
    EXPECT_EQ(*dest->PixelAddress8(2, 1), 0);
    EXPECT_EQ(*dest->PixelAddress8(0, 0), 0);
    source->CopyRows(dest.get(), 2, 0, 100, 1, 0, 0); // cut at the destination's stride
    EXPECT_EQ(*dest->PixelAddress8(2, 0), 7);
    EXPECT_EQ(*dest->PixelAddress8(3, 0), 42);
    EXPECT_EQ(*dest->PixelAddress8(1, 0), 0);
    EXPECT_EQ(dest->GetRowStride8(), 4);
}

TEST_F(DisplayTest, DisplayPalettes) {
    CDIBPalette standard;
    ASSERT_EQ(standard.CreateFromStandardTable(0), 1);
    EXPECT_EQ(standard.GetNearestIndex(RGB(238, 0, 0)), 215u);
    EXPECT_EQ(standard.GetNearestIndex(RGB(255, 255, 255)), 0u);
    HPALETTE handle = standard.GetHandle();
    EXPECT_EQ(standard.CreateFromPaletteRecord(nullptr), 0);
    EXPECT_EQ(standard.GetHandle(), handle) << "a failed creation keeps the palette";
    EXPECT_EQ(standard.MatchSystemPalette(), 0) << "true-colour devices have no system palette to fit";
    EXPECT_EQ(standard.CreateHalftone(dc), 1);
    EXPECT_NE(standard.GetHandle(), handle);

    auto rgb = DisplayImageOf(Format(7, 6, 3, 1), 2, 1, DisplayGradient(2, 1));
    CDIBitmap* dib = rgb->GetDIB({0, 0, 2, 1});
    CDIBPalette fromDib;
    EXPECT_EQ(fromDib.CreateFromDIB(*dib), 0) << "a 24-bit bitmap without colours";
    EXPECT_NE(ComImage_SharedDisplayPalette(), nullptr);
    EXPECT_EQ(rgb->RealizePalette(dc, 0), 0u) << "the shared palette maps nothing on a true-colour surface";
    rgb->SetPalette(Palette_CreateDefault());
    EXPECT_EQ(rgb->HasStandardPalette(), 1);
    rgb->SetPalette(Palette_CreateGrayRamp());
    EXPECT_EQ(rgb->HasStandardPalette(), 0);
}

// Makes the display an 8-bit palette device for the test, and true colour again afterwards
// whatever the test's outcome: a failed assertion must not leave the later tests on a palette display.
class MatchSystemPaletteTest : public ::testing::Test {
protected:
    void SetUp() override { SdGdiSetDisplayBitsPerPixel(8); }
    void TearDown() override { SdGdiSetDisplayBitsPerPixel(32); }
};

// On an 8-bit palette display the palette becomes the system palette after its own realisation:
// the static colours unchanged, the slots between them filled with the palette's colours that
// were not static already, and realising it again maps every index onto its own slot.
TEST_F(MatchSystemPaletteTest, OnAPaletteDisplayThePaletteBecomesTheSystemPalette) {
    CDIBPalette palette;
    ASSERT_EQ(palette.CreateFromStandardTable(0), 1);
    EXPECT_EQ(palette.MatchSystemPalette(), 1);
    HPALETTE handle = palette.GetHandle();
    ASSERT_EQ(GetPaletteEntries(handle, 0, 0, nullptr), 256u);
    std::vector<PALETTEENTRY> fitted(256);
    ASSERT_EQ(GetPaletteEntries(handle, 0, 256, fitted.data()), 256u);
    HDC screen = GetDC(nullptr);
    std::vector<PALETTEENTRY> system(256);
    ASSERT_EQ(GetSystemPaletteEntries(screen, 0, 256, system.data()), 256u);
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        const PALETTEENTRY& e = fitted[static_cast<size_t>(i)];
        EXPECT_EQ(RGB(e.peRed, e.peGreen, e.peBlue),
                  RGB(system[static_cast<size_t>(i)].peRed, system[static_cast<size_t>(i)].peGreen,
                      system[static_cast<size_t>(i)].peBlue));
        EXPECT_EQ(e.peFlags, i >= 10 && i < 246 ? PC_NOCOLLAPSE : 0);
    }
    EXPECT_EQ(RGB(fitted[0].peRed, fitted[0].peGreen, fitted[0].peBlue), RGB(0, 0, 0)) << "a static colour";
    // White, the table's first colour, is static; its second, (255, 255, 204), took the first free slot.
    EXPECT_EQ(RGB(fitted[10].peRed, fitted[10].peGreen, fitted[10].peBlue), RGB(255, 255, 204));

    // Realised again, each slot between the static colours takes the entry of the same index.
    HPALETTE old = SelectPalette(screen, handle, FALSE);
    EXPECT_EQ(RealizePalette(screen), 236u);
    std::vector<PALETTEENTRY> again(256);
    GetSystemPaletteEntries(screen, 0, 256, again.data());
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(RGB(again[static_cast<size_t>(i)].peRed, again[static_cast<size_t>(i)].peGreen,
                      again[static_cast<size_t>(i)].peBlue),
                  RGB(fitted[static_cast<size_t>(i)].peRed, fitted[static_cast<size_t>(i)].peGreen,
                      fitted[static_cast<size_t>(i)].peBlue))
            << i;
    }
    SelectPalette(screen, old, FALSE);
    ReleaseDC(nullptr, screen);

    CDIBPalette empty;
    EXPECT_EQ(empty.MatchSystemPalette(), 0) << "an empty palette has nothing to fit";
    SdGdiSetDisplayBitsPerPixel(32);
    CDIBPalette trueColour;
    ASSERT_EQ(trueColour.CreateFromStandardTable(0), 1);
    EXPECT_EQ(trueColour.MatchSystemPalette(), 0);
    EXPECT_EQ(GetPaletteEntries(trueColour.GetHandle(), 0, 0, nullptr), 256u);
    PALETTEENTRY first{};
    GetPaletteEntries(trueColour.GetHandle(), 0, 1, &first);
    EXPECT_EQ(RGB(first.peRed, first.peGreen, first.peBlue), RGB(255, 255, 255)) << "left as it was";
}

TEST(SharedDisplayPaletteTest, LivesFromTheFirstImageToTheLast) {
    EXPECT_EQ(ComImage_SharedDisplayPalette(), nullptr);
    {
        CImgDataImage first(72 * 65536, 72 * 65536);
        CDIBPalette* shared = ComImage_SharedDisplayPalette();
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(shared->GetNearestIndex(RGB(0, 0, 0)), 255u) << "standard colour table 0";
        {
            CImgDataImage second(72 * 65536, 72 * 65536);
            EXPECT_EQ(ComImage_SharedDisplayPalette(), shared);
        }
        EXPECT_EQ(ComImage_SharedDisplayPalette(), shared) << "one image still lives";
    }
    EXPECT_EQ(ComImage_SharedDisplayPalette(), nullptr);
}

} // namespace
