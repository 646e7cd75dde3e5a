/*
 * Tests scaling of an image whose pixels are marked usable or not by a second image of the same
 * size, so that filler does not blend into the result. Two slow models compute each output pixel
 * directly from source coordinates, one bilinear and one cubic, and the scalers must match them
 * byte for byte on random layers. The bilinear scaler treats reference value 255 as usable, the
 * cubic one value 0. Further tests cover resets, short input and refusals, and the front factory
 * that takes a one-bit mask in place of the reference and scales the layer to the mask size.
 */
#include "compactpdf/rst/geometry/RstScaleMaskRef.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <algorithm>
#include <random>

using geomtest::Lines;

namespace {

// The reference has one byte per pixel whatever samples says, so its rows are shorter than the
// image rows when there are several channels.
struct Layer {
    int width, height, samples;
    Lines image;     ///< width x samples bytes per row
    Lines reference; ///< width bytes per row
};

RstRead* source(int width, int height, int samples, const Lines& lines) {
    // The height goes into the header unchecked against the number of lines, which lets a test
    // promise more rows than it supplies.
    return new rsttest::FakeLineSource(rsttest::make_header(width, height, 8, samples), lines);
}

RstRoot* scale(const Layer& l, int w, int h) {
    return RstScaleMaskRefLI::create(source(l.width, l.height, l.samples, l.image),
                                     source(l.width, l.height, 1, l.reference), w, h);
}

/// Straight from source coordinates, without the row window: the output centre (i + 1/2) W / w lies
/// between its left and right neighbours (clamped to the line), rows likewise; usable corners are those
/// whose reference is 255, and unusable ones take the usable corner of least weight.
Lines reference_scale(const Layer& l, int w, int h) {
    const int W = l.width, H = l.height, C = l.samples;
    // Steps are source pixels per output pixel in 12-bit fixed point, cut to a whole number: 4
    // pixels to 9 give 16384 / 9 = 1820. The target sizes must not be zero.
    const int64_t sx = (int64_t{W} << 12) / w;
    const int64_t sy = (int64_t{H} << 12) / h;
    Lines out(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w * C)));
    for (int y = 0; y < h; ++y) {
        // Half a pixel (2048) is added so that the whole part is the index of the lower neighbour
        // and the low 12 bits are its share. With 4 rows scaled to 8, sy is 2048, and row 1 has p
        // = 1024 + 2048 + 2048 = 5120: between rows 0 and 1, a quarter of the way down.
        const int64_t p = sy / 2 + 2048 + int64_t{y} * sy;
        const int64_t r = p >> 12;
        // These starting values serve r = 0, where the centre lies above the middle of the first
        // row: row 0 stands in for both neighbours, with the full weight at the bottom.
        int top = 0, bottom = 0;
        int64_t ty = 4096;
        // Below the middle of the last row the full weight goes to that row. The row above it has
        // weight 0 but still counts as a corner: its reference is tested, and as a corner of least
        // weight it can be the one that replaces an unusable pixel.
        if (r >= H) {
            bottom = H - 1;
            top = std::max(H - 2, 0);
        } else if (r > 0) {
            top = static_cast<int>(r) - 1;
            bottom = static_cast<int>(r);
            ty = p & 4095;
        }
        for (int i = 0; i < w; ++i) {
            // For 4 pixels to 9, output 1 has q = 3 * 1820 / 2 + 2048 = 4778, so k is 1 and tx is
            // 682: about a sixth of the way from pixel 0 to pixel 1.
            const int64_t q = ((2 * int64_t{i} + 1) * sx) / 2 + 2048;
            const int k = static_cast<int>(q >> 12);
            const int64_t tx = q & 4095;
            // Corners run top left, top right, bottom left, bottom right, and ys and wt use the
            // same order. At the left edge k is 0 and both columns become 0; at the right edge k
            // can reach W and both become W - 1.
            const int xs[4] = {std::clamp(k - 1, 0, W - 1), std::clamp(k, 0, W - 1),
                               std::clamp(k - 1, 0, W - 1), std::clamp(k, 0, W - 1)};
            const int ys[4] = {top, top, bottom, bottom};
            // Each product is cut by the shift, so the four weights can add up to slightly less
            // than 4096. The comparison is exact, so rounding them here would break it.
            const int64_t wt[4] = {((4096 - tx) * (4096 - ty)) >> 12, (tx * (4096 - ty)) >> 12,
                                   ((4096 - tx) * ty) >> 12, (tx * ty) >> 12};
            int pick = -1, usable = 0;
            bool ok[4];
            for (int j = 0; j < 4; ++j) {
                ok[j] = l.reference[static_cast<size_t>(ys[j])][static_cast<size_t>(xs[j])] == 255;
                usable += ok[j];
            }
            // With all four corners usable nothing needs replacing, and with none there is nothing
            // to replace from. In both cases pick stays -1 and the result is plain bilinear.
            if (usable > 0 && usable < 4) {
                for (int j = 0; j < 4; ++j) {
                    // The strict comparison keeps the first corner in order when weights are
                    // equal.
                    if (ok[j] && (pick < 0 || wt[j] < wt[pick])) {
                        pick = j;
                    }
                }
            }
            for (int c = 0; c < C; ++c) {
                int64_t sum = 0;
                for (int j = 0; j < 4; ++j) {
                    // A replaced corner keeps its own weight and borrows just the pixel, so the
                    // weight total does not change.
                    const int src = (pick < 0 || ok[j]) ? j : pick;
                    sum +=
                        wt[j] * l.image[static_cast<size_t>(ys[src])][static_cast<size_t>(xs[src] * C + c)];
                }
                // Adding 2048 rounds to nearest. The weights are not negative and add up to at
                // most 4096, so the result cannot pass 255 and needs no clamp.
                out[static_cast<size_t>(y)][static_cast<size_t>(i * C + c)] =
                    static_cast<uint8_t>((sum + 2048) >> 12);
            }
        }
    }
    return out;
}

/// The cubic kernel (a = -1) at distance t in 1/4096 pixel, from its two polynomial pieces.
int64_t kernel(int64_t t) {
    // Product of two values in 1/4096 units, cut back to the same unit.
    auto m = [](int64_t a, int64_t b) { return (a * b) >> 12; };
    // The near piece is 1 - (2 - t) * t * t. At half a pixel, t = 2048, the inner products are
    // 3072 and 1536, which gives 2560.
    if (t < 4096) {
        return 4096 - m(m(8192 - t, t), t);
    }
    // The far piece is 4 - (8 - (5 - t) * t) * t, meant for distances up to 8192, where it reaches
    // 0. At t = 6144 it gives 16384 - 16896 = -512. There is no check for larger distances.
    return 16384 - m(32768 - m(20480 - t, t), t);
}

/// Cubic, straight from source coordinates: taps floor(c) - 1 .. floor(c) + 2 clamped to the image;
/// usable where the reference is 0; unusable taps take the usable tap nearest the sample point (least
/// product of distances, first in row order).
Lines reference_cubic(const Layer& l, int w, int h) {
    const int W = l.width, H = l.height, C = l.samples;
    auto m = [](int64_t a, int64_t b) { return (a * b) >> 12; };
    const int64_t sx = (int64_t{W} << 12) / w;
    const int64_t sy = (int64_t{H} << 12) / h;
    Lines out(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w * C)));
    for (int y = 0; y < h; ++y) {
        // The constant 6144 is one and a half pixels: it makes p the centre c plus 2. As c can be
        // as low as almost -0.5, the extra 2 keeps p positive, and d - 3 is floor(c) - 1, the
        // first tap. For c = -0.25, p is 1.75 pixels, d is 1 and the first tap is -2.
        const int64_t p = sy / 2 + 6144 + int64_t{y} * sy;
        const int64_t d = p >> 12, a = p & 4095;
        // Distances from the sample point to the four taps, in tap order. They always describe the
        // unclamped positions, so a repeated edge row keeps the weight of the place it fills.
        const int64_t vd[4] = {a + 4096, a, 4096 - a, 8192 - a};
        int ys[4];
        for (int j = 0; j < 4; ++j) {
            ys[j] = static_cast<int>(std::clamp<int64_t>(d - 3 + j, 0, H - 1));
        }
        for (int i = 0; i < w; ++i) {
            const int64_t q = ((2 * int64_t{i} + 1) * sx) / 2 + 6144;
            const int64_t f = q & 4095;
            const int64_t hd[4] = {f + 4096, f, 4096 - f, 8192 - f};
            int xs[4];
            for (int k = 0; k < 4; ++k) {
                xs[k] = static_cast<int>(std::clamp<int64_t>((q >> 12) - 3 + k, 0, W - 1));
            }
            bool ok[4][4];
            int n = 0, pj = -1, pk = -1;
            int64_t best = 0;
            for (int j = 0; j < 4; ++j) {
                for (int k = 0; k < 4; ++k) {
                    ok[j][k] = l.reference[static_cast<size_t>(ys[j])][static_cast<size_t>(xs[k])] == 0;
                    if (ok[j][k]) {
                        ++n;
                        // The first usable tap is taken without looking at best, which has no
                        // meaning until then. After that a strictly smaller product is needed, so
                        // the earliest tap in row order wins a tie. With a = 0, the products of
                        // row j = 1 are 0 in every column.
                        if (pj < 0 || m(vd[j], hd[k]) < best) {
                            pj = j, pk = k, best = m(vd[j], hd[k]);
                        }
                    }
                }
            }
            for (int c = 0; c < C; ++c) {
                int64_t total = 0;
                for (int j = 0; j < 4; ++j) {
                    int64_t row = 0;
                    for (int k = 0; k < 4; ++k) {
                        // Plain cubic applies when no tap or all 16 are usable. In the remaining
                        // cases at least one was usable, so pj and pk are valid indices where they
                        // are used.
                        const bool own = n == 0 || n == 16 || ok[j][k];
                        const int sy2 = own ? ys[j] : ys[pj], sx2 = own ? xs[k] : xs[pk];
                        // Weights still come from the tap's own distances even when the pixel is
                        // borrowed. The row sum is not shifted here; the one shift happens when
                        // the column weight is applied, and moving it would change the last bit of
                        // some results.
                        row += kernel(hd[k]) *
                               l.image[static_cast<size_t>(sy2)][static_cast<size_t>(sx2 * C + c)];
                    }
                    total += m(kernel(vd[j]), row);
                }
                // Negative outer weights can push the sum below 0 or above 255 next to an edge, so
                // the clamp is needed before the cast.
                out[static_cast<size_t>(y)][static_cast<size_t>(i * C + c)] =
                    static_cast<uint8_t>(std::clamp<int64_t>((total + 2048) >> 12, 0, 255));
            }
        }
    }
    return out;
}

// A fixed seed gives the same layer on every run. Image and reference draw from one generator in
// turn, so changing the order of the two calls changes the data.
Layer random_layer(int width, int height, int samples, unsigned seed) {
    std::mt19937 rng(seed);
    Layer l{width, height, samples, {}, {}};
    l.image =
        geomtest::make_lines(width * samples, height, [&](int, int) { return static_cast<uint8_t>(rng()); });
    // Half of the reference values are 255 on average. The value 128 matches neither 255 nor 0, so
    // it shows that a middle value counts as unusable.
    const uint8_t refs[] = {0, 255, 255, 128};
    l.reference = geomtest::make_lines(width, height, [&](int, int) { return refs[rng() % 4]; });
    return l;
}

} // namespace

TEST(RstScaleMaskRefLI, MatchesTheDirectReferenceOnEveryChannelCount) {
    struct Case {
        int W, H, C, w, h;
    };
    const Case cases[] = {
        {4, 3, 1, 9, 7},   // enlargement
        {5, 5, 3, 2, 3},   // reduction: rows skipped on both inputs
        {3, 1, 4, 6, 4},   // a single source row
        {6, 4, 1, 6, 9},   // height only
        {7, 7, 3, 3, 2},   // strong reduction
        {2, 9, 4, 11, 20}, // narrow and tall
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << "x" << c.C << " -> " << c.w << "x" << c.h);
        const Layer l = random_layer(c.W, c.H, c.C, static_cast<unsigned>(c.W * 100 + c.h));
        RstRoot* node = scale(l, c.w, c.h);
        ASSERT_NE(node, nullptr);
        // The header is read from the scaler before any row, so the target size and channel count
        // must be known as soon as the node exists.
        RstHeader header(dynamic_cast<RstRead*>(node));
        EXPECT_EQ(header.width, c.w);
        EXPECT_EQ(header.height, c.h);
        EXPECT_EQ(header.samples_per_pixel, c.C);
        EXPECT_EQ(geomtest::drain(node), reference_scale(l, c.w, c.h));
    }
}

// A layer whose usable pixels hold 200 over filler 0: any output with a usable neighbour is 200 (up to
// the rounding of the weights), never a blend with the filler.
TEST(RstScaleMaskRefLI, FillerNeverBleedsIntoUsablePixels) {
    Layer l{6, 6, 1, {}, {}};
    // The usable pixels form the upper left triangle, 21 of 36, so its slanted border crosses many
    // output pixels.
    l.reference =
        geomtest::make_lines(6, 6, [](int x, int y) { return static_cast<uint8_t>(x + y < 6 ? 255 : 0); });
    l.image =
        geomtest::make_lines(6, 6, [&](int x, int y) { return static_cast<uint8_t>(x + y < 6 ? 200 : 0); });
    const Lines out = geomtest::drain(scale(l, 17, 13));
    ASSERT_EQ(out.size(), 13u);
    int usable = 0;
    for (const auto& row : out) {
        for (uint8_t v : row) {
            // A blend with the filler would give a value between 0 and 199. The step down from 200
            // allows for weights that are cut to slightly less than 4096.
            EXPECT_TRUE(v == 0 || v >= 199) << int{v};
            usable += v != 0;
        }
    }
    // More than 73 of the 221 outputs must be usable; otherwise an image of zeros would pass the
    // loop above.
    EXPECT_GT(usable, 17 * 13 / 3);
}

TEST(RstScaleMaskRefLI, ResetRepeatsTheImageAndAShortInputEndsIt) {
    const Layer l = random_layer(5, 4, 3, 7);
    RstRoot* node = scale(l, 8, 9);
    auto* reader = dynamic_cast<RstRead*>(node);
    const Lines first = rsttest::read_all(reader);
    reader->reset();
    EXPECT_EQ(rsttest::read_all(reader), first);
    node->release();

    // The header promises 4 rows; only 2 come.
    Lines shortImage(l.image.begin(), l.image.begin() + 2);
    // The image delivers 2 of the 4 rows its header promises while the reference is complete.
    RstRoot* shortNode =
        RstScaleMaskRefLI::create(source(5, 4, 3, shortImage), source(5, 4, 1, l.reference), 5, 8);
    const Lines got = geomtest::drain(shortNode);
    EXPECT_LT(got.size(), 8u);
    // The expected rows come from the whole layer, so the rows delivered before the end must not
    // depend on the ones that are absent.
    const Lines want = reference_scale(l, 5, 8);
    for (size_t y = 0; y < got.size(); ++y) {
        EXPECT_EQ(got[y], want[y]) << "rows before the end are whole";
    }
}

TEST(RstScaleMaskRefLI, SameSizeAnswersTheImage) {
    const Layer l = random_layer(3, 3, 1, 3);
    RstRead* image = source(3, 3, 1, l.image);
    EXPECT_EQ(RstScaleMaskRefLI::create(image, source(3, 3, 1, l.reference), 3, 3), image);
    image->release();
}

TEST(RstScaleMaskRefLI, RefusesBadInputs) {
    // Sixteen bytes cover a row of 4 pixels with 4 samples.
    const Lines row4 = {std::vector<uint8_t>(16)};
    struct Case {
        const char* why;
        RstHeader image, reference;
        int w, h;
        int status;
        const char* text;
    };
    auto hd = [](int w, int h, int bits, int samples) { return rsttest::make_header(w, h, bits, samples); };
    // A mismatch in size is reported by the factory for the sample count, three or four samples
    // here, while zero sizes and unsupported formats are reported by the general one.
    const Case cases[] = {
        {"zero width", hd(4, 1, 8, 1), hd(4, 1, 8, 1), 0, 2, -2, "RstScaleMaskRefLI::create()"},
        {"zero height", hd(4, 1, 8, 1), hd(4, 1, 8, 1), 2, 0, -2, "RstScaleMaskRefLI::create()"},
        {"16-bit image", hd(4, 1, 16, 1), hd(4, 1, 8, 1), 8, 2, -3, "RstScaleMaskRefLI::create()"},
        {"two samples", hd(4, 1, 8, 2), hd(4, 1, 8, 1), 8, 2, -3, "RstScaleMaskRefLI::create()"},
        {"1-bit image", hd(4, 1, 1, 1), hd(4, 1, 8, 1), 8, 2, -3, "RstScaleMaskRefLI::create()"},
        {"three-sample reference", hd(4, 1, 8, 1), hd(4, 1, 8, 3), 8, 2, -3, "RstScaleMaskRefLI::create()"},
        {"narrower reference", hd(4, 1, 8, 3), hd(3, 1, 8, 1), 8, 2, -3, "RstScaleMaskRefLI24::create()"},
        {"shorter reference", hd(4, 2, 8, 4), hd(4, 1, 8, 1), 8, 2, -3, "RstScaleMaskRefLI32::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rsttest::ReportRecorder recorder;
        RstRead* image = new rsttest::FakeLineSource(c.image, row4);
        RstRead* reference = new rsttest::FakeLineSource(c.reference, row4);
        EXPECT_EQ(RstScaleMaskRefLI::create(image, reference, c.w, c.h), nullptr);
        // After a refusal both inputs still belong to the caller, so each is released here.
        image->release();
        reference->release();
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, c.text);
    }
    rsttest::ReportRecorder recorder;
    RstRead* reference = source(4, 1, 1, row4);
    EXPECT_EQ(RstScaleMaskRefLI::create(nullptr, reference, 2, 2), nullptr);
    reference->release();
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, -2);
}

TEST(RstScaleMaskRefCC, MatchesTheDirectReferenceOnEveryChannelCount) {
    struct Case {
        int W, H, C, w, h;
    };
    const Case cases[] = {
        {4, 3, 1, 9, 7}, {5, 5, 3, 2, 3}, {3, 1, 4, 6, 4},
        {6, 4, 1, 6, 9}, {9, 9, 3, 3, 2}, {2, 9, 4, 11, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << "x" << c.C << " -> " << c.w << "x" << c.h);
        Layer l = random_layer(c.W, c.H, c.C, static_cast<unsigned>(c.W * 31 + c.h));
        for (auto& row : l.reference) {
            for (auto& v : row) {
                // The value 128 joins 0, which makes about half the pixels usable for the cubic
                // scaler instead of a quarter.
                v = v == 0 ? 0 : (v == 128 ? 0 : 255); // half usable (0), half not
            }
        }
        RstRoot* node = RstScaleMaskRefCC::create(source(l.width, l.height, l.samples, l.image),
                                                  source(l.width, l.height, 1, l.reference), c.w, c.h);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(geomtest::drain(node), reference_cubic(l, c.w, c.h));
    }
}

TEST(RstScaleMaskRefCC, DistanceTablePlacesTapsAroundTheSamplePoint) {
    // 3 -> 6: pixel 0 samples source -0.25, taps -2 .. 1 (padded 0 .. 3) at 1.75, 0.75, 0.25, 1.25;
    // pixel 1 samples 0.25, taps -1 .. 2 (padded 1 .. 4) at 1.25, 0.25, 0.75, 1.75.
    const std::vector<int32_t> t = RstScaleMaskRefCC::make_distance_table(3, 6);
    // Six outputs with five values each: the padded index of the first tap times 4096, then the
    // four distances. Output 1 starts at padded index 1, hence 4096, and its first distance is
    // 1.25 * 4096 = 5120.
    ASSERT_EQ(t.size(), 30u);
    EXPECT_EQ(std::vector<int32_t>(t.begin(), t.begin() + 10),
              (std::vector<int32_t>{0, 7168, 3072, 1024, 5120, 4096, 5120, 1024, 3072, 7168}));
}

namespace {

/// A 1-bit mask of width x height, set where set(x, y).
RstRead* bit_mask(int width, int height, const std::function<bool(int, int)>& set) {
    // Rows are rounded up to whole bytes, so a width of 10 takes 2 bytes.
    Lines lines(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (set(x, y)) {
                // The leftmost pixel is the top bit of its byte: x = 9 sets 0x40 in byte 1.
                lines[static_cast<size_t>(y)][static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return new rsttest::FakeLineSource(rsttest::make_header(width, height, 1, 1), lines);
}

} // namespace

TEST(RstScaleMaskRef, BringsTheLayerToTheMaskSize) {
    // A uniform mask makes every layer pixel usable: plain bilinear (mode 0, mask set) and plain cubic
    // (mode 1, mask clear).
    Layer l = random_layer(5, 4, 3, 11);
    // The random reference is replaced by the uniform one that the mask stands for, so the model
    // treats the same pixels as usable as the scaler does.
    for (auto& row : l.reference) {
        std::fill(row.begin(), row.end(), uint8_t{255});
    }
    EXPECT_EQ(geomtest::drain(RstScaleMaskRef::create(source(5, 4, 3, l.image),
                                                      bit_mask(10, 8, [](int, int) { return true; }), 0)),
              reference_scale(l, 10, 8));
    for (auto& row : l.reference) {
        std::fill(row.begin(), row.end(), uint8_t{0});
    }
    EXPECT_EQ(geomtest::drain(RstScaleMaskRef::create(source(5, 4, 3, l.image),
                                                      bit_mask(10, 8, [](int, int) { return false; }), 1)),
              reference_cubic(l, 10, 8));
}

TEST(RstScaleMaskRef, LayerFillerStaysOutOfTheShownArea) {
    // Mode 0 shows the layer where the mask is set; mode 1 where it is clear. The layer holds 200 where
    // it is shown and filler 0 elsewhere; the output where it is shown must not blend in the filler.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // Mode 0 shows columns 0 to 7 and mode 1 columns 8 to 11. The layer is half as wide as the
        // mask, so its column x is tested at 2 * x: columns 0 to 3 hold 200 in mode 0, columns 4
        // and 5 in mode 1.
        auto shown = [mode](int x, int) { return (x < 8) == (mode == 0); }; // mask-size columns
        Lines layer = geomtest::make_lines(
            6, 5, [&](int x, int y) { return static_cast<uint8_t>(shown(2 * x, y) ? 200 : 0); });
        const Lines out = geomtest::drain(RstScaleMaskRef::create(
            source(6, 5, 1, layer), bit_mask(12, 10, [](int x, int) { return x < 8; }), mode));
        ASSERT_EQ(out.size(), 10u);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 12; ++x) {
                if (shown(x, y)) {
                    const int v = out[static_cast<size_t>(y)][static_cast<size_t>(x)];
                    // The margin runs both ways because cubic weights have negative parts, and
                    // cutting them can move a flat 200 up as well as down.
                    EXPECT_TRUE(v >= 198 && v <= 202) << x << "," << y << " = " << v;
                }
            }
        }
    }
}

TEST(RstScaleMaskRef, RefusesBadInputs) {
    struct Case {
        const char* why;
        RstHeader layer, mask;
        int mode;
        int status;
    };
    auto hd = [](int w, int h, int bits, int samples) { return rsttest::make_header(w, h, bits, samples); };
    // One bit and one sample would make this mask acceptable, so the coding alone is the reason
    // for its refusal.
    RstHeader coded = hd(8, 8, 1, 1);
    coded.coding = RstHeader::CODING_RLE_BILEVEL;
    const Case cases[] = {
        {"mode 2", hd(4, 4, 8, 3), hd(8, 8, 1, 1), 2, -2},
        {"mask narrower than the layer", hd(4, 4, 8, 3), hd(3, 8, 1, 1), 0, -3},
        {"mask lower than the layer", hd(4, 4, 8, 3), hd(8, 3, 1, 1), 1, -3},
        {"16-bit layer", hd(4, 4, 16, 1), hd(8, 8, 1, 1), 0, -3},
        {"two-sample layer", hd(4, 4, 8, 2), hd(8, 8, 1, 1), 0, -3},
        {"4-bit mask", hd(4, 4, 8, 1), hd(8, 8, 4, 1), 0, -3},
        {"run-length mask", hd(4, 4, 8, 1), coded, 0, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rsttest::ReportRecorder recorder;
        // The sources have no rows at all, so the refusal has to rest on the headers and the mode.
        RstRead* layer = new rsttest::FakeLineSource(c.layer, {});
        RstRead* mask = new rsttest::FakeLineSource(c.mask, {});
        EXPECT_EQ(RstScaleMaskRef::create(layer, mask, c.mode), nullptr);
        layer->release();
        mask->release();
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, "RstScaleMaskRef::create()");
    }
}
