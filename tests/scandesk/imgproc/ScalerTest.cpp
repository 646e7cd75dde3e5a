// The row scalers against independent floating-point references on tables of small images, the
// tent weight table, the band walk and the 32.32 fixed-point steps they use.

#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "scandesk/imgproc/CScaleBilinear.h"
#include "scandesk/imgproc/Fixed32.h"
#include "tests/scandesk/imgproc/ImgprocTestSupport.h"

namespace {

using namespace imgproc_test;

struct ScaleCase {
    const char* reason;
    int32_t sw, sh, dw, dh, channels, bandRows;
};

// Ratios sw / dw and sh / dh that are binary fractions, so that the fixed-point steps are exact
// and the references must be met exactly (neighbour, average) or within the tent's bound.
const ScaleCase kExactCases[] = {
    {"2:1 reduction, grey", 16, 12, 8, 6, 1, 64},
    {"1:2 enlargement, grey", 6, 5, 12, 10, 1, 64},
    {"3:1 reduction, RGB", 12, 9, 4, 3, 3, 64},
    {"4:1 down, 1:2 across, RGB", 5, 16, 10, 4, 3, 64},
    {"1.25 reduction in bands of 3 rows", 20, 20, 16, 16, 1, 3},
    {"1:4 enlargement in bands of 8 rows", 4, 4, 16, 16, 3, 8},
    {"unchanged size", 7, 5, 7, 5, 1, 2},
};

TEST(ScalerTest, NeighborMatchesFloorOfExactPositions) {
    for (const ScaleCase& c : kExactCases) {
        SCOPED_TRACE(c.reason);
        const Picture src = Pattern(c.sw, c.sh, c.channels);
        std::unique_ptr<CScaleImage> scaler(CScaleImage::Create(CScaleImage::kNeighbor));
        const Picture out = RunScaler(*scaler, src, c.dw, c.dh, c.bandRows);
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x)
                for (int32_t ch = 0; ch < c.channels; ++ch) {
                    const auto sx = static_cast<int32_t>(std::floor(double(x) * c.sw / c.dw));
                    const auto sy = static_cast<int32_t>(std::floor(double(y) * c.sh / c.dh));
                    ASSERT_EQ(out.at(x, y, ch), src.at(sx, sy, ch)) << x << "," << y;
                }
    }
}

// Ratios that are not binary fractions: each step is rounded to 2^-32, so after j steps a position
// is off by at most j * 2^-33 and an index may come out one lower than the exact floor exactly
// where the exact position is a whole number; everywhere else it is the exact floor.
TEST(ScalerTest, NeighborDriftStaysWithinTheFixedPointBound) {
    const ScaleCase cases[] = {
        {"1:3 enlargement", 4, 4, 12, 12, 1, 64},
        {"7:5 reduction", 21, 14, 15, 10, 1, 4},
        {"5:7 enlargement", 10, 5, 14, 7, 3, 64},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const Picture src = Pattern(c.sw, c.sh, c.channels, 3);
        std::unique_ptr<CScaleImage> scaler(CScaleImage::Create(CScaleImage::kNeighbor));
        const Picture out = RunScaler(*scaler, src, c.dw, c.dh, c.bandRows);
        const auto allowed = [](int32_t k, int32_t s, int32_t d) {
            // Exact rational position k * s / d: whole when d divides k * s.
            const int32_t floor = k * s / d;
            return std::pair<int32_t, int32_t>{(k * s) % d == 0 && floor > 0 ? floor - 1 : floor, floor};
        };
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x) {
                const auto [x0, x1] = allowed(x, c.sw, c.dw);
                const auto [y0, y1] = allowed(y, c.sh, c.dh);
                bool found = false;
                for (int32_t sy = y0; sy <= y1; ++sy)
                    for (int32_t sx = x0; sx <= x1; ++sx)
                        found = found || out.at(x, y, 0) == src.at(sx, sy, 0);
                ASSERT_TRUE(found) << x << "," << y;
            }
    }
}

// Truncated mean over the rows [R(j), R(j + 1)) of every column, then over the columns
// [Q(k), Q(k + 1)) of that line; spans of 0 or 1 take the sample at their start.
Picture AverageReference(const Picture& src, int32_t dw, int32_t dh) {
    Picture out{dw, dh, src.channels, std::vector<uint8_t>(static_cast<size_t>(dw) * dh * src.channels)};
    const auto bound = [](int32_t k, int32_t s, int32_t d) { return int32_t(int64_t(k) * s / d); };
    for (int32_t c = 0; c < src.channels; ++c)
        for (int32_t j = 0; j < dh; ++j) {
            const int32_t r0 = bound(j, src.height, dh), rn = bound(j + 1, src.height, dh) - r0;
            std::vector<double> line(src.width);
            for (int32_t x = 0; x < src.width; ++x) {
                if (rn <= 1) {
                    line[x] = src.at(x, r0, c);
                } else {
                    double sum = 0;
                    for (int32_t y = r0; y < r0 + rn; ++y)
                        sum += src.at(x, y, c);
                    line[x] = std::floor(sum / rn);
                }
            }
            for (int32_t k = 0; k < dw; ++k) {
                const int32_t q0 = bound(k, src.width, dw), qn = bound(k + 1, src.width, dw) - q0;
                double v = line[q0];
                if (qn > 1) {
                    double sum = 0;
                    for (int32_t x = q0; x < q0 + qn; ++x)
                        sum += line[x];
                    v = std::floor(sum / qn);
                }
                out.at(k, j, c) = static_cast<uint8_t>(v);
            }
        }
    return out;
}

TEST(ScalerTest, AverageMatchesTruncatedBoxMeans) {
    for (const ScaleCase& c : kExactCases) {
        SCOPED_TRACE(c.reason);
        const Picture src = Pattern(c.sw, c.sh, c.channels, 2);
        std::unique_ptr<CScaleImage> scaler(CScaleImage::Create(CScaleImage::kAverage));
        const Picture out = RunScaler(*scaler, src, c.dw, c.dh, c.bandRows);
        const Picture ref = AverageReference(src, c.dw, c.dh);
        ASSERT_EQ(out.pixels, ref.pixels);
    }
}

TEST(ScalerTest, AverageWorkedExamples) {
    // 1:2 enlargement repeats every source pixel twice.
    Picture src{3, 2, 1, {10, 20, 30, 40, 50, 60}};
    std::unique_ptr<CScaleImage> average(CScaleImage::Create(CScaleImage::kAverage));
    Picture out = RunScaler(*average, src, 6, 4, 64);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{10, 10, 20, 20, 30, 30, 10, 10, 20, 20, 30, 30,
                                                40, 40, 50, 50, 60, 60, 40, 40, 50, 50, 60, 60}));
    // 3:1 reduction: the truncated mean over three columns of truncated means over three rows.
    // Column means: (1+2+4)/3 = 2, (5+5+6)/3 = 5, (9+9+9)/3 = 9; row result (2+5+9)/3 = 5.
    src = Picture{3, 3, 1, {1, 5, 9, 2, 5, 9, 4, 6, 9}};
    out = RunScaler(*average, src, 1, 1, 64);
    EXPECT_EQ(out.pixels, std::vector<uint8_t>{5});
    // 2:1 with the neighbour scaler takes columns and rows 0, 2, 4.
    src = Picture{6, 2, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    std::unique_ptr<CScaleImage> neighbor(CScaleImage::Create(CScaleImage::kNeighbor));
    out = RunScaler(*neighbor, src, 3, 1, 64);
    EXPECT_EQ(out.pixels, (std::vector<uint8_t>{0, 2, 4}));
}

// The tent filter in double precision at the phases the scaler uses: phase = floor(16 * frac).
double TentReference(const Picture& src, int32_t c, int32_t x, int32_t y, int32_t dw, int32_t dh) {
    const auto taps = [](double position, int32_t size, int32_t outSize, std::vector<int32_t>& index,
                         std::vector<double>& weight) {
        const double s = std::min(double(outSize) / size, 1.0);
        const int32_t i = static_cast<int32_t>(std::floor(position));
        const double t = std::floor((position - i) * 16) / 16;
        index.clear();
        weight.clear();
        double sum = 0;
        int32_t k = 0;
        for (double v = -t * s; v > -0.8; v -= s, ++k) {
            index.push_back(std::max(i - k, 0));
            weight.push_back(1 - std::fabs(v));
        }
        k = 0;
        for (double v = (1 - t) * s; v < 0.8; v += s, ++k) {
            index.push_back(std::min(i + 1 + k, size - 1));
            weight.push_back(1 - std::fabs(v));
        }
        for (double w : weight)
            sum += w;
        for (double& w : weight)
            w /= sum;
    };
    std::vector<int32_t> xi, yi;
    std::vector<double> xw, yw;
    taps(double(x) * src.width / dw, src.width, dw, xi, xw);
    taps(double(y) * src.height / dh, src.height, dh, yi, yw);
    double value = 0;
    for (size_t a = 0; a < xi.size(); ++a)
        for (size_t b = 0; b < yi.size(); ++b)
            value += xw[a] * yw[b] * src.at(xi[a], yi[b], c);
    return value;
}

// Each pass truncates its sum (up to 1 low) and the 16.16 weights carry a rounding error below
// 2 x 20 / 65536 of full scale (0.16): an output lies within (-2.35, +0.35) of the exact tent.
TEST(ScalerTest, BilinearStaysWithinTheTentBound) {
    for (const ScaleCase& c : kExactCases) {
        SCOPED_TRACE(c.reason);
        const Picture src = Pattern(c.sw, c.sh, c.channels, 4);
        std::unique_ptr<CScaleImage> scaler(CScaleImage::Create(CScaleImage::kBilinear));
        const Picture out = RunScaler(*scaler, src, c.dw, c.dh, c.bandRows);
        for (int32_t y = 0; y < c.dh; ++y)
            for (int32_t x = 0; x < c.dw; ++x)
                for (int32_t ch = 0; ch < c.channels; ++ch) {
                    const double ref = TentReference(src, ch, x, y, c.dw, c.dh);
                    const double diff = out.at(x, y, ch) - ref;
                    ASSERT_GT(diff, -2.35) << x << "," << y;
                    ASSERT_LT(diff, 0.35) << x << "," << y;
                }
    }
}

TEST(ScalerTest, TentWeightsAtUnity) {
    auto table = std::make_unique<TentPhase[]>(CScaleBilinear::kPhases);
    BuildTentWeights(1.0, table.get());
    EXPECT_EQ(table[0].left, 1);
    EXPECT_EQ(table[0].right, 0);
    EXPECT_EQ(table[0].weight[0], 65536);
    EXPECT_EQ(table[8].left, 1);
    EXPECT_EQ(table[8].right, 1);
    EXPECT_EQ(table[8].weight[0], 32768);
    EXPECT_EQ(table[8].weight[1], 32768);
    EXPECT_EQ(table[3].right, 0); // 1 - 0.1875 lies beyond the tent's 0.8
    EXPECT_EQ(table[4].right, 1);
    EXPECT_EQ(table[8].product[1][255], 255 * 32768);
    for (int p = 0; p < CScaleBilinear::kPhases; ++p) {
        int32_t sum = 0;
        for (int k = 0; k < table[p].left + table[p].right; ++k)
            sum += table[p].weight[k];
        EXPECT_EQ(sum, 65536) << "phase " << p;
    }
    // A ratio so small that a phase needs more than 20 taps fails the table's assertion.
    EXPECT_THROW(BuildTentWeights(0.03, table.get()), unsigned long);
}

TEST(ScalerTest, FactoryAndUntouchedSixteenBitBlocks) {
    EXPECT_EQ(CScaleImage::Create(4), nullptr);
    EXPECT_EQ(CScaleImage::Create(0), nullptr);
    std::unique_ptr<CScaleImage> scaler(CScaleImage::Create(CScaleImage::kNeighbor));
    scaler->Init({4, 4}, {2, 2});
    scaler->Prepare(scaler->SourceBandSize({2, 2}), {2, 2});
    CImageData source({4, 4, 0, 0, 4, 4}, 0);
    source.Allocate({3, 4, 1, 1, nullptr});
    std::memset(source.GetBuffer(), 9, 16);
    CImageData destination({2, 2, 0, 0, 2, 2}, 0);
    destination.Allocate({6, 4, 2, 1, nullptr});
    std::memset(destination.GetBuffer(), 0x77, 8);
    scaler->Scale(&source, &destination);
    const auto* d = static_cast<const uint8_t*>(destination.GetBuffer());
    EXPECT_TRUE(std::all_of(d, d + 8, [](uint8_t v) { return v == 0x77; }));
}

TEST(ScalerTest, BandWalkComparesOutputWithOutputAndSourceWithSource) {
    // Output bands narrower than the output: the walk moves across by the output band width and
    // wraps when the output width is covered, not when a source-sized step passes the source width.
    std::unique_ptr<CScaleImage> scaler(CScaleImage::Create(CScaleImage::kNeighbor));
    scaler->Init({10, 4}, {40, 16});
    scaler->Prepare(scaler->SourceBandSize({20, 8}), {20, 8});
    EXPECT_EQ(scaler->BandCount(), 4);
    const IntRect expected[] = {{0, 0, 20, 8}, {20, 0, 40, 8}, {0, 8, 20, 16}, {20, 8, 40, 16}};
    const IntRect sources[] = {{0, 0, 7, 4}, {5, 0, 12, 4}, {0, 2, 7, 6}, {5, 2, 12, 6}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_FALSE(scaler->IsDone());
        IntRect s, o;
        scaler->NextBand(&s, &o);
        EXPECT_EQ(o, expected[i]);
        EXPECT_EQ(s, sources[i]);
    }
    EXPECT_TRUE(scaler->IsDone());
    // Margins of the tent scaler: max(ratio, 1) + 4 each side.
    std::unique_ptr<CScaleImage> tent(CScaleImage::Create(CScaleImage::kBilinear));
    tent->Init({100, 30}, {10, 30});
    const ScaleSize band = tent->SourceBandSize({10, 8});
    EXPECT_EQ(band.width, 100 + 2 + 14 + 14);
    EXPECT_EQ(band.height, 8 + 2 + 5 + 5);
}

TEST(Fixed32Test, FromDoubleNearestAndCarries) {
    struct Case {
        const char* reason;
        double x;
        int32_t integer;
        uint32_t fraction;
    };
    const Case cases[] = {
        {"negative whole number stays whole", -2.0, -2, 0},
        {"negative quarter: floor and three quarters", -2.25, -3, 3u << 30},
        {"positive half", 2.5, 2, 1u << 31},
        {"zero", 0.0, 0, 0},
        {"a remainder that rounds to a whole unit carries", 3.0 - 1e-12, 3, 0},
        {"minus a tiny amount", -1e-12, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Fixed32 f = Fixed32::FromDouble(c.x);
        EXPECT_EQ(f.integer, c.integer);
        EXPECT_EQ(f.fraction, c.fraction);
    }
    EXPECT_EQ(Fixed32::FromDouble(2.5).Nearest(), 3);
    EXPECT_EQ(Fixed32::FromDouble(-2.5).Nearest(), -3);
    EXPECT_EQ(Fixed32::FromDouble(-2.25).Nearest(), -2);
    EXPECT_EQ(Fixed32::FromDouble(1.75).Nearest(), 2);
    Fixed32 a = Fixed32::FromDouble(0.75);
    a += Fixed32::FromDouble(0.5);
    EXPECT_EQ(a.integer, 1);
    EXPECT_EQ(a.fraction, 1u << 30);
    a -= Fixed32::FromDouble(0.5);
    EXPECT_EQ(a.integer, 0);
    EXPECT_EQ(a.fraction, 3u << 30);
    a -= Fixed32::FromDouble(1.0);
    EXPECT_DOUBLE_EQ(a.ToDouble(), -0.25);
}

} // namespace
