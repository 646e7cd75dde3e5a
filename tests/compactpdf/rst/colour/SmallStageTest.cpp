// Inverting colour stages, 4-to-8-bit widening and Lab to iLab.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstConvertBits4To8NoRangeConversion.h"
#include "compactpdf/rst/colour/RstConvertLabToiLab.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstReverseGray.h"
#include "compactpdf/rst/colour/RstReverseRGB.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace colourtest;

// Without a given type the result type follows from the source: RGB gives CMY and CMY gives RGB.
// The samples are complemented both ways, so two stages in a row cancel out.
TEST(RstReverseRGB, RGBBecomesCMYAndBack) {
    auto* src = new LineSource(header_of(2, 1, 8, 3, RstColorType::rgb()), {{0, 10, 255, 128, 1, 254}});
    auto* cmy = RstReverseRGB::create(src, nullptr);
    ASSERT_NE(cmy, nullptr);
    EXPECT_EQ(RstHeader(cmy).color_type, RstColorType::cmy());
    auto* rgb = dynamic_cast<RstRead*>(RstReverseRGB::create(cmy, nullptr));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(RstHeader(rgb).color_type, RstColorType::rgb());
    EXPECT_EQ(read_all(rgb), (std::vector<std::vector<uint8_t>>{{0, 10, 255, 128, 1, 254}}));
    // Reading the outer stage has used up the line for the inner one too. The reset runs down to
    // the source, so the inner stage can then be read by itself.
    rgb->reset();
    auto* first = dynamic_cast<RstRead*>(rgb->sources().front());
    ASSERT_NE(first, nullptr);
    // Two stages that did nothing would also pass the round trip above, so the middle result is
    // checked as well: 10 becomes 245 and 128 becomes 127.
    EXPECT_EQ(read_all(first), (std::vector<std::vector<uint8_t>>{{255, 245, 0, 127, 254, 1}}));
    rgb->release();
}

TEST(RstReverseGray, ResultTypes) {
    struct Case {
        const char* why;
        RstHeader header;
        // Null asks the stage to derive the result type from the source; a type given here is used
        // as it is and also admits 8-bit L*.
        const RstColorType* given;
        const RstColorType* result;
    };
    const Case cases[] = {
        {"gray gives reversed gray", header_of(2, 1, 8, 1, RstColorType::gray()), nullptr,
         RstColorType::gray_reverse()},
        {"reversed gray gives gray", header_of(2, 1, 8, 1, RstColorType::gray_reverse()), nullptr,
         RstColorType::gray()},
        {"1-bit L* gives reversed gray", header_of(16, 1, 1, 1, RstColorType::lstar()), nullptr,
         RstColorType::gray_reverse()},
        {"an explicit type inverts 8-bit L*", header_of(2, 1, 8, 1, RstColorType::lstar()),
         RstColorType::gray(), RstColorType::gray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The same two bytes serve as two 8-bit samples or sixteen 1-bit ones. Flipping every bit
        // equals 255 - v, so 0x0F gives 0xF0 at either depth.
        auto* src = new LineSource(c.header, {{0x0F, 0xF0}});
        auto* node = dynamic_cast<RstRead*>(RstReverseGray::create(src, c.given));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(RstHeader(node).color_type, c.result);
        EXPECT_EQ(read_all(node), (std::vector<std::vector<uint8_t>>{{0xF0, 0x0F}}));
        node->release();
    }
}

TEST(RstReverseGray, RunLengthLinesAreInvertedAndRetyped) {
    // One black run {2, 5} on an 8-pixel line, then the end mark.
    std::vector<int32_t> runs{2, 5, -1, -1};
    // Each run value is a 32-bit integer, so the four of them make a line of 16 bytes.
    std::vector<uint8_t> bytes(runs.size() * 4);
    // Copying the memory keeps the machine's own byte order for the integers.
    std::memcpy(bytes.data(), runs.data(), bytes.size());
    auto* src = new LineSource(
        header_of(8, 1, 1, 1, RstColorType::gray_reverse(), 0, RstHeader::CODING_RLE_BILEVEL), {bytes}, 1024);
    RstRoot* node = RstReverseGray::create(src, nullptr);
    ASSERT_NE(node, nullptr);
    const RstHeader h(node);
    EXPECT_EQ(h.color_type, RstColorType::gray());
    // The stage hands on run lengths and does not expand them into pixels, so the coding must stay
    // in the header.
    EXPECT_EQ(h.coding, RstHeader::CODING_RLE_BILEVEL);
    node->release();
}

// Faults in the source header give INVALID_DATA, while an unsuitable result type from the caller
// gives INVALID_PARAM.
TEST(SmallStages, Refusals) {
    struct Case {
        const char* why;
        RstHeader header;
        // The factories differ in their parameters, so each case wraps its call in a function that
        // takes just the source.
        std::function<RstRoot*(RstRoot*)> make;
        int32_t status;
        // The report text is compared too, because the first two cases share a factory and a
        // status and differ only in this text.
        const char* text;
    };
    const Case cases[] = {
        {"8-bit L* without a result type", header_of(2, 1, 8, 1, RstColorType::lstar()),
         [](RstRoot* s) { return RstReverseGray::create(s, nullptr); }, INVALID_DATA,
         "RstReverseGray::create() L* is supported only 1bit"},
        {"gray without colour type", header_of(2, 1, 8, 1),
         [](RstRoot* s) { return RstReverseGray::create(s, nullptr); }, INVALID_DATA,
         "RstReverseGray::create()"},
        {"a result type outside the gray pair", header_of(2, 1, 8, 1, RstColorType::gray()),
         [](RstRoot* s) { return RstReverseGray::create(s, RstColorType::rgb()); }, INVALID_PARAM,
         "RstReverseGray::create()"},
        {"RGB of one channel", header_of(2, 1, 8, 1, RstColorType::rgb()),
         [](RstRoot* s) { return RstReverseRGB::create(s, nullptr); }, INVALID_DATA,
         "RstReverseRGB::create()"},
        {"a result type outside the RGB pair", header_of(2, 1, 8, 3, RstColorType::rgb()),
         [](RstRoot* s) { return RstReverseRGB::create(s, RstColorType::gray()); }, INVALID_PARAM,
         "RstReverseRGB::create()"},
        {"8-bit samples are not 4-bit", header_of(2, 1, 8, 1),
         [](RstRoot* s) { return RstConvertBits4To8NoRangeConversion::create(s); }, INVALID_DATA,
         "RstConvertBits4To8NoRangeConversion::create()"},
        {"Lab to iLab needs a Lab colour type", header_of(2, 1, 8, 3, RstColorType::rgb()),
         [](RstRoot* s) { return RstConvertLabToiLab::create(s); }, INVALID_DATA,
         "RstConvertLabToiLab::create()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Reports reports;
        // Six bytes fit the longest line in the table, 2 pixels of 3 channels at 8 bits.
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(6)});
        EXPECT_EQ(raised([&] { c.make(src); }), c.status);
        EXPECT_EQ(reports.last().text, c.text);
        // The factory has refused, so the source was not taken over and is released here.
        src->release();
    }
}

TEST(RstConvertBits4To8NoRangeConversion, WidensNibblesAndKeepsTheMap) {
    RstHeader h = header_of(5, 1, 4, 1);
    // The header and the source share this map through a counted handle, which is why the test can
    // later compare pointers.
    h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 1, 16));
    // Five 4-bit samples take 20 bits and so 3 bytes; the F in 0x5F is fill and must not come out
    // as a sixth sample. The second line has only 2 of its 3 bytes.
    auto* src = new LineSource(h, {{0x12, 0x34, 0x5F}, {0x12, 0x34}});
    auto* node = dynamic_cast<RstRead*>(RstConvertBits4To8NoRangeConversion::create(src));
    ASSERT_NE(node, nullptr);
    const RstHeader out(node);
    EXPECT_EQ(out.bits_per_sample, 8);
    // The map can be passed on unchanged because the samples keep their values and so still select
    // the same entries.
    EXPECT_EQ(out.colormap.get(), h.colormap.get());
    EXPECT_EQ(node->line_bytes(), 5);
    // The high nibble comes first, and values are not scaled: 5 stays 5 and does not become 0x55.
    EXPECT_EQ(read_all(node), (std::vector<std::vector<uint8_t>>{{1, 2, 3, 4, 5}}))
        << "a short line ends the image";
    node->release();
}

TEST(RstConvertLabToiLab, InvertsLOnly) {
    auto* src =
        new LineSource(header_of(2, 1, 8, 3, RstLABColorType::itu_instance()), {{0, 128, 128, 200, 1, 2}});
    auto* node = dynamic_cast<RstRead*>(RstConvertLabToiLab::create(src));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(RstHeader(node).color_type, RstLABColorType::itu_instance());
    // Only the first sample of each pixel changes, 0 to 255 and 200 to 55; the other two are
    // copied.
    EXPECT_EQ(read_all(node), (std::vector<std::vector<uint8_t>>{{255, 128, 128, 55, 1, 2}}));
    node->release();
}
