/*
 * Checks the averaging, convolution and Sobel nodes against slow per-pixel references and a few
 * rows worked out by hand. An image is wrapped as a line source, handed to a create function, and
 * the resulting node is drained back into an image for comparison. The average and convolution
 * references share one border function, so the rule for samples outside the image is stated once.
 * Refused inputs go through a helper that yields the reported status and text.
 */
#include "compactpdf/rst/ops/RstAverageFilterN.h"
#include "compactpdf/rst/ops/RstConvolutionFilterN.h"
#include "compactpdf/rst/ops/RstSobelFilter3x3.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <algorithm>
#include <cstdlib>

using namespace opstest;

namespace {

/// The sample a window reads at image position (x, y): the outline copy clamps, the constant fill answers
/// the fill outside.
uint8_t border_sample(const Image& im, int x, int y, int c, const uint8_t* fill) {
    // A null fill selects clamping, so the pointer itself chooses the rule and a fill of 0 is
    // still a fill. The fill is indexed by channel and needs one byte per sample.
    if (fill != nullptr && (x < 0 || y < 0 || x >= im.width || y >= im.height)) {
        return fill[c];
    }
    // Each axis is clamped separately, so a position beyond a corner reads the corner pixel. In an
    // image 2 wide, columns -2 to 2 read 0, 0, 0, 1, 1.
    return im.at(std::clamp(x, 0, im.width - 1), std::clamp(y, 0, im.height - 1), c);
}

// Sums the window afresh for every sample, with no running totals that could carry an error along.
// The window starts anchor_x columns left of and anchor_y rows above the pixel.
Image reference_average(const Image& im, const RstFilterWindow& w, const uint8_t* fill) {
    return make_image(im.width, im.height, im.samples, [&](int x, int y, int c) {
        uint32_t sum = 0;
        for (int r = 0; r < w.height; ++r) {
            for (int j = 0; j < w.width; ++j) {
                sum += border_sample(im, x - w.anchor_x + j, y - w.anchor_y + r, c, fill);
            }
        }
        const uint32_t area = static_cast<uint32_t>(w.width * w.height);
        // Adding half the area first turns the truncating division into rounding to nearest,
        // halves up: a sum of 255 over 9 gives 259 / 9 = 28, and a sum of 4 over 8 gives 1.
        return static_cast<uint8_t>((sum + area / 2) / area);
    });
}

// Coefficients are fixed point with 4096 standing for 1.0, so 1024 weighs a sample by a quarter.
// Samples outside the image are clamped, as no fill is passed.
Image reference_convolution(const Image& im, const RstKernel& k, bool absolute) {
    return make_image(im.width, im.height, im.samples, [&](int x, int y, int c) {
        int32_t sum = 0;
        for (int r = 0; r < k.height; ++r) {
            for (int j = 0; j < k.width; ++j) {
                sum += border_sample(im, x - k.anchor_x + j, y - k.anchor_y + r, c, nullptr) *
                       k.entries[static_cast<size_t>(r * k.width + j)];
            }
        }
        // Rounded to the nearest integer, halves away from zero, then clamped (or the magnitude taken).
        const double exact = sum / 4096.0;
        // The magnitude is taken before the clamp: a response of -300 becomes 0 without the flag
        // and 255 with it.
        const long rounded = std::lround(absolute ? std::fabs(exact) : exact);
        return static_cast<uint8_t>(std::clamp<long>(rounded, 0, 255));
    });
}

// The row count is checked first because the loop indexes both images by it. A failed ASSERT
// leaves only this helper, not the test that called it.
void expect_same(const Image& got, const Image& want) {
    ASSERT_EQ(got.rows.size(), want.rows.size());
    for (size_t y = 0; y < want.rows.size(); ++y) {
        ASSERT_EQ(got.rows[y], want.rows[y]) << "row " << y;
    }
}

// The channel count is a template argument, so the test picks the instantiation with a switch on
// the image's sample count.
template <int N> RstRoot* average(RstRoot* s, const RstFilterWindow& w, const uint8_t* fill) {
    return RstAverageFilterN<N>::create(s, w, fill);
}

} // namespace

TEST(RstAverageFilterN, MatchesABruteForceMeanOverEveryWindowAndBorder) {
    static const uint8_t kFill[4] = {10, 20, 30, 40};
    struct Case {
        const char* why;
        int width, height, samples;
        RstFilterWindow window;
        bool constantFill;
    };
    // Windows include anchors on the window's edge, which need a border on one side only, and one
    // that is wider than the image, where both side borders fall inside the same window.
    const Case cases[] = {
        {"3x3 centred, outline copy", 9, 7, 1, {3, 3, 1, 1}, false},
        {"3x3 centred, constant fill", 9, 7, 1, {3, 3, 1, 1}, true},
        {"5x5 wider than a narrow image", 2, 6, 1, {5, 5, 2, 2}, false},
        {"anchor at the left, no left border", 8, 5, 1, {4, 2, 0, 0}, false},
        {"anchor at the right bottom", 8, 5, 1, {4, 3, 3, 2}, true},
        {"one-row image", 7, 1, 1, {3, 3, 1, 1}, false},
        {"three channels with a three-byte fill", 6, 5, 3, {3, 3, 1, 1}, true},
        {"four channels", 5, 4, 4, {3, 2, 1, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image im = random_image(c.width, c.height, c.samples, 7u + static_cast<uint32_t>(c.width));
        const uint8_t* fill = c.constantFill ? kFill : nullptr;
        RstRoot* node = nullptr;
        switch (c.samples) {
        case 1:
            node = average<1>(source_of(im), c.window, fill);
            break;
        case 3:
            node = average<3>(source_of(im), c.window, fill);
            break;
        default:
            node = average<4>(source_of(im), c.window, fill);
            break;
        }
        // This must be fatal, since the node is drained on the next line.
        ASSERT_NE(node, nullptr);
        expect_same(drain(node), reference_average(im, c.window, fill));
    }
}

// Reads the node by hand instead of draining it, to mix skip, read and reset on one node.
TEST(RstAverageFilterN, SinglePixelSpreadsToItsNeighbourhoodAndSkipKeepsTheSums) {
    const Image im = make_image(5, 5, 1, [](int x, int y, int) { return x == 2 && y == 2 ? 255 : 0; });
    RstRoot* node = RstAverageFilterN<1>::create(source_of(im), {3, 3, 1, 1}, nullptr);
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    ASSERT_EQ(reader->skip(2), 2); // rows 0 and 1 read through the running sums
    std::vector<uint8_t> line(5);
    ASSERT_EQ(reader->read(line.data()), 5);
    EXPECT_EQ(line, (std::vector<uint8_t>{0, 28, 28, 28, 0})); // 255 / 9 = 28.3
    // Row 0 sees only rows 0 and 1, which are black, so a total left over from row 2 would show up
    // here as 28.
    reader->reset();
    ASSERT_EQ(reader->read(line.data()), 5);
    EXPECT_EQ(line, (std::vector<uint8_t>{0, 0, 0, 0, 0}));
    node->release();
}

TEST(RstAverageFilterN, OneByOneReturnsTheSourceAndOtherLayoutsAreRefused) {
    auto* source = source_of(random_image(4, 4, 1, 1));
    // A 1x1 mean changes nothing, so create hands back the source itself and a single release is
    // enough.
    EXPECT_EQ(RstAverageFilterN<1>::create(source, {1, 1, 0, 0}, nullptr), source);
    source->release();
    // Two samples per pixel do not match N = 1, which gives -3, while the missing source below
    // gives -2.
    const auto two = refusal([](Inputs& in) {
        return RstAverageFilterN<1>::create(in(source_of(random_image(4, 4, 2, 1))), {3, 3, 1, 1}, nullptr);
    });
    EXPECT_EQ(two.first, -3);
    EXPECT_EQ(two.second, "RstAverageFilterN::create()");
    const auto null = refusal([](Inputs&) {
        return RstAverageFilterN<1>::create(nullptr, {3, 3, 1, 1}, nullptr);
    });
    EXPECT_EQ(null.first, -2);
}

TEST(RstConvolutionFilterN, MatchesTheDirectSumWithRoundingAndClamping) {
    struct Case {
        const char* why;
        int width, kw, kh, ax, ay, samples;
        std::vector<int32_t> coefficients;
        bool absolute;
    };
    // The cross sums to 1365 + 4 * 682 = 4093, just short of 4096, yet a flat area of 255 gives
    // 254.8 and still rounds to 255. The coefficients -4096, 8192, -8192 sum to -4096, so a flat
    // area of v responds with -v: 0 when clamped, v as magnitude. Four times 8192 is a gain of 8,
    // which saturates from a mean of 32 upwards.
    const Case cases[] = {
        {"3x1 chroma smoothing", 9, 3, 1, 1, 0, 1, {1024, 2048, 1024}, false},
        {"3x3 cross that sums to 4093", 7, 3, 3, 1, 1, 3, {0, 682, 0, 682, 1365, 682, 0, 682, 0}, false},
        {"negative response clamps to 0", 8, 3, 1, 1, 0, 1, {-4096, 8192, -8192}, false},
        {"negative response as magnitude", 8, 3, 1, 1, 0, 1, {-4096, 8192, -8192}, true},
        {"large gain saturates", 6, 2, 2, 0, 0, 4, {8192, 8192, 8192, 8192}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RstKernel k;
        ASSERT_TRUE(k.set(c.kw, c.kh, c.ax, c.ay, c.coefficients.data()));
        const Image im = random_image(c.width, 5, c.samples, 99u);
        RstRoot* node = RstConvolutionFilter::create(source_of(im), k, c.absolute);
        ASSERT_NE(node, nullptr);
        expect_same(drain(node), reference_convolution(im, k, c.absolute));
    }
}

TEST(RstConvolutionFilterN, WorkedExampleAndFrontRefusals) {
    RstKernel k;
    const int32_t taps[] = {1024, 2048, 1024};
    ASSERT_TRUE(k.set(3, 1, 1, 0, taps));
    const Image im = make_image(5, 1, 1, [](int x, int, int) { return x == 2 ? 255 : 0; });
    const Image out = drain(RstConvolutionFilter::create(source_of(im), k));
    // 255 / 4 = 63.75 rounds to 64, and 255 / 2 = 127.5 goes up to 128.
    EXPECT_EQ(out.rows[0], (std::vector<uint8_t>{0, 64, 128, 64, 0}));

    const auto twoSamples = refusal(
        [&](Inputs& in) { return RstConvolutionFilter::create(in(source_of(random_image(4, 2, 2, 1))), k); });
    EXPECT_EQ(twoSamples.first, -50);
    EXPECT_EQ(twoSamples.second, "RstConvolutionFilter::create()");
    RstKernel empty;
    const auto noKernel = refusal([&](Inputs& in) {
        return RstConvolutionFilter::create(in(source_of(random_image(4, 2, 1, 1))), empty);
    });
    EXPECT_EQ(noKernel.first, -2);
}

TEST(RstSobelFilter3x3, StepsGiveTheClampedGradientOnTheRowsBesideTheEdge) {
    struct Case {
        const char* why;
        int direction;
        uint8_t high;
        uint8_t expected;
    };
    // The Sobel weights 1, 2, 1 on one side add up to 4, so a step of 20 gives 80 and a step of 64
    // gives 256, one above the range.
    const Case cases[] = {
        {"0 to 255 saturates", 1, 255, 255},
        {"0 to 64 gives 256, clamped", 1, 64, 255},
        {"0 to 20 gives 80", 1, 20, 80},
        {"vertical edge, 0 to 20", 0, 20, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Horizontal: rows 0-2 dark, 3-5 bright; vertical: columns 0-2 dark, 3-5 bright.
        const Image im = make_image(
            6, 6, 1, [&](int x, int y, int) { return (c.direction == 1 ? y : x) >= 3 ? c.high : 0; });
        const Image out = drain(RstSobelFilter3x3::create(source_of(im), c.direction));
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 6; ++x) {
                const int across = c.direction == 1 ? y : x;
                // Only the windows centred on 2 and 3 straddle the step. The outermost rows and
                // columns must also be 0, so the image border may not count as an edge.
                const uint8_t want = across == 2 || across == 3 ? c.expected : 0;
                ASSERT_EQ(out.at(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST(RstSobelFilter3x3, BilevelInputCountsOneAs255) {
    // The step lies between rows 1 and 2, so row 1 sees it and row 0 does not. Taken as plain 0
    // and 1, the step would give only 4 instead of 255.
    const Image im = make_bits(10, 4, [](int, int y) { return y >= 2 ? 1 : 0; });
    const Image out = drain(RstSobelFilter3x3::create(source_of(im), 1));
    EXPECT_EQ(out.bits, 8);
    EXPECT_EQ(out.at(4, 1), 255);
    EXPECT_EQ(out.at(4, 0), 0);
}
