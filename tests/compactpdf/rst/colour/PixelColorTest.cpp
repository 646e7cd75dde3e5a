// Single colour values converted between colour types.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstPixelColorUInt.h"
#include "compactpdf/rst/colour/RstWhiteBlackColors.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

using namespace colourtest;

// Expected values are 8-bit codes in the channel order of each type. Black in CMYK is the fourth
// channel alone, and in ITU Lab white and black differ only in lightness, with 128 and 96 standing
// for zero a* and b*.
TEST(RstWhiteBlackColors, WhiteAndBlackOfEachType) {
    struct Case {
        const char* why;
        const RstColorType* type;
        std::vector<uint8_t> white;
        std::vector<uint8_t> black;
    };
    const Case cases[] = {
        {"gray", RstColorType::gray(), {255}, {0}},
        {"reversed gray", RstColorType::gray_reverse(), {0}, {255}},
        {"CMYK", RstColorType::cmyk(), {0, 0, 0, 0}, {0, 0, 0, 255}},
        {"RGB unchanged", RstColorType::rgb(), {255, 255, 255}, {0, 0, 0}},
        {"ITU Lab", RstLABColorType::itu_instance(), {255, 128, 96}, {0, 128, 96}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const RstWhiteBlackColors colors(c.type);
        EXPECT_EQ(colors.white(), c.white);
        EXPECT_EQ(colors.black(), c.black);
        EXPECT_EQ(colors.color_type(), c.type);
    }
    // White is 0 in reversed gray. If the second conversion took that code for plain gray, white
    // and black would come out swapped.
    RstWhiteBlackColors again(RstColorType::gray_reverse());
    again.convert_to(RstColorType::cmyk());
    EXPECT_EQ(again.white(), (std::vector<uint8_t>{0, 0, 0, 0}))
        << "a second conversion starts from the current type";
    EXPECT_EQ(again.black(), (std::vector<uint8_t>{0, 0, 0, 255}));
}

// A 1-bit value sits in the top bit of its byte, so 0x80 is white and 0x00 is black. The object
// can be asked repeatedly and for different targets.
TEST(RstPixelColorUInt, OneBitValuesAndReuse) {
    RstPixelColorUInt on(RstColorType::gray(), 1, {0x80});
    EXPECT_EQ(on.transform_to(RstColorType::rgb()), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(on.transform_to(RstColorType::rgb()), (std::vector<uint8_t>{255, 255, 255}))
        << "the pipeline is reset";
    EXPECT_EQ(on.transform_to(RstColorType::cmyk()), (std::vector<uint8_t>{0, 0, 0, 0}));
    RstPixelColorUInt off(RstColorType::gray(), 1, {0x00});
    EXPECT_EQ(off.transform_to(RstColorType::rgb()), (std::vector<uint8_t>{0, 0, 0}));
    RstPixelColorUInt red(RstColorType::rgb(), 8, {255, 0, 0});
    EXPECT_EQ(red.transform_to(RstColorType::rgb()), (std::vector<uint8_t>{255, 0, 0}));
}

// The constructor checks the number of values against the channels: RGB needs three, and the
// unknown type has none. 1-bit RGB and 4-bit gray have matching counts and are refused for their
// depth, with a different status.
TEST(RstPixelColorUInt, Refusals) {
    Reports reports;
    EXPECT_EQ(raised([] { RstPixelColorUInt v(RstColorType::rgb(), 8, {1, 2}); }), INVALID_PARAM);
    EXPECT_EQ(reports.last().text, "RstPixelColorUInt::RstPixelColorUInt()");
    EXPECT_EQ(raised([] { RstPixelColorUInt v(RstColorType::unknown(), 8, {1}); }), INVALID_PARAM);
    EXPECT_EQ(raised([] { RstPixelColorUInt v(RstColorType::rgb(), 1, {1, 2, 3}); }), NOT_IMPLEMENTED);
    EXPECT_EQ(raised([] { RstPixelColorUInt v(RstColorType::gray(), 4, {1}); }), NOT_IMPLEMENTED);
    RstPixelColorUInt gray(RstColorType::gray(), 8, {9});
    // The object itself is valid, so this error comes from the conversion and is reported under
    // its name.
    EXPECT_EQ(raised([&] { gray.transform_to(nullptr); }), INVALID_PARAM);
    EXPECT_EQ(reports.last().text, "RstPixelColorUInt::transform_to()");
}
