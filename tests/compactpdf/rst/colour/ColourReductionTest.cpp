// Reduction of colour rasters to the indices of a colour map.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstColormapIndexFinder.h"
#include "compactpdf/rst/colour/RstColormapIndexTable.h"
#include "compactpdf/rst/colour/RstReduceColor8x3To8CCmap.h"
#include "compactpdf/rst/colour/RstReduceColor8xNTo8CCmap.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {
// The entry count comes from the byte count: 18 bytes at 3 channels make 6 entries. The division
// drops a remainder, so the list should hold whole entries.
RstCountedHandle<RstColormap> map_of(int channels, std::vector<uint8_t> entries) {
    return RstCountedHandle<RstColormap>(
        new RstColormap(8, channels, static_cast<int32_t>(entries.size()) / channels, entries.data()));
}

// Runs one row of packed RGB pixels through the reduction and returns one index per pixel. The
// width is the byte count over three, so the input must hold whole pixels. The source is released
// here only when no node came back; otherwise releasing the node is the only clean-up.
std::vector<uint8_t> reduce(const std::vector<uint8_t>& pixels, const RstCountedHandle<RstColormap>& map) {
    auto* src = new LineSource(header_of(static_cast<int>(pixels.size() / 3), 1, 8, 3, RstColorType::rgb()),
                               {pixels});
    auto* node = dynamic_cast<RstRead*>(RstReduceColor8xNTo8CCmap::create_with_cmap(src, map));
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        src->release();
        return {};
    }
    // The output still says RGB although it has one sample per pixel: the sample is an index, and
    // the colour type describes the map's entries. One byte per index makes the line as long as
    // the width.
    const RstHeader h(node);
    EXPECT_EQ(h.samples_per_pixel, 1);
    EXPECT_EQ(h.bits_per_sample, 8);
    EXPECT_EQ(h.color_type, RstColorType::rgb());
    EXPECT_EQ(node->line_bytes(), h.width);
    const auto lines = read_all(node);
    node->release();
    return lines.empty() ? std::vector<uint8_t>{} : lines[0];
}
} // namespace

TEST(ColourReduction, GraysSplitAtTheCellBetween127And128) {
    // With black and white alone, the split shows which point of a cell is measured. Cells are 8
    // levels wide and judged by their centre: 120 to 127 use 124, which is 124 from black and 131
    // from white, so index 0; 128 to 135 use 132, which is 132 from black and 123 from white, so
    // index 1.
    const auto bw = map_of(3, {0, 0, 0, 255, 255, 255});
    std::vector<uint8_t> grays;
    for (int v = 0; v < 256; ++v) {
        grays.insert(grays.end(),
                     {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)});
    }
    const auto out = reduce(grays, bw);
    ASSERT_EQ(out.size(), 256u);
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(out[static_cast<size_t>(v)], v < 128 ? 0 : 1);
    }
}

TEST(ColourReduction, TiesGoToTheLowerIndexAndDuplicatesAreNeverChosen) {
    // Entries (0, 0, 0) and (8, 8, 8) are equally far from the centre (4, 4, 4) of the first cell.
    EXPECT_EQ(reduce({0, 0, 0, 7, 7, 7}, map_of(3, {0, 0, 0, 8, 8, 8})), (std::vector<uint8_t>{0, 0}));
    // The same colour at 2 and 5: 5 never wins.
    const auto dup = map_of(3, {0, 0, 0, 255, 0, 0, 10, 200, 10, 0, 0, 255, 255, 255, 255, 10, 200, 10});
    // Neither pixel equals an entry. (0, 255, 0) lies in the cell centred on (4, 252, 4), whose
    // squared distance to (10, 200, 10) is 36 + 2704 + 36 = 2776, far less than to black or white.
    EXPECT_EQ(reduce({12, 198, 9, 0, 255, 0}, dup), (std::vector<uint8_t>{2, 2}));
    // Low bits do not matter: both pixels fall in one cell.
    const auto many = map_of(3, {0, 0, 0, 60, 70, 80, 64, 72, 80, 255, 255, 255});
    // The second pixel is the first with the low three bits of each component set. The shared cell
    // has its centre at (68, 76, 84), nearer to (64, 72, 80) than to (60, 70, 80).
    const auto pair = reduce({64, 72, 80, 71, 79, 87}, many);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], pair[1]);
    // No entries: every pixel 0.
    EXPECT_EQ(reduce({9, 9, 9, 200, 1, 1}, RstCountedHandle<RstColormap>(new RstColormap(8, 3, 0))),
              (std::vector<uint8_t>{0, 0}));
}

TEST(ColourReduction, FinderSearchesByDistance) {
    const RstColormapIndexFinder finder(map_of(3, {0, 0, 0, 100, 100, 100, 200, 0, 0}));
    // Squared distance to (200, 0, 0) is 100 + 400 + 25 = 525, against 23525 to the gray entry.
    // For (60, 60, 60) below, the gray entry wins with 4800 against 10800 for black.
    EXPECT_EQ(finder.index({190, 20, 5}), 2);
    EXPECT_EQ(finder.index({60, 60, 60}), 1);
    Reports reports;
    // The number of components must match the map's channels; two for a three-channel map are
    // refused. The recorder has to exist before the call, or the report's text would be lost.
    EXPECT_EQ(raised([&] { finder.index({1, 2}); }), INVALID_PARAM);
    EXPECT_EQ(reports.last().text, "RstColormapIndexTable::ColormapIndexFinder::index()");
}

TEST(ColourReduction, FourChannelsReduceInRGBAndKeepTheGivenMap) {
    // The entries are paper white, black made of K alone, and red made of full magenta and yellow.
    // Each pixel below is a few steps from one of them, in the same order, hence the indices 0, 1,
    // 2.
    const std::vector<uint8_t> cmyk{0, 0, 0, 0, 0, 0, 0, 255, 0, 255, 255, 0};
    const RstColormap map(8, 4, 3, cmyk.data());
    auto* src = new LineSource(header_of(3, 1, 8, 4, RstColorType::cmyk()),
                               {{0, 0, 0, 10, 0, 0, 0, 240, 0, 250, 250, 0}});
    auto* node = dynamic_cast<RstRead*>(RstReduceColor8xNTo8CCmap::create(src, &map));
    ASSERT_NE(node, nullptr);
    const RstHeader h(node);
    EXPECT_EQ(h.samples_per_pixel, 1);
    EXPECT_EQ(h.color_type, RstColorType::cmyk());
    ASSERT_TRUE(h.colormap);
    EXPECT_TRUE(*h.colormap == map) << "the given four-channel map, not its RGB form";
    EXPECT_EQ(read_all(node), (std::vector<std::vector<uint8_t>>{{0, 1, 2}}));
    node->release();
}

TEST(ColourReduction, Refusals) {
    const auto map4 = map_of(4, {0, 0, 0, 0});
    const auto map3 = map_of(3, {0, 0, 0});
    struct Case {
        const char* why;
        RstHeader header;
        RstCountedHandle<RstColormap> map;
        int32_t status;
        const char* text;
    };
    // The expected text tells which stage refuses. The first three rows stop in the general
    // N-channel entry point; the coded row passes its checks and is refused by the three-channel
    // class it hands over to.
    const Case cases[] = {
        {"three samples with a four-channel map", header_of(1, 1, 8, 3, RstColorType::rgb()), map4,
         INVALID_PARAM, "RstReduceColor8xNTo8CCmap::create()"},
        {"an empty handle", header_of(1, 1, 8, 3, RstColorType::rgb()), RstCountedHandle<RstColormap>(),
         INVALID_PARAM, "RstReduceColor8xNTo8CCmap::create()"},
        {"16-bit samples", header_of(1, 1, 16, 3, RstColorType::rgb()), map3, INVALID_DATA,
         "RstReduceColor8xNTo8CCmap::create()"},
        {"coded lines reach the three-channel reduction", header_of(1, 1, 8, 3, RstColorType::rgb(), 0, 3),
         map3, INVALID_DATA, "RstReduceColor8x3To8CCmap::create()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Made anew for each row, because its constructor empties the shared log; the last report
        // therefore belongs to this row.
        Reports reports;
        auto* src = new LineSource(c.header, {std::vector<uint8_t>(6)});
        EXPECT_EQ(raised([&] { RstReduceColor8xNTo8CCmap::create_with_cmap(src, c.map); }), c.status);
        EXPECT_EQ(reports.last().text, c.text);
        // A refused create leaves the source with the caller, so it is released here.
        src->release();
    }
}
