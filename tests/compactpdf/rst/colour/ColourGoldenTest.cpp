// Pins the exact bytes of the 8-bit matrix conversions (RGB to YCbCr and back, RGB to grey) on a page.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "tests/compactpdf/rst/GoldenChecksum.h"
#include "tests/compactpdf/rst/colour/ColourTestSupport.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {

std::vector<uint8_t> convert_page(const std::vector<uint8_t>& pixels, int width, int height, int samples,
                                  const RstColorType* from, const RstColorType* to) {
    std::vector<std::vector<uint8_t>> lines;
    const size_t lineBytes = static_cast<size_t>(width) * samples;
    for (int y = 0; y < height; ++y) {
        lines.emplace_back(pixels.begin() + static_cast<long>(y * lineBytes),
                           pixels.begin() + static_cast<long>((y + 1) * lineBytes));
    }
    auto* src = new LineSource(header_of(width, height, 8, samples, from), lines);
    auto* node = dynamic_cast<RstRead*>(RstTransformColorTo::create(src, to));
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        src->release();
        return {};
    }
    std::vector<uint8_t> out;
    for (const auto& line : read_all(node)) {
        out.insert(out.end(), line.begin(), line.end());
    }
    node->release();
    return out;
}

TEST(ColourGolden, MatrixConversionBytesAreUnchanged) {
    const int width = 257, height = 61; // an odd width: the pixel loop's tail is exercised
    const std::vector<uint8_t> rgb = rsttest::golden_colour_page(width, height);
    std::vector<uint8_t> all(256 * 256 * 3); // every red-green pair at four blue levels in turn
    for (size_t i = 0; i < 256 * 256; ++i) {
        all[3 * i] = static_cast<uint8_t>(i >> 8);
        all[3 * i + 1] = static_cast<uint8_t>(i);
        all[3 * i + 2] = static_cast<uint8_t>((i & 3) * 85);
    }

    const std::vector<uint8_t> ycc =
        convert_page(rgb, width, height, 3, RstColorType::rgb(), RstColorType::ycbcr());
    ASSERT_EQ(ycc.size(), rgb.size());
    rsttest::expect_checksum("rgb_to_ycbcr", ycc, 0x08be3fb50fedbf42ull);
    rsttest::expect_checksum("ycbcr_to_rgb",
                             convert_page(ycc, width, height, 3, RstColorType::ycbcr(), RstColorType::rgb()),
                             0xca7774e3ca8e07cdull);
    rsttest::expect_checksum("rgb_to_gray",
                             convert_page(rgb, width, height, 3, RstColorType::rgb(), RstColorType::gray()),
                             0xe9f53005d3d36f8dull);
    const std::vector<uint8_t> allYcc =
        convert_page(all, 256, 256, 3, RstColorType::rgb(), RstColorType::ycbcr());
    rsttest::expect_checksum("all_rgb_to_ycbcr", allYcc, 0x7cf4e02d8642a31cull);
    // Every sample triple read as YCbCr: the out-of-gamut ones are clipped on the way back.
    rsttest::expect_checksum("all_ycbcr_to_rgb",
                             convert_page(all, 256, 256, 3, RstColorType::ycbcr(), RstColorType::rgb()),
                             0x3c66cbb4172d81c9ull);
}

} // namespace
