/*
 * Checks free rotation of pages by RstRotate and the affine transforms it links: nearest neighbour
 * (RstAffineNN) and the interpolating fronts RstAffineLI, RstAffine2D and RstAffineCC. Quarter
 * turns tie the two worlds together: a quarter-turn matrix must give the same bytes as
 * RstRotate90, which serves as the reference. Other angles have no exact expected page, so the
 * tests measure properties instead: the slope of a line, the covered area, the corner colour, the
 * row count and length. Refusals are checked by status and by text, which tells which stage of the
 * chain refused.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstAffine2D.h"
#include "compactpdf/rst/geometry/RstAffineCC.h"
#include "compactpdf/rst/geometry/RstAffineLI.h"
#include "compactpdf/rst/geometry/RstAffineNN.h"
#include "compactpdf/rst/geometry/RstRotate.h"
#include "compactpdf/rst/geometry/RstRotate90.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

// Takes bytes per line, not pixels, so callers multiply by the samples or round bits up. The same
// arguments give the same page again, so two sources can be filled alike.
Lines random_page(int lineBytes, int height, unsigned seed) {
    std::mt19937 random(seed);
    return geomtest::make_lines(lineBytes, height, [&](int, int) { return static_cast<uint8_t>(random()); });
}

TEST(RstAffine, QuarterTurnMatrixGivesTheQuarterTurnPixelForPixel) {
    // The matrix entries are fixed-point numbers in which 4096 stands for 1, as the identity
    // {4096, 0, 0, 4096} in the next test shows. This one exchanges the axes, so a 7 x 5 page
    // comes out as 5 x 7.
    const int32_t quarter[4] = {0, -4096, 4096, 0};
    // Four different values, one per sample. An output pixel wrongly treated as uncovered would
    // show them instead of page data.
    const uint8_t background[4] = {1, 2, 3, 4};
    for (const int samples : {1, 3, 4, 2}) {
        SCOPED_TRACE(samples);
        const Lines page = random_page(7 * samples, 5, 3);
        const RstHeader h = make_header(7, 5, 8, samples);
        RstRoot* affine = RstAffineNN::create(new FakeLineSource(h, page), quarter, background);
        ASSERT_NE(affine, nullptr);
        EXPECT_EQ(RstHeader(affine).width, 5);
        EXPECT_EQ(RstHeader(affine).height, 7);
        const Lines turned = drain(affine);
        // Row r, pixel k must come from source column r, row 4 - k. Pixels are two bytes wide,
        // hence the factors of 2, and the first sample of each pixel is compared.
        if (samples == 2) {
            // No quarter-turn rotator for two samples: check against the definition.
            ASSERT_EQ(turned.size(), 7u);
            for (int r = 0; r < 7; ++r) {
                for (int k = 0; k < 5; ++k) {
                    EXPECT_EQ(turned[size_t(r)][size_t(2 * k)], page[size_t(4 - k)][size_t(2 * r)]);
                }
            }
        } else {
            EXPECT_EQ(turned, drain(RstRotate90::create(new FakeLineSource(h, page), 90, false)))
                << "every row is fully covered and takes source column r from the bottom up";
        }
    }
    // The same for 1-bit pages, whose bits beyond the width stay 0.
    const Lines bits = random_page(2, 5, 9);
    // 11 pixels fill two bytes with five bits over, and the random source bytes set those bits at
    // random as well.
    const RstHeader hb = make_header(11, 5, 1, 1);
    EXPECT_EQ(drain(RstAffineNN::create(new FakeLineSource(hb, bits), quarter, background)),
              drain(RstRotate90::create(new FakeLineSource(hb, bits), 90, false)));
}

TEST(RstAffine, FormsByLayoutAndRefusals) {
    // About 11.3 degrees, since 800 / 4000 is 0.2. The rows have length 4079, just under 4096, so
    // the scale stays close to 1.
    const int32_t turn[4] = {4000, -800, 800, 4000};
    const uint8_t background[4] = {0, 0, 0, 0};
    RstRoot* four = RstAffineNN::create(new FakeLineSource(make_header(4, 4, 8, 4), random_page(16, 4, 1)),
                                        turn, background);
    EXPECT_NE(dynamic_cast<RstAffineNN32*>(four), nullptr);
    four->release();
    RstRoot* two = RstAffineNN::create(new FakeLineSource(make_header(4, 4, 8, 2), random_page(8, 4, 1)),
                                       turn, background);
    EXPECT_NE(dynamic_cast<RstAffineNNAny*>(two), nullptr);
    two->release();

    const int32_t identity[4] = {4096, 0, 0, 4096};
    auto* same = new FakeLineSource(make_header(4, 4, 8, 1), random_page(4, 4, 1));
    // For the identity the front answers the source itself and adds no node, so the one source
    // serves both calls and is released once.
    EXPECT_EQ(RstAffineNN::create(same, identity, background), same);
    EXPECT_EQ(RstAffineLI::create(same, identity, background), same);
    same->release();

    // Colour-mapped pixels are indices into a table. A value between two indices is not a colour
    // between their colours, so the interpolating front must refuse this header, while nearest
    // neighbour may copy the indices.
    RstHeader mapped = make_header(4, 4, 8, 1);
    mapped.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 256));
    const int32_t singular[4] = {0, 0, 0, 0};
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // A zero matrix has no inverse to lead from output pixels back to the page. The background may
    // not be null here, unlike in RstRotate::create, which then uses 0xFF.
    const Case cases[] = {
        {[&](RstRoot* s) { return RstAffineNN::create(s, singular, background); }, make_header(4, 4, 8, 1),
         INVALID_PARAM, "RstAffineNN::create()"},
        {[&](RstRoot* s) { return RstAffineNN::create(s, turn, nullptr); }, make_header(4, 4, 8, 1),
         INVALID_PARAM, "RstAffineNN::create()"},
        {[&](RstRoot* s) { return RstAffineLI::create(s, turn, background); }, make_header(4, 4, 1, 1),
         INVALID_DATA, "RstAffineLI::create()"},
        {[&](RstRoot* s) { return RstAffineLI::create(s, turn, background); }, mapped, INVALID_DATA,
         "RstAffineLI::create()"},
        {[&](RstRoot* s) { return RstAffineNN::create(s, turn, background); }, make_header(4, 4, 16, 1),
         INVALID_DATA, "RstAffineNN::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0, 0, 0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
    // The nearest-neighbour front takes colour-mapped pages (indices are copied).
    RstRoot* indices =
        RstAffineNN::create(new FakeLineSource(mapped, random_page(4, 4, 2)), turn, background);
    ASSERT_NE(indices, nullptr);
    // The output must keep the colour map, or the copied indices would lose their meaning.
    EXPECT_TRUE(static_cast<bool>(RstHeader(indices).colormap));
    indices->release();
}

TEST(RstAffine, ShortSourceFailsEveryForm) {
    // A page shorter than its header is an error for every form: no form may turn stale or empty lines
    // into a page.
    const int32_t turn[4] = {4000, -800, 800, 4000};
    const uint8_t background[1] = {0};
    // Short in two ways: the second line has 2 of its 4 bytes, and the third announced line is
    // absent.
    const Lines shortPage = {{1, 2, 3, 4}, {1, 2}};
    struct Case {
        const char* text;
        std::function<RstRoot*(RstRoot*)> create;
    };
    const Case cases[] = {
        {"RstAffineNN::initiate()", [&](RstRoot* s) { return RstAffineNN::create(s, turn, background); }},
        {"RstAffineLI::initiate()", [&](RstRoot* s) { return RstAffineLI::create(s, turn, background); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(make_header(4, 3, 8, 1), shortPage, 4));
        EXPECT_EQ(r.status, INVALID_DATA);
        EXPECT_EQ(r.text, c.text);
    }
}

/// Centre row of the dark pixels in column x of a grey page (ink 0 on 255), or -1 when the column has none.
double ink_row(const Lines& page, size_t x) {
    double sum = 0;
    double weight = 0;
    for (size_t y = 0; y < page.size(); ++y) {
        // Darkness serves as the weight. Pixels with ink of 128 or less are left out, so the pale
        // edges of a line do not count. Example: values 0 in row 30 and 55 in row 31 weigh 255 and
        // 200, which gives (7650 + 6200) / 455, about 30.4.
        const double ink = 255.0 - page[y][x];
        if (ink > 128) {
            sum += ink * static_cast<double>(y);
            weight += ink;
        }
    }
    return weight > 0 ? sum / weight : -1;
}

TEST(RstRotate, PositiveAnglesTurnClockwiseOnDisplay) {
    // A white page with one horizontal dark line: turned by +4 degrees the line falls to the right by
    // tan(4) per column, for both methods.
    const int W = 200;
    const int H = 60;
    const Lines page = geomtest::make_lines(W, H, [](int, int y) { return uint8_t(y == 30 ? 0 : 255); });
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method);
        RstRoot* node =
            RstRotate::create(new FakeLineSource(make_header(W, H, 8, 1), page), 4.0, nullptr, method);
        ASSERT_NE(node, nullptr);
        const RstHeader h(node);
        // The output is the box around the turned page: 199.5 + 4.2, about 203.7 wide, and 59.8 +
        // 14.0, about 73.8 high. The tolerance of 2 leaves room for rounding.
        EXPECT_NEAR(h.width, W * std::cos(4 * M_PI / 180) + H * std::sin(4 * M_PI / 180), 2);
        EXPECT_NEAR(h.height, H * std::cos(4 * M_PI / 180) + W * std::sin(4 * M_PI / 180), 2);
        const Lines out = drain(node);
        // Columns at one and three quarters of the width stay clear of the uncovered corners. They
        // lie about 102 apart, so the line should fall by about 7 rows between them. Rows count
        // downwards, so a positive slope is a clockwise turn.
        const size_t left = static_cast<size_t>(h.width) / 4;
        const size_t right = static_cast<size_t>(h.width) * 3 / 4;
        const double yLeft = ink_row(out, left);
        const double yRight = ink_row(out, right);
        ASSERT_GE(yLeft, 0);
        ASSERT_GE(yRight, 0);
        EXPECT_NEAR((yRight - yLeft) / static_cast<double>(right - left), std::tan(4 * M_PI / 180), 0.01);
        // The uncovered corners take the default background 0xFF; the first and last rows are not empty.
        EXPECT_EQ(out.front().back(), 255);
        EXPECT_EQ(out.back().front(), 255);
    }
}

TEST(RstRotate, InterpolatingRotationsKeepTonesInsideTheCoveredArea) {
    // A flat grey page turned by 7 degrees with a black background: covered pixels stay the page's grey,
    // corners are black, whatever the interpolation.
    for (const int method : {1, 2, 3}) {
        SCOPED_TRACE(method);
        const Lines page = geomtest::make_lines(3 * 40, 30, [](int, int) { return uint8_t(100); });
        const uint8_t black[3] = {0, 0, 0};
        const Lines out =
            drain(RstRotate::create(new FakeLineSource(make_header(40, 30, 8, 3), page), 7.0, black, method));
        ASSERT_FALSE(out.empty());
        size_t grey = 0;
        for (const auto& line : out) {
            for (const uint8_t v : line) {
                // Just two values may occur. Any other would mean that kernel weights do not add
                // up to one, or that page pixels were blended with the background along the
                // border.
                ASSERT_TRUE(v == 100 || v == 0) << int(v);
                grey += v == 100;
            }
        }
        // Three samples count for each pixel, hence the division. A rotation keeps the area, so
        // about 1200 pixels are expected; the 8 percent, or 96 pixels, allow for the ragged
        // border.
        EXPECT_NEAR(static_cast<double>(grey) / 3, 40.0 * 30.0, 40.0 * 30.0 * 0.08)
            << "about the page's area";
        EXPECT_EQ(out[0][0], 0);
    }
}

TEST(RstAffine, InterpolatingFormsReproducePixelsThatFallOnSourcePixels) {
    // The quarter-turn matrix lands every output pixel exactly on a source pixel: every interpolation
    // must then give the quarter turn itself.
    const int32_t quarter[4] = {0, -4096, 4096, 0};
    const uint8_t background[3] = {0, 0, 0};
    using Create = RstRoot* (*)(RstRoot*, const int32_t*, const uint8_t*);
    // The order matters: the step-edge part below picks entries 1 and 2, the kernels that
    // overshoot.
    const Create fronts[] = {RstAffineLI::create, RstAffine2D::create, RstAffineCC::create};
    for (const int samples : {1, 3}) {
        const Lines page = random_page(9 * samples, 6, 21);
        const RstHeader h = make_header(9, 6, 8, samples);
        const Lines expected = drain(RstRotate90::create(new FakeLineSource(h, page), 90, false));
        for (const Create create : fronts) {
            SCOPED_TRACE(samples);
            EXPECT_EQ(drain(create(new FakeLineSource(h, page), quarter, background)), expected);
        }
    }
    // A step edge turned by a small angle: the quadratic and cubic kernels overshoot next to the edge and
    // are clamped, so both extremes still appear and nothing wraps around.
    const Lines edge = geomtest::make_lines(20, 20, [](int x, int) { return uint8_t(x < 10 ? 0 : 255); });
    for (const Create create : {fronts[1], fronts[2]}) {
        const int32_t turn[4] = {4091, -214, 214, 4091}; // about 3 degrees
        const Lines out =
            drain(create(new FakeLineSource(make_header(20, 20, 8, 1), edge), turn, background));
        ASSERT_FALSE(out.empty());
        const auto& row = out[out.size() / 2];
        int darkRun = 0;
        // Three pixels at each end are left out to keep the background, which is as dark as the
        // page's left half, away from the count. A value that wrapped, such as -10 turned into
        // 246, would put a bright pixel in the dark part and add a second rise.
        for (size_t x = 3; x + 3 < row.size(); ++x) {
            if (row[x] > 128 && row[x - 1] < 128) {
                ++darkRun;
            }
        }
        EXPECT_EQ(darkRun, 1) << "one clean transition from dark to bright in the middle row";
    }
}

TEST(RstAffine, InterpolatingFrontsRefuseBilevelPagesAndPassTheIdentity) {
    const int32_t turn[4] = {4000, -800, 800, 4000};
    const int32_t identity[4] = {4096, 0, 0, 4096};
    const uint8_t background[1] = {0};
    auto* same = new FakeLineSource(make_header(4, 4, 8, 1), random_page(4, 4, 1));
    EXPECT_EQ(RstAffine2D::create(same, identity, background), same);
    EXPECT_EQ(RstAffineCC::create(same, identity, background), same);
    same->release();
    const auto quadratic = refusal_of([&](RstRoot* s) { return RstAffine2D::create(s, turn, background); },
                                      new FakeLineSource(make_header(4, 4, 1, 1), {{0}}));
    EXPECT_EQ(quadratic.status, INVALID_DATA);
    EXPECT_EQ(quadratic.text, "RstAffine2D::create()");
    const auto cubic = refusal_of([&](RstRoot* s) { return RstAffineCC::create(s, turn, background); },
                                  new FakeLineSource(make_header(4, 4, 1, 1), {{0}}));
    EXPECT_EQ(cubic.status, INVALID_DATA);
    EXPECT_EQ(cubic.text, "RstAffineCC::create()");
}

TEST(RstRotate, AnglesAreNormalisedAndQuarterTurnsGoToTheQuarterTurnRotation) {
    const Lines page = {{1, 2, 3}, {4, 5, 6}};
    const RstHeader h = make_header(3, 2, 8, 1);
    // Whole turns reduce to 0, so no node is added and the source itself comes back.
    for (const double angle : {0.0, 360.0, -360.0, 720.0}) {
        SCOPED_TRACE(angle);
        auto* source = new FakeLineSource(h, page);
        EXPECT_EQ(RstRotate::create(source, angle, nullptr, 1), source);
        source->release();
    }
    struct Case {
        double angle;
        int quarter;
        int method;
        const char* why;
    };
    // Quarter turns, once normalised, leave for RstRotate90 before the method is looked at. Method
    // 7 therefore passes at 180, although the same method is refused at 10 degrees in the next
    // test.
    const Case cases[] = {
        {-90, 270, 1, "-90 is 270"},
        {-270, 90, 1, "-270 is 90"},
        {450, 90, 1, "450 is 90"},
        {-180, 180, 1, "-180 is 180"},
        {180, 180, 7, "the method is not tested on quarter turns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(drain(RstRotate::create(new FakeLineSource(h, page), c.angle, nullptr, c.method)),
                  drain(RstRotate90::create(new FakeLineSource(h, page), c.quarter, false)));
    }
    // The first form gives angles from 0 up to but not including 360, the second from -180 up to
    // but not including 180. That is why 180 becomes -180, while -190 + 360 gives 170. Integer
    // arguments follow the same ranges: -450 + 720 is 270, and 270 - 360 is -90.
    EXPECT_DOUBLE_EQ(RstRotate::normalize_angle_360(-30.0), 330.0);
    EXPECT_DOUBLE_EQ(RstRotate::normalize_angle_360(725.0), 5.0);
    EXPECT_DOUBLE_EQ(RstRotate::normalize_angle_180(180.0), -180.0);
    EXPECT_DOUBLE_EQ(RstRotate::normalize_angle_180(-190.0), 170.0);
    EXPECT_EQ(RstRotate::normalize_angle_360(-450), 270);
    EXPECT_EQ(RstRotate::normalize_angle_180(270), -90);
}

TEST(RstRotate, BackgroundsAndRefusals) {
    // A black 1-bit page turned by 10 degrees with no background: the corners are set bits (0xFF), and
    // a 0 background leaves them clear.
    const Lines ink = geomtest::make_lines(3, 20, [](int, int) { return uint8_t(0xFF); });
    const Lines defaultCorners =
        drain(RstRotate::create(new FakeLineSource(make_header(24, 20, 1, 1), ink), 10.0, nullptr, 0));
    ASSERT_FALSE(defaultCorners.empty());
    // The mask 0x80 picks pixel 0, the top left corner of the output box, which the turned page
    // does not reach.
    EXPECT_EQ(defaultCorners[0][0] & 0x80, 0x80);
    const uint8_t zero[1] = {0};
    // The page is solid ink, so a clear bit here can come only from the background. This also
    // shows that pixel 0 really lies outside the page in the call above.
    const Lines clearCorners =
        drain(RstRotate::create(new FakeLineSource(make_header(24, 20, 1, 1), ink), 10.0, zero, 0));
    EXPECT_EQ(clearCorners[0][0] & 0x80, 0);

    struct Case {
        double angle;
        int method;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    // The refusals come from three stages in turn: RstRotate::create for an unknown method,
    // link_affine for a layout that no transform is linked for, and the chosen transform itself.
    // In the last row a plain 1-bit page passes the first two, and method 1 leads to RstAffineLI,
    // which does not interpolate bilevel pages.
    const Case cases[] = {
        {10, 7, make_header(4, 4, 8, 1), INVALID_PARAM, "RstRotate::create()"},
        {10, 0, make_header(4, 4, 16, 1), NOT_IMPLEMENTED, "RstRotate::link_affine()"},
        {10, 0, make_header(4, 4, 1, 3), NOT_IMPLEMENTED, "RstRotate::link_affine()"},
        {10, 0, make_header(4, 4, 1, 1, RstHeader::CODING_RLE_BILEVEL), NOT_IMPLEMENTED,
         "RstRotate::link_affine()"},
        {0.5, 1, make_header(4, 4, 1, 1), INVALID_DATA, "RstAffineLI::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r =
            refusal_of([&](RstRoot* s) { return RstRotate::create(s, c.angle, nullptr, c.method); },
                       new FakeLineSource(c.header, {{0, 0, 0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(RstRotate, ResetAndSkipRedeliverTheRows) {
    const Lines page = random_page(30, 20, 4);
    RstRoot* node = RstRotate::create(new FakeLineSource(make_header(30, 20, 8, 1), page), 3.0, nullptr, 1);
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    const Lines first = rsttest::read_all(reader);
    reader->reset();
    // The first full read reached the end, so reset must bring the reader back to row 0 for the
    // skip to pass rows 0 and 1 and the rest to begin with first[2].
    EXPECT_EQ(reader->skip(2), 2);
    const Lines rest = rsttest::read_all(reader);
    ASSERT_EQ(rest.size() + 2, first.size());
    EXPECT_EQ(rest.front(), first[2]);
    reader->reset();
    // Asking for far more rows than exist answers the number passed, here the whole page.
    EXPECT_EQ(reader->skip(1000), static_cast<int>(first.size()));
    node->release();
}

} // namespace

namespace {

TEST(RstRotate, TinyPagesTurnSafelyAtAnyAngle) {
    // Sizes down to one pixel and angles all round the circle: every method delivers its announced rows
    // of its announced length, and nothing reads outside the page (the sanitizers watch).
    std::mt19937 random(17);
    for (const int method : {0, 1, 2, 3}) {
        for (const int w : {1, 2, 5}) {
            for (const int h : {1, 3}) {
                // None of these is a multiple of 90, so each goes through the affine transforms
                // and not the quarter-turn shortcut. Together they reach all four quadrants, and
                // 0.5 and 89.9 lie just beside a quarter turn, where the turned page is almost
                // upright.
                for (const double angle : {0.5, 13.0, 45.0, 89.9, 135.0, 200.0, -30.0, 271.0}) {
                    SCOPED_TRACE(method);
                    SCOPED_TRACE(angle);
                    const Lines page =
                        geomtest::make_lines(w, h, [&](int, int) { return uint8_t(random()); });
                    RstRoot* node = RstRotate::create(new FakeLineSource(make_header(w, h, 8, 1), page),
                                                      angle, nullptr, method);
                    ASSERT_NE(node, nullptr);
                    // Copied before drain, as the node is not used afterwards. With one 8-bit
                    // sample the announced width is also the row length in bytes.
                    const RstHeader out(node);
                    const Lines rows = drain(node);
                    EXPECT_EQ(rows.size(), static_cast<size_t>(out.height));
                    for (const auto& row : rows) {
                        ASSERT_EQ(row.size(), static_cast<size_t>(out.width));
                    }
                }
            }
        }
    }
    // Bilevel pages go through method 0 alone, since method 1 refuses them. The widths fall below
    // and just above one byte.
    for (const int w : {1, 7, 9}) {
        for (const double angle : {0.5, 45.0, 100.0, -60.0}) {
            SCOPED_TRACE(w);
            SCOPED_TRACE(angle);
            const Lines page =
                geomtest::make_lines((w + 7) / 8, 3, [&](int, int) { return uint8_t(random()); });
            RstRoot* node =
                RstRotate::create(new FakeLineSource(make_header(w, 3, 1, 1), page), angle, nullptr, 0);
            ASSERT_NE(node, nullptr);
            const RstHeader out(node);
            const Lines rows = drain(node);
            EXPECT_EQ(rows.size(), static_cast<size_t>(out.height));
            for (const auto& row : rows) {
                // Rows are whole bytes, so an output width of 9 needs 2.
                ASSERT_EQ(row.size(), static_cast<size_t>((out.width + 7) / 8));
            }
        }
    }
}

} // namespace
