#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/Palette.h"
#include "tests/scandesk/Image/ImageTestSupport.h"

namespace {

// Palette with the given colours; freed by the fixture.
class ConvertTest : public ::testing::Test {
protected:
    ~ConvertTest() override {
        for (PaletteRecord* p : m_palettes)
            ComMem_Free(p);
    }
    PaletteRecord* Palette(std::initializer_list<std::array<uint8_t, 3>> colors) {
        PaletteRecord* p = Palette_Create(static_cast<int16_t>(colors.size()));
        int32_t i = 0;
        for (const auto& c : colors)
            std::memcpy(Palette_Entry(p, i++), c.data(), 3);
        m_palettes.push_back(p);
        return p;
    }

private:
    std::vector<PaletteRecord*> m_palettes;
};

uint16_t Word(uint8_t lo, uint8_t hi) {
    return static_cast<uint16_t>(lo | hi << 8);
}

TEST_F(ConvertTest, RgbToEveryTargetType) {
    PaletteRecord* three = Palette({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}});
    // Pixels: red, mid grey 128, grey 127, (255, 128, 7)
    const std::vector<uint8_t> rgb = {255, 0, 0, 128, 128, 128, 127, 127, 127, 255, 128, 7};
    struct Case {
        const char* why;
        ImageFormat target;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"bilevel: grey 128 sets the bit, 127 does not", Format(1, 1), {0x50}},
        {"8-bit grey", Format(3, 4), {76, 128, 127, 152}},
        {"4-bit grey takes the high four bits", Format(2, 2), {0x84, 0x97}},
        {"16-bit 5-5-5", Format(6, 8), {0x00, 0x7C, 0x10, 0x42, 0xEF, 0x3D, 0x00, 0x7E}},
        {"four samples, the first 0",
         Format(8, 16, 4, 1),
         {0, 255, 0, 0, 0, 128, 128, 128, 0, 127, 127, 127, 0, 255, 128, 7}},
        {"palette index through the inverse map", Format(5, 4, 1, 1, three), {2, 1, 0, 2}},
        {"4-bit palette index", Format(4, 2, 1, 1, three), {0x12, 0x20}},
        {"CMYK target converts nothing", Format(9, 16, 4, 1), rgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto block = Block(Format(7, 12, 3, 1), 4, 1, rgb);
        block->ConvertTo(c.target, -1);
        EXPECT_EQ(RowBytes(*block), c.expected);
    }
    EXPECT_EQ(Word(0x00, 0x7E), 0x7E00) << "(255, 128, 7) is 31 << 10 | 16 << 5 | 0";
}

TEST_F(ConvertTest, RgbToCmykLeavesBlockAndFormatUnchanged) {
    auto block = Block(Format(7, 3, 3, 1), 1, 1, {1, 2, 3});
    void* buffer = block->GetBuffer();
    block->ConvertTo(Format(9, 4, 4, 1), -1);
    ImageFormat f;
    block->GetFormat(&f);
    EXPECT_EQ(f.pixelType, 7);
    EXPECT_EQ(block->GetBuffer(), buffer);
}

TEST_F(ConvertTest, SixteenBitSourceReadsItsFieldsPerTarget) {
    // 0x7FFF (white), 0x001F (blue), 0x0C63 (r5 = g5 = b5 = 3), 0x4210 (r5 = g5 = b5 = 16)
    const std::vector<uint8_t> words = {0xFF, 0x7F, 0x1F, 0x00, 0x63, 0x0C, 0x10, 0x42};
    PaletteRecord* grey = Palette({{0, 0, 0}, {128, 128, 128}, {255, 255, 255}});
    struct Case {
        const char* why;
        ImageFormat target;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"RGB from each field << 3",
         Format(7, 12, 3, 1),
         {248, 248, 248, 0, 0, 248, 24, 24, 24, 128, 128, 128}},
        {"8-bit grey from fields << 3", Format(3, 4), {248, 28, 24, 128}},
        {"bilevel: grey of raw fields above 15", Format(1, 1), {0x90}},
        {"4-bit grey from the 8-bit value", Format(2, 2), {0x1F, 0x81}},
        {"palette cell of fields >> 1", Format(5, 4, 1, 1, grey), {2, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto block = Block(Format(6, 8), 4, 1, words);
        block->ConvertTo(c.target, -1);
        EXPECT_EQ(RowBytes(*block), c.expected);
    }
}

// Each colour target takes the three 5-bit fields alone: no field's high bits leak into another.
TEST_F(ConvertTest, SixteenBitFieldsConvertAloneToColour) {
    // 0x03E0 pure green, 0x7C00 pure red, 0x0001 the lowest blue step
    const std::vector<uint8_t> words = {0xE0, 0x03, 0x00, 0x7C, 0x01, 0x00};
    struct Case {
        const char* why;
        ImageFormat target;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"RGB", Format(7, 9, 3, 1), {0, 248, 0, 248, 0, 0, 0, 0, 8}},
        {"four samples, the first 0", Format(8, 12, 4, 1), {0, 0, 248, 0, 0, 248, 0, 0, 0, 0, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto block = Block(Format(6, 6), 3, 1, words);
        block->ConvertTo(c.target, -1);
        EXPECT_EQ(RowBytes(*block), c.expected);
    }
}

TEST_F(ConvertTest, BilevelSourceToEveryType) {
    PaletteRecord* any = Palette({{9, 9, 9}});
    struct Case {
        const char* why;
        ImageFormat target;
        std::vector<uint8_t> expected;
    };
    // Pixels: white, black
    const Case cases[] = {
        {"4-bit grey 15 or 0", Format(2, 1), {0x0F}},
        {"8-bit grey", Format(3, 2), {255, 0}},
        {"4-bit palette 15 or 0", Format(4, 1, 1, 1, any), {0x0F}},
        {"8-bit palette 255 or 0", Format(5, 2, 1, 1, any), {255, 0}},
        {"16-bit 0xFFFF or 0", Format(6, 4), {0xFF, 0xFF, 0, 0}},
        {"RGB", Format(7, 6, 3, 1), {255, 255, 255, 0, 0, 0}},
        {"four samples", Format(8, 8, 4, 1), {0, 255, 255, 255, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto block = Block(Format(1, 1), 2, 1, {0x80});
        block->ConvertTo(c.target, -1);
        EXPECT_EQ(RowBytes(*block), c.expected);
    }
}

TEST_F(ConvertTest, PaletteAndGreySources) {
    PaletteRecord* colors = Palette({{255, 0, 0}, {0, 0, 255}, {200, 200, 200}});
    // 8-bit palette pixels 0, 1, 2 and an index beyond the palette (black).
    auto indexed = Block(Format(5, 4, 1, 1, colors), 4, 1, {0, 1, 2, 7});
    indexed->ConvertTo(Format(7, 12, 3, 1), -1);
    EXPECT_EQ(RowBytes(*indexed), (std::vector<uint8_t>{255, 0, 0, 0, 0, 255, 200, 200, 200, 0, 0, 0}));

    auto toGrey = Block(Format(5, 3, 1, 1, colors), 3, 1, {0, 1, 2});
    toGrey->ConvertTo(Format(3, 3), -1);
    EXPECT_EQ(RowBytes(*toGrey), (std::vector<uint8_t>{76, 29, 200}));

    // A grey block without a palette takes the grey ramp: v becomes (v, v, v).
    auto grey = Block(Format(3, 3), 3, 1, {0, 77, 255});
    grey->ConvertTo(Format(7, 9, 3, 1), -1);
    EXPECT_EQ(RowBytes(*grey), (std::vector<uint8_t>{0, 0, 0, 77, 77, 77, 255, 255, 255}));

    // 4-bit palette to 8-bit palette copies the index; to 4-bit palette there is nothing to do.
    auto nibbles = Block(Format(4, 2, 1, 1, colors), 3, 1, {0x21, 0x00});
    nibbles->ConvertTo(Format(5, 3, 1, 1, colors), -1);
    EXPECT_EQ(RowBytes(*nibbles), (std::vector<uint8_t>{1, 2, 0}));
    auto grey4 = Block(Format(2, 1), 2, 1, {0xF0});
    void* before = grey4->GetBuffer();
    grey4->ConvertTo(Format(4, 1, 1, 1, colors), -1);
    EXPECT_EQ(grey4->GetBuffer(), before);
    EXPECT_EQ(RowBytes(*grey4), (std::vector<uint8_t>{0xF0}));

    // A palette-less 4-bit grey value g reads as grey g x 16.
    auto plain4 = Block(Format(2, 1), 2, 1, {0x8F});
    plain4->ConvertTo(Format(3, 2), -1);
    EXPECT_EQ(RowBytes(*plain4), (std::vector<uint8_t>{240, 128}));
}

TEST_F(ConvertTest, SameTypeRelayoutAndNoOps) {
    // 8-bit grey rows re-laid to a wider and then a narrower stride.
    auto grey = Block(Format(3, 2), 2, 2, {1, 2, 3, 4});
    grey->ConvertTo(Format(3, 4), -1);
    EXPECT_EQ(RowBytes(*grey), (std::vector<uint8_t>{1, 2, 0, 0, 3, 4, 0, 0}));
    grey->ConvertTo(Format(3, 2), -1);
    EXPECT_EQ(RowBytes(*grey), (std::vector<uint8_t>{1, 2, 3, 4}));

    // RGB to the same layout changes nothing; another sample offset re-lays the samples.
    auto rgb = Block(Format(7, 6, 3, 1), 2, 1, {1, 2, 3, 4, 5, 6});
    void* buffer = rgb->GetBuffer();
    rgb->ConvertTo(Format(7, 6, 3, 1), -1);
    EXPECT_EQ(rgb->GetBuffer(), buffer);
    rgb->ConvertTo(Format(7, 6, 1, 2), -1); // planar: R0 R1 G0 G1 B0 B1
    EXPECT_EQ(RowBytes(*rgb), (std::vector<uint8_t>{1, 4, 2, 5, 3, 6}));
    // Only the stride differs: the rows must follow, not just the recorded format.
    rgb->ConvertTo(Format(7, 8, 1, 2), -1);
    EXPECT_EQ(RowBytes(*rgb), (std::vector<uint8_t>{1, 4, 2, 5, 3, 6, 0, 0}));

    auto four = Block(Format(8, 8, 4, 1), 2, 1, {9, 1, 2, 3, 9, 4, 5, 6});
    four->ConvertTo(Format(7, 6, 3, 1), -1);
    EXPECT_EQ(RowBytes(*four), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(ConvertTest, InverseMapFollowsANewTargetPalette) {
    PaletteRecord* first = Palette({{0, 0, 0}, {255, 255, 255}});
    PaletteRecord* second = Palette({{255, 255, 255}, {0, 0, 0}});
    auto block = Block(Format(7, 3, 3, 1), 1, 1, {250, 250, 250});
    block->ConvertTo(Format(5, 1, 1, 1, first), -1);
    EXPECT_EQ(RowBytes(*block), std::vector<uint8_t>{1});
    block->ConvertTo(Format(7, 3, 3, 1), -1);
    block->ConvertTo(Format(5, 1, 1, 1, second), -1);
    EXPECT_EQ(RowBytes(*block), std::vector<uint8_t>{0}) << "indices of the second palette";
}

TEST_F(ConvertTest, PaletteTargetWithoutPaletteIsRefused) {
    auto block = Block(Format(7, 3, 3, 1), 1, 1, {1, 2, 3});
    EXPECT_EQ(ThrownCode([&] { block->ConvertTo(Format(5, 1), -1); }), kComErrPixelType);
    EXPECT_EQ(ThrownCode([&] { block->ConvertTo(Format(3, 0), -1); }), kComErrPixelType)
        << "a target stride too small for the width";
}

TEST_F(ConvertTest, CmykSourcesByFormulaAndToneConverter) {
    // Pixels: no ink, full cyan, half black.
    const std::vector<uint8_t> cmyk = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 128};
    struct Case {
        const char* why;
        ImageFormat target;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"RGB through the tone converter", Format(7, 9, 3, 1), {255, 255, 255, 0, 255, 255, 127, 127, 127}},
        {"four samples through the tone converter",
         Format(8, 12, 4, 1),
         {0, 255, 255, 255, 0, 0, 255, 255, 0, 127, 127, 127}},
        {"8-bit grey of the formula colour", Format(3, 3), {255, 179, 127}},
        {"bilevel of that grey", Format(1, 1), {0xC0}},
        {"4-bit palette is all 0", Format(4, 2), {0, 0}},
        {"another CMYK layout moves all four samples",
         Format(9, 12, 1, 3),
         {0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto block = Block(Format(9, 12, 4, 1), 3, 1, cmyk);
        block->ConvertFromCmyk(c.target);
        EXPECT_EQ(RowBytes(*block), c.expected);
    }
    auto block = Block(Format(9, 12, 4, 1), 3, 1, cmyk);
    block->ConvertTo(Format(7, 9, 3, 1), -1);
    EXPECT_EQ(RowBytes(*block), cmyk) << "the generic entry leaves CMYK sources alone";
    auto rgb = Block(Format(7, 3, 3, 1), 1, 1, {1, 2, 3});
    EXPECT_EQ(ThrownCode([&] { rgb->ConvertFromCmyk(Format(3, 1)); }), kComErrPixelType);
}

TEST_F(ConvertTest, DirectGreyConverters) {
    struct Case {
        const char* why;
        ImageFormat target;
        std::vector<uint8_t> expected;
    };
    // 8-bit grey pixels 0, 128, 255
    const Case cases8[] = {
        {"bilevel v >= 128", Format(1, 1), {0x60}},
        {"4-bit v >> 4", Format(2, 2), {0x80, 0x0F}},
        {"16-bit repeats v >> 3 (x 1057)", Format(6, 6), {0, 0, 0x10, 0x42, 0xFF, 0x7F}},
        {"type 8 is 0, v, v, v", Format(8, 12, 4, 1), {0, 0, 0, 0, 0, 128, 128, 128, 0, 255, 255, 255}},
    };
    for (const Case& c : cases8) {
        SCOPED_TRACE(c.why);
        auto block = Block(Format(3, 3), 3, 1, {0, 128, 255});
        block->ConvertGrey8(c.target);
        EXPECT_EQ(RowBytes(*block), c.expected);
    }
    auto grey4 = Block(Format(2, 1), 2, 1, {0xF3}); // values 3 and 15
    grey4->ConvertGrey4(Format(7, 6, 3, 1));
    EXPECT_EQ(RowBytes(*grey4), (std::vector<uint8_t>{48, 48, 48, 240, 240, 240}));
}

} // namespace
