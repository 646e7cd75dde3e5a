/*
 * Checks colour reduction through its whole sequence of calls on inputs small enough to know the
 * answer. AddPixels counts colours into a histogram, ComputeMoments turns the counts into sums,
 * Partition splits the colour space into boxes, and a palette is then built from the mean colour
 * of each box. The calls share the quantizer's state and must come in this order. Mapping comes
 * last and gives each pixel the index of its box's entry.
 */
#include "scandesk/Image/CColorQuantizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <vector>

#include "scandesk/Common/ComMem.h"
#include "scandesk/Image/Palette.h"

namespace {

using QuantRgb = std::array<uint8_t, 3>;

// Interleaved RGB pixels.
std::vector<uint8_t> Interleaved(const std::vector<QuantRgb>& colors) {
    std::vector<uint8_t> out;
    for (const QuantRgb& c : colors)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Copies the entries out, so the palette can be freed before they are compared.
std::vector<QuantRgb> QuantizerEntries(const PaletteRecord* palette) {
    std::vector<QuantRgb> out;
    for (int32_t i = 0; i < Palette_Count(palette); ++i) {
        const uint8_t* e = Palette_Entry(palette, i);
        out.push_back({e[0], e[1], e[2]});
    }
    return out;
}

TEST(ColorQuantizerTest, ThreeDistinctColoursGiveExactlyThoseThree) {
    const std::vector<QuantRgb> colors = {{200, 16, 40}, {8, 120, 248}, {96, 96, 96}};
    std::vector<QuantRgb> image;
    for (int i = 0; i < 30; ++i)
        image.push_back(colors[static_cast<size_t>(i % 3)]);
    const std::vector<uint8_t> rgb = Interleaved(image);
    CColorQuantizer q(256);
    std::vector<uint16_t> cells(image.size());
    // The three channels have separate pointers and a common step, here 3 for interleaved pixels.
    // The cell array is optional; the other tests pass null.
    q.AddPixels(rgb.data(), rgb.data() + 1, rgb.data() + 2, cells.data(), static_cast<int32_t>(image.size()),
                3);
    EXPECT_EQ(cells[0], CColorQuantizer::Cell(200, 16, 40)) << "the cell of each pixel is handed back";
    // Each channel drops its low 3 bits: 200, 16, 40 become 25, 2, 5. The grid has 33 steps per
    // channel, and 1123 = 1089 + 33 + 1 moves each index up by one, leaving index 0 free as the
    // zero border of the running sums.
    EXPECT_EQ(CColorQuantizer::Cell(200, 16, 40), 25 * 1089 + 2 * 33 + 5 + 1123);
    q.ComputeMoments();
    q.Partition();
    EXPECT_EQ(q.GetMaxColors(), 3) << "K falls to the number of boxes with a distinct colour";
    PaletteRecord* palette = q.BuildPalette();
    const std::vector<QuantRgb> entries = QuantizerEntries(palette);
    // The palette belongs to the caller and is released with ComMem_Free.
    ComMem_Free(palette);
    ASSERT_EQ(entries.size(), 3u);
    // Compared as sets, because the order of the entries depends on how the boxes were split.
    EXPECT_EQ(std::set<QuantRgb>(entries.begin(), entries.end()),
              std::set<QuantRgb>(colors.begin(), colors.end()));

    // Every pixel maps back to the entry holding its own colour, by pixel and by cell.
    std::vector<uint8_t> byPixel(image.size()), byCell(image.size());
    q.MapPixels(rgb.data(), rgb.data() + 1, rgb.data() + 2, 3, byPixel.data(),
                static_cast<int32_t>(image.size()));
    q.MapIndices(cells.data(), byCell.data(), static_cast<int32_t>(image.size()));
    for (size_t i = 0; i < image.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[byPixel[i]], image[i]);
        EXPECT_EQ(byCell[i], byPixel[i]);
    }
}

TEST(ColorQuantizerTest, GreyRampIntoFourColoursSplitsIntoQuarters) {
    // 256 greys, each once: four boxes of 64 levels, each entry the mean of its quarter.
    std::vector<uint8_t> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    CColorQuantizer q(4);
    // The same plane serves as red, green and blue with a step of 1, which makes each pixel grey.
    q.AddPixels(grey.data(), grey.data(), grey.data(), nullptr, 256, 1);
    q.ComputeMoments();
    q.Partition();
    ASSERT_EQ(q.GetMaxColors(), 4);
    uint8_t r[4], g[4], b[4];
    q.BuildPalettePlanes(r, g, b, 1);
    std::set<int> means;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r[k], g[k]);
        EXPECT_EQ(r[k], b[k]);
        means.insert(r[k]);
    }
    // The sum of 64..127 over 64 is 95.5, stored as 95; the other quarters lose their half in the
    // same way.
    EXPECT_EQ(means, (std::set<int>{31, 95, 159, 223}))
        << "the mean of 0..63 is 31 (integer division), and so on";
    std::vector<uint8_t> index(256);
    q.MapPixels(grey.data(), grey.data(), grey.data(), 1, index.data(), 256);
    for (int v = 0; v < 256; ++v) {
        SCOPED_TRACE(v);
        // The bound is 32 and not 31 because the mean is rounded down: 63 lies 32 above its entry
        // 31, while 0 lies 31 below it.
        EXPECT_LE(std::abs(r[index[static_cast<size_t>(v)]] - v), 32)
            << "each grey lies in its entry's quarter";
    }
}

TEST(ColorQuantizerTest, SixteenBitPaletteAndEmptyHistogram) {
    const std::vector<uint8_t> rgb = Interleaved({{10, 20, 30}});
    CColorQuantizer q(256);
    q.AddPixels(rgb.data(), rgb.data() + 1, rgb.data() + 2, nullptr, 1, 3);
    q.ComputeMoments();
    q.Partition();
    uint16_t r[2] = {}, g[2] = {}, b[2] = {};
    q.BuildPalette16(r, g, b, 1);
    EXPECT_EQ(q.GetMaxColors(), 1);
    // The 16-bit form puts the 8-bit mean in the high byte and leaves the low byte zero, so 10
    // becomes 2560.
    EXPECT_EQ(r[0], 10 * 256);
    EXPECT_EQ(g[0], 20 * 256);
    EXPECT_EQ(b[0], 30 * 256);

    // With no pixels added, a box's weight is zero and there is no mean to divide out. The
    // sequence must still run through and leave a usable palette.
    CColorQuantizer empty(256);
    empty.ComputeMoments();
    empty.Partition();
    PaletteRecord* palette = empty.BuildPalette();
    EXPECT_EQ(Palette_Count(palette), 1) << "no pixels: one black entry";
    EXPECT_EQ(QuantizerEntries(palette)[0], (QuantRgb{0, 0, 0}));
    ComMem_Free(palette);
}

} // namespace
