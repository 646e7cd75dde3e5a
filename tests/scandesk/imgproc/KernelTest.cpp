// The sharpness and convolution kernels on impulse and step images, fed in bands of many heights
// the way the converters feed them: the kernel's values land at the right positions, each axis is
// centred by its own half size, and the output equals a whole-image reference.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/imgproc/CConvolution.h"
#include "scandesk/imgproc/CSharpness.h"
#include "tests/scandesk/imgproc/ImgprocTestSupport.h"

namespace {

using namespace imgproc_test;
using ApplyFn = std::function<void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int)>;

/// Feeds the grey picture in bands of `bandRows` rows and places the rows each band yields: the
/// rows owed up to d above the band's end (first band [0, t - d), middle bands [o - d, o + t - d)
/// when bands are at least d rows high), and on the last band every row still owed.
Picture RunBands(const ApplyFn& apply, int32_t delay, const Picture& src, int32_t bandRows) {
    // The 0xEE fill shows up in the comparison with the reference if the bands leave a row out.
    Picture out{src.width, src.height, 1, std::vector<uint8_t>(src.pixels.size(), 0xEE)};
    // Rows [0, next) of the output are already placed. With 11 rows, bands of 5 and a delay of 1,
    // the three calls place [0, 4), [4, 9) and [9, 11).
    int32_t next = 0;
    for (int32_t o = 0; o < src.height; o += bandRows) {
        const int32_t t = std::min(bandRows, src.height - o);
        const bool last = o + bandRows >= src.height;
        const int32_t start = next;
        // The max keeps the range from running backwards while the bands fed so far are shorter
        // than the delay. With bands of 1 and a delay of 2, the first band gives 0 + 1 - 2 = -1,
        // which becomes 0, so no row is taken until the third band.
        const int32_t end = std::max(start, last ? o + t : o + t - delay);
        next = end;
        // The last band can yield its own t rows plus up to `delay` owed ones, so the buffer holds
        // that many and one spare row.
        std::vector<uint8_t> destination(static_cast<size_t>(t + delay + 1) * src.width, 0xCC);
        // Each call is handed just its own band, so the applied object has to carry earlier rows
        // from call to call. Bands must therefore go in from top to bottom.
        apply(&src.pixels[static_cast<size_t>(o) * src.width], destination.data(), src.width, t, 1, src.width,
              last ? 1 : 0);
        // The yielded rows start at the top of the buffer, whatever their place in the picture.
        std::copy_n(destination.begin(), static_cast<size_t>(end - start) * src.width,
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(start) * src.width);
    }
    return out;
}

// The position must lie inside the picture, as it is not checked. A value equal to the background
// gives a flat picture.
Picture Impulse(int32_t w, int32_t h, int32_t x, int32_t y, uint8_t background, uint8_t value) {
    Picture p{w, h, 1, std::vector<uint8_t>(static_cast<size_t>(w) * h, background)};
    p.at(x, y) = value;
    return p;
}

// Column `edge` is the first to hold `right`: with edge 4, columns 0 to 3 are left and 4 onwards
// are right.
Picture Step(int32_t w, int32_t h, int32_t edge, uint8_t left, uint8_t right) {
    Picture p{w, h, 1, std::vector<uint8_t>(static_cast<size_t>(w) * h)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            p.at(x, y) = x < edge ? left : right;
    return p;
}

// Coordinates outside the picture take the nearest border pixel, so in a picture 9 wide x = -1
// reads column 0 and x = 9 reads column 8.
uint8_t Edge(const Picture& p, int32_t x, int32_t y) {
    return p.at(std::clamp(x, 0, p.width - 1), std::clamp(y, 0, p.height - 1));
}

// The weights are laid over the picture without being flipped: k[0] multiplies the neighbour
// furthest up and left. An impulse therefore comes out with the weights in reverse order.
Picture ConvolutionReference(const Picture& src, const std::vector<double>& k, int32_t rows,
                             int32_t columns) {
    Picture out = src;
    for (int32_t y = 0; y < src.height; ++y)
        for (int32_t x = 0; x < src.width; ++x) {
            double sum = 0;
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < columns; ++c)
                    sum += k[r * columns + c] * Edge(src, x - columns / 2 + c, y - rows / 2 + r);
            // Clamping comes first because converting a double outside the byte range is
            // undefined. The cast then truncates, so a sum that rounding leaves just under a whole
            // number drops to the one below.
            out.at(x, y) = static_cast<uint8_t>(std::clamp(sum, 0.0, 255.0));
        }
    return out;
}

// The test pictures are 11 rows high: 64 makes one band that is both first and last, 5 leaves a
// final band of a single row, and 1 is shorter than the delay of 2 that some kernels have.
const int32_t kBandHeights[] = {1, 2, 3, 5, 64};

TEST(ConvolutionTest, MatchesTheWholeImageReferenceInAnyBands) {
    struct Case {
        const char* reason;
        int16_t rows, columns;
        std::vector<double> kernel;
    };
    // The first kernel sums to 4.5, so the step's 200 side reaches 900 and clamps to 255. In the 5
    // x 3 kernel the impulse of 100 gives 800 at its centre and -100 at six neighbours, which
    // exercises both clamps.
    const Case kernels[] = {
        {"3 x 3 of distinct weights", 3, 3, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
        {"nine ninths", 3, 3, std::vector<double>(9, 1.0 / 9)},
        {"1 x 3 within the row", 1, 3, {1, 2, 3}},
        {"3 x 1 within the column", 3, 1, {1, 2, 3}},
        {"5 x 3 with negative weights", 5, 3, {0, -1, 0, 0, -1, 0, -1, 8, -1, 0, -1, 0, 0, -1, 0}},
        {"1 x 1 doubling", 1, 1, {2}},
    };
    const Picture images[] = {Impulse(9, 11, 4, 5, 0, 100), Step(9, 11, 4, 40, 200), Pattern(9, 11, 1)};
    for (const Case& k : kernels) {
        SCOPED_TRACE(k.reason);
        for (const Picture& image : images) {
            const Picture reference = ConvolutionReference(image, k.kernel, k.rows, k.columns);
            for (int32_t band : kBandHeights) {
                SCOPED_TRACE(band);
                // A new object for each run keeps rows held from the previous picture out of this
                // one.
                CConvolution convolution(k.kernel.data(), {k.rows, k.columns});
                const Picture out =
                    RunBands([&](const uint8_t* s, uint8_t* d, int32_t w, int32_t t, int32_t bpp, int32_t bpr,
                                 int last) { convolution.Apply(s, d, w, t, bpp, bpr, last); },
                             convolution.Delay(), image, band);
                ASSERT_EQ(out.pixels, reference.pixels);
            }
        }
    }
}

TEST(ConvolutionTest, EachAxisIsCentredByItsOwnHalfSize) {
    const Picture impulse = Impulse(9, 11, 4, 5, 0, 10);
    // The pixel before the impulse meets it under the last weight, so 10 x 3 = 30 comes first,
    // then 20, then 10.
    const double weights[] = {1, 2, 3};
    struct Case {
        const char* reason;
        KernelSize size;
        int32_t delay;
        std::vector<std::pair<int32_t, int32_t>> at; // positions of 30, 20, 10
    };
    const Case cases[] = {
        {"1 x 3: the impulse's own row, columns 3 to 5", {1, 3}, 0, {{3, 5}, {4, 5}, {5, 5}}},
        {"3 x 1: the impulse's own column, rows 4 to 6", {3, 1}, 1, {{4, 4}, {4, 5}, {4, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CConvolution convolution(weights, c.size);
        // The delay follows the kernel's rows alone: 1 / 2 = 0 for the flat kernel and 3 / 2 = 1
        // for the upright one.
        EXPECT_EQ(convolution.Delay(), c.delay);
        const Picture out =
            RunBands([&](const uint8_t* s, uint8_t* d, int32_t w, int32_t t, int32_t bpp, int32_t bpr,
                         int last) { convolution.Apply(s, d, w, t, bpp, bpr, last); },
                     convolution.Delay(), impulse, 4);
        Picture expected = Impulse(9, 11, 0, 0, 0, 0);
        expected.at(c.at[0].first, c.at[0].second) = 30;
        expected.at(c.at[1].first, c.at[1].second) = 20;
        expected.at(c.at[2].first, c.at[2].second) = 10;
        EXPECT_EQ(out.pixels, expected.pixels);
    }
    // Fifteen weights fit both 5 x 3 and 3 x 5, so swapping rows and columns would show as a delay
    // of 1 instead of 2.
    const double five[15] = {};
    EXPECT_EQ(CConvolution(five, {5, 3}).Delay(), 2);
    EXPECT_EQ(CConvolution(five, {3, 5}).Delay(), 1);
}

// Two passes of out = K0 * in - sum K_k * (neighbours), each clamped to 0..255 and truncated.
Picture SharpnessReference(const Picture& src, const std::vector<double>& k) {
    // The kernel is symmetric and stored as one half, so {4, 1, 0.5} reaches two pixels to each
    // side.
    const int32_t r = static_cast<int32_t>(k.size()) - 1;
    Picture vertical = src, out = src;
    for (int32_t pass = 0; pass < 2; ++pass) {
        // The horizontal pass reads the vertical result after it was clamped and truncated to
        // bytes, so the two passes cannot be merged into one sum.
        const Picture& in = pass == 0 ? src : vertical;
        Picture& result = pass == 0 ? vertical : out;
        for (int32_t y = 0; y < src.height; ++y)
            for (int32_t x = 0; x < src.width; ++x) {
                double v = k[0] * in.at(x, y);
                for (int32_t d = 1; d <= r; ++d)
                    v -= pass == 0 ? k[d] * (Edge(in, x, y - d) + Edge(in, x, y + d))
                                   : k[d] * (Edge(in, x - d, y) + Edge(in, x + d, y));
                result.at(x, y) = static_cast<uint8_t>(std::clamp(std::floor(v), 0.0, 255.0));
            }
    }
    return out;
}

TEST(SharpnessTest, ImpulseAndStepGiveTheKernelsValuesInAnyBands) {
    struct Case {
        const char* reason;
        int16_t amount;
        double radius, softness;
        std::vector<double> kernel; // K0, K1, ...
    };
    // In each case K0 is 1 plus twice the sum of the other weights, as in 1 + 2 x (1 + 0.5) = 4,
    // so flat areas keep their value. With amount 0 the side weights vanish, yet the reach of 2
    // still delays the rows.
    const Case cases[] = {
        {"radius 0.5, amount 50: K1 = 1, K0 = 3", 50, 0.5, 0.0, {3, 1}},
        {"radius 0.5, amount 25: K1 = 1/2, K0 = 2", 25, 0.5, 0.0, {2, 0.5}},
        {"radius 1.5, amount 75: K1 = 1, K2 = 1/2, K0 = 4", 75, 1.5, 0.0, {4, 1, 0.5}},
        {"amount 0 leaves the image", 0, 2.0, 1.0, {1, 0, 0}},
    };
    const Picture images[] = {Impulse(9, 11, 4, 5, 50, 150), Step(9, 11, 4, 50, 150), Pattern(9, 11, 1)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        for (const Picture& image : images) {
            const Picture reference = SharpnessReference(image, c.kernel);
            for (int32_t band : kBandHeights) {
                SCOPED_TRACE(band);
                CSharpness sharpness(c.amount, c.radius, c.softness);
                // RunBands uses the reach as its delay, so a wrong one would misplace rows; the
                // assertion stops before that.
                ASSERT_EQ(sharpness.Reach(), static_cast<int32_t>(c.kernel.size()) - 1);
                const Picture out =
                    RunBands([&](const uint8_t* s, uint8_t* d, int32_t w, int32_t t, int32_t bpp, int32_t bpr,
                                 int last) { sharpness.Apply(s, d, w, t, bpp, bpr, last); },
                             sharpness.Reach(), image, band);
                ASSERT_EQ(out.pixels, reference.pixels);
            }
        }
    }
    // The worked values: after the vertical pass an impulse of 150 on 50 is 3 x 150 - 100 = 350,
    // clamped to 255; the row above it 150 - 200 = -50, clamped to 0. The step overshoots by 100
    // on both sides of its edge.
    CSharpness sharpness(50, 0.5, 0.0);
    // Both entries are the weight times the sample times 8: 3 x 100 x 8 = 2400 and 1 x 100 x 8 =
    // 800.
    EXPECT_EQ(sharpness.TableEntry(0, 100), 2400);
    EXPECT_EQ(sharpness.TableEntry(1, 100), 800);
    EXPECT_DOUBLE_EQ(sharpness.KernelSum(), 1.0);
    // The columns of a step are constant, so the vertical pass gives 3v - 2v = v and the values
    // below come from the horizontal pass alone.
    const Picture step = RunBands([&](const uint8_t* s, uint8_t* d, int32_t w, int32_t t, int32_t bpp,
                                      int32_t bpr, int last) { sharpness.Apply(s, d, w, t, bpp, bpr, last); },
                                  1, Step(9, 11, 4, 50, 150), 3);
    for (int32_t y = 0; y < 11; ++y) {
        // Columns 2 and 5 have equal neighbours on both sides, so they stay as they were: 3 x 50 -
        // 50 - 50 = 50.
        EXPECT_EQ(step.at(2, y), 50);
        EXPECT_EQ(step.at(3, y), 0);   // 3 x 50 - 50 - 150
        EXPECT_EQ(step.at(4, y), 250); // 3 x 150 - 50 - 150
        EXPECT_EQ(step.at(5, y), 150);
    }
}

TEST(SharpnessTest, ABandThatIsFirstAndLastYieldsExactlyItsRows) {
    CSharpness sharpness(50, 0.5, 0.0);
    const Picture image = Pattern(6, 4, 1);
    // Six rows of space for a four-row picture: the two spare rows reveal writing past the end.
    std::vector<uint8_t> destination(6 * 6, 0xCC);
    // With the last flag set on the only call, the row normally held back for the next band has to
    // come out too, giving all 24 bytes at once.
    sharpness.Apply(image.pixels.data(), destination.data(), 6, 4, 1, 6, 1);
    EXPECT_TRUE(
        std::all_of(destination.begin() + 24, destination.end(), [](uint8_t v) { return v == 0xCC; }));
    EXPECT_EQ(std::vector<uint8_t>(destination.begin(), destination.begin() + 24),
              SharpnessReference(image, {3, 1}).pixels);
}

} // namespace
