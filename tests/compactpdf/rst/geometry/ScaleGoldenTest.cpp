// Pins the exact bytes of the projection scalers (reducing and enlarging, grey and colour, mirrored) on
// a page.

#include "compactpdf/rst/geometry/RstScalePP.h"
#include "compactpdf/rst/geometry/RstScaleProjection.h"

#include "tests/compactpdf/rst/GoldenChecksum.h"
#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

namespace {

using rsttest::FakeLineSource;
using rsttest::make_header;

std::vector<uint8_t> scale(const std::vector<uint8_t>& pixels, int width, int height, int samples,
                           int32_t newWidth, int32_t newHeight) {
    geomtest::Lines lines;
    const size_t lineBytes = static_cast<size_t>(width) * samples;
    for (int y = 0; y < height; ++y) {
        lines.emplace_back(pixels.begin() + static_cast<long>(y * lineBytes),
                           pixels.begin() + static_cast<long>((y + 1) * lineBytes));
    }
    auto* source = new FakeLineSource(make_header(width, height, 8, samples), lines);
    std::vector<uint8_t> out;
    for (const auto& line : geomtest::drain(RstScalePP::create(source, newWidth, newHeight))) {
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

TEST(ScaleGolden, ProjectionBytesAreUnchanged) {
    const int width = 334, height = 253;
    const std::vector<uint8_t> rgb = rsttest::golden_colour_page(width, height);
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = rgb[3 * i + 1];
    }
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < grey.size(); ++i) {
        rgba.insert(rgba.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], static_cast<uint8_t>(i)});
    }
    struct Case {
        const char* name;
        const std::vector<uint8_t>* pixels;
        int samples;
        int32_t newWidth, newHeight;
        uint64_t expected;
    };
    const Case cases[] = {
        {"colour_300_to_100_dpi", &rgb, 3, 111, 84, 0xdb31897e646d7b21ull},
        {"grey_300_to_100_dpi", &grey, 1, 111, 84, 0x2becf962f9c8a1b6ull},
        {"rgba_reduce", &rgba, 4, 100, 77, 0x74c08c1931a9beaeull},
        {"colour_odd_factor", &rgb, 3, 157, 121, 0xce15831d27aa2384ull},
        {"colour_mirrored_reduce", &rgb, 3, -111, 84, 0xe2264236c732c6ceull},
        {"colour_enlarge", &rgb, 3, 501, 380, 0x76c5a68fe908ba1bull},
        {"grey_enlarge_mirrored", &grey, 1, -400, 300, 0xdb6b814cc8c24fcfull},
        {"grey_whole_factor", &grey, 1, 167, 253, 0x75a778e4b6c9ab8cull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> out = scale(*c.pixels, width, height, c.samples, c.newWidth, c.newHeight);
        const int32_t w = c.newWidth < 0 ? -c.newWidth : c.newWidth;
        ASSERT_EQ(out.size(), static_cast<size_t>(w) * c.newHeight * c.samples);
        rsttest::expect_checksum(c.name, out, c.expected);
    }
}

} // namespace
