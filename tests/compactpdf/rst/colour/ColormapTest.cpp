// Palette expansion and colour maps read and written as one-line rasters.

#include "compactpdf/rst/colour/RstApplyColormap.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstReadColormap.h"
#include "compactpdf/rst/colour/RstWriteColormap.h"
#include "compactpdf/rst/framework/RstWrite.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {
// The table holds the entries one after another, each with its channels together, packed at the
// given bits per sample; two 1-bit entries {1, 0} are the single byte 0x80.
RstCountedHandle<RstColormap> map_of(int bits, int channels, int entries, std::vector<uint8_t> table) {
    return RstCountedHandle<RstColormap>(new RstColormap(bits, channels, entries, table.data()));
}

// Here bits is the width of an index, not of a map entry, and each pixel is one sample. The colour
// type is that of the entries.
RstHeader palette(int width, int bits, RstCountedHandle<RstColormap> map) {
    RstHeader h = header_of(width, 1, bits, 1, RstColorType::rgb());
    h.colormap = std::move(map);
    return h;
}
} // namespace

TEST(RstApplyColormap, ExpandsEightBitIndicesToEntries) {
    std::vector<uint8_t> table(256 * 3);
    for (size_t i = 0; i < table.size(); ++i) {
        // The product wraps modulo 256, which still gives neighbouring bytes different values, so
        // a shifted lookup would show.
        table[i] = static_cast<uint8_t>(i * 7);
    }
    auto* src = new LineSource(palette(3, 8, map_of(8, 3, 256, table)), {{0, 255, 2}});
    auto* node = dynamic_cast<RstRead*>(RstApplyColormap::create(src));
    ASSERT_NE(node, nullptr);
    const RstHeader h(node);
    EXPECT_FALSE(h.colormap);
    EXPECT_EQ(h.samples_per_pixel, 3);
    EXPECT_EQ(h.color_type, RstColorType::rgb());
    const auto lines = read_all(node);
    ASSERT_EQ(lines.size(), 1u);
    // An entry starts at three times its index: 0, 765 and 6 for the indices 0, 255 and 2.
    const std::vector<uint8_t> expected{table[0],   table[1], table[2], table[765], table[766],
                                        table[767], table[6], table[7], table[8]};
    EXPECT_EQ(lines[0], expected);
    node->release();
}

TEST(RstApplyColormap, OneBitMapInvertsAndSixteenBitEntriesWiden) {
    // 10 pixels 1011 0010 11 through {1, 0}: the inverse bits.
    auto* src = new LineSource(palette(10, 1, map_of(1, 1, 2, {0x80})), {{0xB2, 0xC0}});
    auto* node = dynamic_cast<RstRead*>(RstApplyColormap::create(src));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->line_bytes(), 2);
    std::vector<uint8_t> out(2, 0x00);
    ASSERT_EQ(node->read(out.data()), 2);
    EXPECT_EQ(out[0], 0x4D);
    // Only the top two bits of the second byte are pixels; the other six are padding, so they are
    // masked out.
    EXPECT_EQ(out[1] & 0xC0, 0x00) << "pixels 8 and 9 were 1";
    node->release();

    const uint16_t entries[4] = {1, 2, 65535, 4};
    std::vector<uint8_t> bytes(sizeof entries);
    std::memcpy(bytes.data(), entries, sizeof entries);
    // Entry 0 is (1, 2) and entry 1 is (65535, 4). Three pixels of two 16-bit samples make the 12
    // bytes expected below, and index 7, beyond the two entries, is held to entry 1.
    auto* src16 = new LineSource(palette(3, 8, map_of(16, 2, 2, bytes)), {{1, 0, 7}});
    auto* wide = dynamic_cast<RstRead*>(RstApplyColormap::create(src16));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->line_bytes(), 12);
    const auto lines = read_all(wide);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(as_words(lines[0]), (std::vector<uint16_t>{65535, 4, 1, 2, 65535, 4}))
        << "index 7 takes the last entry";
    wide->release();
}

TEST(RstApplyColormap, WithoutMapAnswersTheSourceAndRefusesOtherLayouts) {
    auto* plain = new LineSource(header_of(2, 1, 8, 1, RstColorType::gray()), {{1, 2}});
    EXPECT_EQ(RstApplyColormap::create(plain), plain);
    plain->release();

    struct Case {
        const char* why;
        RstHeader header;
        int32_t status;
    };
    // Both headers start as a valid palette and differ from it in one field, so the refusal can
    // only be due to that field.
    RstHeader threeSamples = palette(2, 8, map_of(8, 3, 2, {1, 2, 3, 4, 5, 6}));
    threeSamples.samples_per_pixel = 3;
    RstHeader signedSamples = palette(2, 8, map_of(8, 3, 2, {1, 2, 3, 4, 5, 6}));
    signedSamples.sample_format = 1;
    // Depths that are not handled give NOT_IMPLEMENTED, while a header that contradicts the idea
    // of one unsigned index per pixel gives INVALID_DATA.
    const Case cases[] = {
        {"4-bit indices", palette(2, 4, map_of(8, 3, 2, {1, 2, 3, 4, 5, 6})), NOT_IMPLEMENTED},
        {"4-bit entries", palette(2, 8, map_of(4, 1, 2, {0x12})), NOT_IMPLEMENTED},
        {"three samples per pixel", threeSamples, INVALID_DATA},
        {"signed samples", signedSamples, INVALID_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Reports reports;
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(6)});
        EXPECT_EQ(raised([&] { RstApplyColormap::create(src); }), c.status);
        EXPECT_EQ(reports.last().text, "RstApplyColormap::create()");
        src->release();
    }
}

TEST(Colormaps, ReadAsALineAndWrittenBack) {
    std::vector<uint8_t> table(16 * 3);
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<uint8_t>(200 - i);
    }
    const RstHeader h = palette(4, 8, map_of(8, 3, 16, table));
    auto* reader = dynamic_cast<RstRead*>(RstReadColormap::create(h));
    ASSERT_NE(reader, nullptr);
    const RstHeader line(reader);
    // The width is the number of entries, not the 4 pixels of the palette image whose header was
    // passed in.
    EXPECT_EQ(line.width, 16);
    EXPECT_EQ(line.height, 1);
    EXPECT_EQ(line.samples_per_pixel, 3);
    EXPECT_EQ(line.color_type, RstColorType::rgb());

    RstCountedHandle<RstColormap> target;
    // The writer takes over the reader and fills target through the reference, so target is
    // examined only after the loop has ended and the writer is released.
    auto* writer = dynamic_cast<RstWrite*>(RstWriteColormap::create(reader, target));
    ASSERT_NE(writer, nullptr);
    while (writer->write()) {
    }
    writer->release();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->entries(), 16);
    EXPECT_EQ(target->channels(), 3);
    EXPECT_EQ(target->bits(), 8);
    // Compares the contents of the two maps, not the handles, after the whole round trip.
    EXPECT_TRUE(*target == *h.colormap);

    Reports reports;
    EXPECT_EQ(raised([] { RstReadColormap::create(header_of(1, 1, 8, 1)); }), INVALID_PARAM);
    // A colour map is a single line of pixels, so a source of height 2 is refused and stays with
    // the caller.
    auto* tall = new LineSource(header_of(4, 2, 8, 3), {std::vector<uint8_t>(12)});
    EXPECT_EQ(raised([&] { RstWriteColormap::create(tall, target); }), INVALID_DATA);
    EXPECT_EQ(reports.last().text, "RstWriteColormap::create()");
    tall->release();
}
