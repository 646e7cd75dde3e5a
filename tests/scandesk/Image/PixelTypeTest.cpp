/*
 * Checks pixel-format arithmetic, bit operations that change a packed row in place, and settings
 * kept outside the tests. The first two groups compare results with values worked out by hand. The
 * last writes shared state, so it sets back to zero what it changed.
 */
#include "scandesk/Image/PixelType.h"

#include <gtest/gtest.h>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/ImageSettings.h"
#include "scandesk/Image/RowBits.h"
#include "tests/scandesk/Image/ImageTestSupport.h"

namespace {

TEST(PixelTypeTest, BytesPerRowAndSamplesPerType) {
    struct Case {
        const char* why;
        int32_t type;
        // Nine pixels do not fill whole bytes at the packed depths, so a division that rounds down
        // would show: (9 + 7) / 8 = 2 and (9 + 1) / 2 = 5.
        int32_t bytesFor9;
        int32_t samples;
        int32_t colorClass;
    };
    const Case cases[] = {
        {"bilevel rounds up to whole bytes", 1, 2, 1, 1},
        {"4-bit grey holds two pixels a byte", 2, 5, 1, 2},
        {"8-bit grey", 3, 9, 1, 2},
        {"4-bit palette", 4, 5, 1, 3},
        {"8-bit palette", 5, 9, 1, 3},
        {"16-bit colour", 6, 18, 3, 3},
        {"RGB", 7, 27, 3, 3},
        {"four samples", 8, 36, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(PixelType_BytesPerRow(9, c.type), c.bytesFor9);
        EXPECT_EQ(PixelType_Samples(c.type), c.samples);
        EXPECT_EQ(PixelType_ColorClass(c.type), c.colorClass);
    }
    EXPECT_EQ(ThrownCode([] { PixelType_BytesPerRow(9, 9); }), kComErrPixelType) << "CMYK has no row rule";
    EXPECT_EQ(ThrownCode([] { PixelType_Samples(9); }), kComErrPixelType);
    EXPECT_EQ(ThrownCode([] { PixelType_BytesPerRow(1, 0); }), kComErrPixelType);
    // Read as signed 32-bit this is -3500; where long has 64 bits, a sign-extended constant would
    // not compare equal.
    EXPECT_EQ(kComErrPixelType, 0xFFFFF254ul) << "thrown as the unsigned 32-bit value";
    // Unlike PixelType_Samples, which throws for type 9, this lookup answers 4, and 0 for type 10.
    EXPECT_EQ(PixelType_SampleCount(9), 4);
    EXPECT_EQ(PixelType_SampleCount(10), 0);
    EXPECT_EQ(PixelType_ColorClass(9), -1);
}

TEST(RowBitsTest, ReverseBitsOfPartialRow) {
    uint8_t row[2] = {0xC0, 0x40}; // 11000000 01000000: bits 0, 1 and 9 set
    Row_ReverseBits(row, 10);
    EXPECT_EQ(row[0], 0x80); // bit 0 <- old bit 9; bits 8 and 9 <- old 1 and 0
    EXPECT_EQ(row[1], 0xC0);
}

TEST(RowBitsTest, ShiftBitsMovesPixels) {
    struct Case {
        const char* why;
        int32_t shift;
        std::vector<uint8_t> expected;
    };
    // Start: 10110001 11110000 00000000
    const Case cases[] = {
        {"9 moves one byte and one bit later", 9, {0x00, 0x58, 0xF8}},
        {"-8 moves one byte earlier", -8, {0xF0, 0x00, 0x00}},
        {"3 carries bits across bytes", 3, {0x16, 0x3E, 0x00}},
        {"-3 carries bits back", -3, {0x8F, 0x80, 0x00}},
        {"0 changes nothing", 0, {0xB1, 0xF0, 0x00}},
        {"a shift beyond the row clears it", 40, {0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Rebuilt for each case, because the shift overwrites its input.
        std::vector<uint8_t> row = {0xB1, 0xF0, 0x00};
        Row_ShiftBits(row.data(), 3, c.shift);
        EXPECT_EQ(row, c.expected);
    }
    // A null row must be left alone; returning without a crash is the whole check.
    Row_ShiftBits(nullptr, 3, 4);
}

TEST(ImageSettingsTest, PerTypeTableAndSetting) {
    EXPECT_EQ(*PixelTypeTable_Entry(9), 0);
    PixelTypeTable_Set(3, 42);
    EXPECT_EQ(*PixelTypeTable_Entry(3), 42);
    // Index 9 is the last entry; past it the answer is null, so check before dereferencing.
    EXPECT_EQ(PixelTypeTable_Entry(10), nullptr);
    PixelTypeTable_Set(3, 0);
    ImageSetting_Set(7);
    EXPECT_EQ(ImageSetting_Get(), 7);
    ImageSetting_Set(0);
}

} // namespace
