// Length conversions between pixels and units, and the packed-DIB helpers.

#include "netsource/core/DibRoutines.h"

#include <gtest/gtest.h>

#include "platform/ui/gdi.h"

#include <cstring>
#include <vector>

namespace {

// Lengths become pixels by way of inches, rounded to the nearest whole pixel: 210 mm at 300 dpi is
// 210 / 25.4 * 300 = 2480.3, so 2480. Going back gives 209.973 mm rather than 210, which is why
// the return trip is checked with a tolerance.
TEST(DibRoutinesTest, LengthConversions) {
    EXPECT_EQ(MMToPixel(210, 300), 2480);
    EXPECT_NEAR(PixelToMM(2480, 300), 209.97, 0.01);
    // The conversions run while this table is built, so the trace in the loop only labels a failed
    // comparison.
    struct Row {
        const char* why;
        int got, expected;
    } rows[] = {
        {"one inch", InchToPixel(1.0, 300), 300},
        {"half a pixel rounds up", InchToPixel(0.5 / 300, 300), 1},
        {"72 points are an inch", PointToPixel(72, 200), 200},
        {"4 Q are a millimetre", QToPixel(4 * 25.4, 100), 100},
        {"rescaled to another resolution", ScalePixel(2480, 300, 600), 4960},
        {"rescaled to itself", ScalePixel(1234, 400, 400), 1234},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(row.got, row.expected);
    }
    EXPECT_DOUBLE_EQ(PixelToPoint(300, 300), 72.0);
    EXPECT_DOUBLE_EQ(PixelToQ(300, 300), 101.6);
}

TEST(DibRoutinesTest, UnitConversionsFromAndToMillimetres) {
    struct Row {
        const char* why;
        double got, expected;
    } rows[] = {
        {"an inch is 25.4 mm", MMToInch(25.4), 1.0},
        {"Letter width in inches", MMToInch(215.9), 8.5},
        {"an inch is 72 points", MMToPoint(25.4), 72.0},
        {"a millimetre is four Q", MMToQ(2.5), 10.0},
        {"inches back to millimetres", InchToMM(3.937), 99.9998},
        {"points back to millimetres", PointToMM(283.46), 99.99839},
        {"Q back to millimetres", QToMM(400), 100.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The tolerance is tight enough to tell 3.937 * 25.4 = 99.9998 from a rounded 100.
        EXPECT_NEAR(row.got, row.expected, 1e-4);
    }
}

TEST(DibRoutinesTest, PaletteFromTheColourTable) {
    // A 4-bit DIB with three colours used: the palette has exactly those, red first.
    std::vector<unsigned char> dib(40 + 3 * 4, 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 2;
    header.biHeight = 1;
    header.biPlanes = 1;
    header.biBitCount = 4;
    // The buffer has room for three entries only. With a count of 0, a 4-bit DIB means the full
    // 16, and reading those would run past its end.
    header.biClrUsed = 3;
    std::memcpy(dib.data(), &header, sizeof header);
    // Each entry is four bytes, blue first and a reserved byte last, while PALETTEENTRY starts
    // with red. The first entry must therefore come out as red 0x30, green 0x20, blue 0x10.
    const unsigned char table[] = {0x10, 0x20, 0x30, 0,    0xFF, 0x00,
                                   0x80, 0,    0x01, 0x02, 0x03, 0}; // blue, green, red
    std::memcpy(dib.data() + 40, table, sizeof table);
    HPALETTE palette = CreateDibPalette(dib.data());
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[4] = {};
    // Four entries are asked for and three come back, which shows that the palette was sized by
    // biClrUsed.
    ASSERT_EQ(GetPaletteEntries(palette, 0, 4, entries), 3u);
    EXPECT_EQ(entries[0].peRed, 0x30);
    EXPECT_EQ(entries[0].peGreen, 0x20);
    EXPECT_EQ(entries[0].peBlue, 0x10);
    EXPECT_EQ(entries[1].peRed, 0x80);
    EXPECT_EQ(entries[1].peBlue, 0xFF);
    EXPECT_EQ(entries[2].peRed, 0x03);
    EXPECT_EQ(entries[2].peFlags, 0);
    EXPECT_TRUE(DeleteObject(palette));
    // A 24-bit DIB has no colour table, so no palette.
    header.biBitCount = 24;
    // The count has to be cleared too, as a 24-bit header may still announce a table through
    // biClrUsed.
    header.biClrUsed = 0;
    std::memcpy(dib.data(), &header, sizeof header);
    EXPECT_EQ(CreateDibPalette(dib.data()), nullptr);
}

TEST(DibRoutinesTest, RowsAndPalette) {
    struct Row {
        const char* why;
        int width, bits;
        unsigned rowBytes;
    } rows[] = {
        {"one bit rounds up to a DWORD", 33, 1, 8},
        {"grey pads to four", 7, 8, 8},
        {"colour three bytes a pixel", 5, 24, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        BITMAPINFOHEADER header{};
        header.biWidth = row.width;
        // A negative height marks a top-down image. The image size must use its absolute value, so
        // the first row gives 8 * 3 = 24 bytes.
        header.biHeight = -3;
        header.biBitCount = static_cast<WORD>(row.bits);
        // Rows are padded to 32 bits: 33 bits need 5 bytes and take 8, 5 colour pixels need 15
        // bytes and take 16.
        EXPECT_EQ(DibRowBytes(header), row.rowBytes);
        EXPECT_EQ(DibImageSize(header), row.rowBytes * 3);
    }

    // A 2 x 2 one-bit DIB: black and white, the second image row lies first in memory.
    std::vector<unsigned char> dib(40 + 2 * 4 + 2 * 4);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 2;
    header.biHeight = 2;
    header.biBitCount = 1;
    std::memcpy(dib.data(), &header, 40);
    FillGreyPalette(dib.data());
    EXPECT_EQ(dib[40], 0);
    EXPECT_EQ(dib[44], 255);
    // The bits follow the header and two palette entries of four bytes: 40 + 8 = 48.
    EXPECT_EQ(DibBits(dib.data()), dib.data() + 48);
    // With a positive height the rows are stored bottom-up, so image row 0 is at 48 + (2 - 1 - 0)
    // * 4 = 52.
    EXPECT_EQ(DibRowAddress(dib.data(), 0), dib.data() + 52);
    EXPECT_EQ(DibRowAddress(dib.data(), 1), dib.data() + 48);
}

} // namespace

namespace {

// Nothing is checked here, so that bad sizes reach the routines under test. biClrUsed and
// biSizeImage stay 0, which leaves the colour count and image size to be worked out from depth and
// dimensions.
BITMAPINFOHEADER headerOf(int width, int height, int bits) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    return h;
}

// Both allocators must agree on which headers are usable. In the last row a single line already
// needs about 6.4 thousand million bytes, more than 32 bits can hold.
TEST(DibRoutinesTest, AllocationsRefuseUnusableHeaders) {
    struct Row {
        const char* why;
        BITMAPINFOHEADER header;
        bool usable;
    } rows[] = {
        {"a small grey image", headerOf(3, 2, 8), true},
        {"a top-down colour image", headerOf(3, -2, 24), true},
        {"no width", headerOf(0, 2, 8), false},
        {"no bits", headerOf(3, 2, 0), false},
        {"far beyond any memory", headerOf(0x7FFFFFFF, 0x7FFFFFFF, 24), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        unsigned char* buffer = AllocDibRowBuffer(row.header);
        EXPECT_EQ(buffer != nullptr, row.usable);
        // The header with room for any colour table behind it, as a packed DIB holds it.
        std::vector<unsigned char> packed(40 + 256 * 4);
        std::memcpy(packed.data(), &row.header, 40);
        HGLOBAL dib = nullptr;
        DWORD error = AllocDibFromHeader(packed.data(), GHND, &dib);
        EXPECT_EQ(error == 0, row.usable);
        if (buffer) {
            // The row buffer begins with a copy of the header. It belongs to the caller, who frees
            // it with delete[].
            EXPECT_EQ(std::memcmp(buffer, &row.header, 40), 0);
            delete[] buffer;
        }
        if (dib) {
            // For the grey image this is 40 + 256 * 4 + 4 * 2 = 1072 bytes.
            EXPECT_EQ(GlobalSize(dib), 40 + DibColourCount(row.header) * 4 + DibImageSize(row.header));
            GlobalFree(dib);
        }
    }
}

TEST(DibRoutinesTest, SwapRedBlueTouchesColourPixelsOnly) {
    for (int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        BITMAPINFOHEADER h = headerOf(2, 1, bits);
        std::vector<unsigned char> packed(40 + 256 * 4);
        std::memcpy(packed.data(), &h, 40);
        HGLOBAL dib = nullptr;
        ASSERT_EQ(AllocDibFromHeader(packed.data(), GHND, &dib), 0u);
        auto* bytes = static_cast<unsigned char*>(GlobalLock(dib));
        unsigned char* row = DibBits(bytes);
        const unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
        std::memcpy(row, pixels, bits == 24 ? 6 : 2);
        // SwapRedBlue takes the handle, not a pointer, so the lock is given up first. The block is
        // movable, hence the address is fetched again afterwards.
        GlobalUnlock(dib);
        SwapRedBlue(dib);
        bytes = static_cast<unsigned char*>(GlobalLock(dib));
        row = DibBits(bytes);
        if (bits == 24) {
            const unsigned char swapped[6] = {3, 2, 1, 6, 5, 4};
            EXPECT_EQ(std::memcmp(row, swapped, 6), 0);
        } else {
            EXPECT_EQ(row[0], 1); // a grey DIB is left as it is
            EXPECT_EQ(row[1], 2);
        }
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
}

} // namespace
