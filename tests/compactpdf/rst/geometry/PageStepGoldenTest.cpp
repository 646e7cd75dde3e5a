// Pins the exact bytes of the page-wide geometry passes whose kernels are tuned for speed: every scaling
// method taking a 300 dpi page to 100 dpi, and the affine rotation by each interpolation at small skew
// angles, on colour and grey pages.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/geometry/RstRotate.h"
#include "compactpdf/rst/geometry/RstScale.h"

#include "tests/compactpdf/rst/GoldenChecksum.h"
#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using rsttest::FakeLineSource;
using rsttest::make_header;

// Neither side is a multiple of 3: 334 / 3 gives 111 and 253 / 3 gives 84, so the true ratios are
// about 3.009 and 3.012. The footprints of the output pixels therefore drift across the source
// grid instead of falling on whole 3 by 3 blocks. Every pinned checksum below depends on these two
// sizes.
constexpr int kWidth = 334;
constexpr int kHeight = 253;

/// The golden page as RGB (samples 3), as its green channel (samples 1), or as RGB and a fourth sample
/// running along each line (samples 4).
RstRoot* golden_source(int samples) {
    // Indexed below as interleaved RGB, three bytes per pixel and rows without padding.
    const std::vector<uint8_t> rgb = rsttest::golden_colour_page(kWidth, kHeight);
    geomtest::Lines lines(kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * samples));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < samples; ++c) {
                // The index always steps by three bytes, whatever the output layout. One sample
                // takes offset 1, the green byte. For the fourth sample c % 3 wraps to 0, which
                // only keeps the index inside the pixel, as the value is then computed from x and
                // y. Example: x = 2, y = 1, c = 2 with three samples reads byte (334 + 2) * 3 + 2
                // = 1010.
                const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3 + (samples == 1 ? 1 : c % 3);
                // The ramp x + 3 * y reaches 333 + 756 = 1089, so the cast wraps it modulo 256 and
                // the fourth sample becomes a repeating sawtooth.
                lines[static_cast<size_t>(y)][static_cast<size_t>(x * samples + c)] =
                    c == 3 ? static_cast<uint8_t>(x + 3 * y) : rgb[at];
            }
        }
    }
    RstHeader header = make_header(kWidth, kHeight, 8, samples);
    // With four samples the type is CMYK although the first three bytes are still the RGB values;
    // for pinned bytes it matters only that the input stays the same.
    header.color_type = samples == 3   ? RstColorType::rgb()
                        : samples == 4 ? RstColorType::cmyk()
                                       : RstColorType::gray();
    return new FakeLineSource(header, lines);
}

// Joins the drained lines end to end with no separator. The line length is lost here, so a
// checksum of the result cannot tell a wrong width from a wrong height; the scaling test compares
// the total size first for that reason.
std::vector<uint8_t> bytes_of(RstRoot* node) {
    std::vector<uint8_t> out;
    for (const auto& line : geomtest::drain(node)) {
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

TEST(PageStepGolden, DownSamplingBytesAreUnchanged) {
    // The case table stores the addresses of these commands, so they have to outlive the loop that
    // creates and drains the scaling nodes.
    const RstScale::NearestNeighbor nearest;
    const RstScale::Linear linear;
    const RstScale::TwoDimension twoDimension;
    const RstScale::CubicConvolution cubic;
    const RstScale::BSpline bSpline;
    const RstScale::Projection projection;
    const RstScale::MinLightness minLightness;
    const RstScale::MaxLightness maxLightness;
    struct Case {
        const char* name;
        const RstScale::ScaleCommand* command;
        int samples;
        uint64_t expected;
    };
    // Each method appears once on three samples and once on one, so a separate kernel for either
    // layout is pinned too. The values belong to golden_source() at kWidth by kHeight: a change of
    // the page or its size invalidates the whole table, while a change of a single method should
    // touch only its own two entries.
    const Case cases[] = {
        {"nearest_colour", &nearest, 3, 0xe68e1eada5f3c4c7ull},
        {"nearest_grey", &nearest, 1, 0x49c837c503e657c0ull},
        {"linear_colour", &linear, 3, 0xea68eb49d9dcb923ull},
        {"linear_grey", &linear, 1, 0x3f724c18d9d3022eull},
        {"two_dim_colour", &twoDimension, 3, 0x7e1a01738b7846aeull},
        {"two_dim_grey", &twoDimension, 1, 0xc22a9293e66c17b2ull},
        {"cubic_colour", &cubic, 3, 0x73c127c3fcc1a508ull},
        {"cubic_grey", &cubic, 1, 0xa652c71425232a44ull},
        {"bspline_colour", &bSpline, 3, 0x51d099a26cd2222aull},
        {"bspline_grey", &bSpline, 1, 0xb5de342d030467a8ull},
        {"projection_colour", &projection, 3, 0xdb31897e646d7b21ull},
        {"projection_grey", &projection, 1, 0x2becf962f9c8a1b6ull},
        {"min_light_colour", &minLightness, 3, 0xb0cfd8d3330bd971ull},
        {"min_light_grey", &minLightness, 1, 0x06dfab93191b2727ull},
        {"max_light_colour", &maxLightness, 3, 0xfa0404ca32cd7622ull},
        {"max_light_grey", &maxLightness, 1, 0x495968790f6b4b12ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 300 to 100 dpi as the page steps size it: a third of each side, rounded down.
        const std::vector<uint8_t> out =
            bytes_of(RstScale::create(golden_source(c.samples), kWidth / 3, kHeight / 3, c.command));
        // 111 * 84 pixels make 27972 bytes in colour and 9324 in grey. A wrong size ends the test
        // here, before a checksum mismatch could hide the simpler cause.
        ASSERT_EQ(out.size(), static_cast<size_t>(kWidth / 3) * (kHeight / 3) * c.samples);
        rsttest::expect_checksum(std::string("scale_") + c.name, out, c.expected);
    }
}

TEST(PageStepGolden, RotationBytesAreUnchanged) {
    static const uint8_t kWhite[4] = {255, 255, 255, 255}; // one byte per sample of the widest layout
    struct Case {
        const char* name;
        int samples;
        double angle;
        int method;
        uint64_t expected;
    };
    // Methods 0 to 3 each occur at least once, with angles of both signs and magnitudes from 0.3
    // to 3.0 degrees. Linear also runs on one, three and four samples, so each layout that
    // golden_source() can build passes through a rotation.
    const Case cases[] = {
        {"nearest_colour_ccw", 3, 1.5, 0, 0x8515941a4ee06710ull},
        {"linear_colour_cw", 3, -1.5, 1, 0xf6de407329befd3dull},
        {"linear_colour_ccw", 3, 2.3, 1, 0x6ede22e6c030a779ull},
        {"linear_grey_cw", 1, -2.9, 1, 0x1e44bb4597f97fb9ull},
        {"two_dim_colour_cw", 3, -0.7, 2, 0xe1ef54ac0669716eull},
        {"cubic_colour_ccw", 3, 1.1, 3, 0xd58ff0050ab6c478ull},
        {"cubic_grey_cw", 1, -3.0, 3, 0xd61fdc9ca029f980ull},
        {"nearest_grey_cw", 1, -0.3, 0, 0x6df6d6a65f48bccbull},
        {"linear_four_samples_ccw", 4, 1.7, 1, 0x35bfc1edcb2a2dcaull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> out =
            bytes_of(RstRotate::create(golden_source(c.samples), c.angle, kWhite, c.method));
        // The size of the turned page is not pinned separately; this only keeps an empty result
        // from reaching the checksum.
        ASSERT_FALSE(out.empty());
        rsttest::expect_checksum(std::string("rotate_") + c.name, out, c.expected);
    }
}

} // namespace
