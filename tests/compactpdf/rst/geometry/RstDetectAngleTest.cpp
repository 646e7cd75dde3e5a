#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstDetectAngle.h"
#include "compactpdf/rst/geometry/RstGetPixelCoordinate.h"
#include "compactpdf/rst/geometry/RstHoughTransform.h"
#include "compactpdf/rst/geometry/RstRotate.h"
#include "compactpdf/rst/geometry/RstScaleOR.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"
#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

TEST(RstGetPixelCoordinate, CollectsMarkedPixelsAndResetsTheSource) {
    // 1-bit: set bits only, padding bits beyond the width ignored.
    auto* bits = new FakeLineSource(make_header(10, 2, 1, 1), {{0x81, 0x7F}, {0x00, 0x40}});
    RstPixelPointList points = {{9, 9}};
    RstRoot* same = RstGetPixelCoordinate::create(bits, &points, 1);
    EXPECT_EQ(same, bits);
    ASSERT_EQ(points.size(), 4u);
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {7, 0}, {9, 0}, {9, 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(points[i].x, expected[i].first);
        EXPECT_EQ(points[i].y, expected[i].second);
    }
    EXPECT_EQ(bits->position(), 0u) << "the source is back at its first line";
    bits->release();

    // 8-bit: samples equal to the value.
    auto* bytes = new FakeLineSource(make_header(3, 2, 8, 1), {{255, 254, 255}, {0, 255, 1}});
    RstGetPixelCoordinate::create(bytes, &points, 255);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].x, 1);
    EXPECT_EQ(points[2].y, 1);
    bytes->release();

    struct Case {
        RstHeader header;
        int32_t status;
        const char* why;
    };
    const Case cases[] = {
        {make_header(70000, 1, 1, 1), INVALID_DATA, "wider than 65535"},
        {make_header(4, 1, 8, 3), INVALID_DATA, "three samples"},
        {make_header(4, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL), INVALID_DATA, "run-length lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = refusal_of([&](RstRoot* s) { return RstGetPixelCoordinate::create(s, &points, 1); },
                                  new FakeLineSource(c.header, {{0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, "RstGetPixelCoordinate::create");
    }
}

TEST(RstDetectAngle, SpaceCounts) {
    struct Case {
        double half;
        double step;
        int angles;
    };
    for (const Case& c : {Case{5, 1.0, 11}, Case{1.0, 0.2, 11}, Case{0.2, 0.1, 5}}) {
        SCOPED_TRACE(c.half);
        EXPECT_EQ(RstDetectAngle::HoughSpaceParams(c.half, c.step, 0, 3, 4).angles, c.angles);
    }
    EXPECT_EQ(RstDetectAngle::HoughSpaceParams(5, 1, 0, 3, 4).bins, 12) << "2 x trunc(5) + 2";
    rsttest::ReportRecorder recorder;
    RstDetectAngle::HoughSpaceParams bad(0, 1, 0, 3, 4);
    EXPECT_EQ(bad.angles, 0);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, INVALID_PARAM);
    EXPECT_EQ(recorder.all()[0].text, "RstDetectAngle::HoughSpaceParams::HoughSpaceParams()");
}

/// Points of text-like strokes over a width x height picture whose lines fall to the right by angle degrees:
/// a base stroke per line broken into words, with letter stems standing perpendicular on it; scaled down by
/// factor (the reduced pictures of the coarse passes).
RstPixelPointList strokes(double angle, int width, int height, int factor) {
    RstPixelPointList points;
    const double a = angle * M_PI / 180;
    std::vector<std::vector<bool>> marked(static_cast<size_t>(height / factor + 1),
                                          std::vector<bool>(static_cast<size_t>(width / factor + 1)));
    auto mark = [&](double x, double y) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        marked[static_cast<size_t>(static_cast<int>(y) / factor)]
              [static_cast<size_t>(static_cast<int>(x) / factor)] = true;
    };
    for (int line = 40; line < height - 40; line += 24) {
        for (int t = 0; t < width; ++t) {
            if ((t / 15) % 5 == 4) {
                continue; // gaps between words
            }
            // Along the line direction from its start at the left edge.
            const double x = t * std::cos(a);
            const double y = line + t * std::sin(a);
            mark(x, y);
            if (t % 5 == 0) {
                for (int up = 1; up < 10; ++up) {
                    mark(x + up * std::sin(a), y - up * std::cos(a));
                }
            }
        }
    }
    for (size_t y = 0; y < marked.size(); ++y) {
        for (size_t x = 0; x < marked[y].size(); ++x) {
            if (marked[y][x]) {
                points.push_back(RstPixelPoint{static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
            }
        }
    }
    return points;
}

TEST(RstDetectAngle, ThreePassesFindTheStrokeAngleWithinTheFineStep) {
    const RstHoughStepAngleParams steps(1.0, 0.2, 0.1);
    struct Case {
        double angle;
        uint32_t range;
        bool confident;
        const char* why;
    };
    const Case cases[] = {
        {2.0, 5, true, "lines falling to the right measure positive"},
        {-1.5, 5, true, "lines rising to the right measure negative"},
        {0.3, 5, true, "a small skew between coarse steps"},
        {-3.7, 5, true, "a skew off the middle grid"},
        {4.0, 3, false, "beyond the searched range the angle is kept but the confidence is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int W = 800;
        const int H = 600;
        const RstPixelPointList p1 = strokes(c.angle, W, H, 4);
        const RstPixelPointList p2 = strokes(c.angle, W, H, 2);
        const RstPixelPointList p3 = strokes(c.angle, W, H, 1);
        uint32_t confidence = 99;
        const double found = RstDetectAngle::search({&p1, W / 4, H / 4}, {&p2, W / 2, H / 2}, {&p3, W, H},
                                                    c.range, steps, &confidence);
        EXPECT_NEAR(found, c.angle, 0.1 + 1e-9);
        if (c.confident) {
            // The perpendicular curve of these synthetic strokes peaks with the summed one.
            EXPECT_GE(confidence, 3u);
        } else {
            EXPECT_EQ(confidence, 0u);
        }
    }
}

TEST(RstDetectAngle, EmptyPictureAnswersZeroWithNoConfidence) {
    // Nothing voted means nothing measured: a blank page must never look like a confidently straight one.
    const RstPixelPointList none;
    const RstHoughStepAngleParams steps(1.0, 0.2, 0.1);
    uint32_t confidence = 0;
    EXPECT_EQ(
        RstDetectAngle::search({&none, 10, 10}, {&none, 20, 20}, {&none, 40, 40}, 5, steps, &confidence),
        0.0);
    EXPECT_EQ(confidence, 0u);
}

TEST(RstDetectAngle, EnergiesOfLongLinesDoNotWrap) {
    // One horizontal line of 1000 columns, each pixel listed 66 times: at 90 degrees all 66000 votes share
    // one bin, an energy of 4.356e9 that does not fit 32 bits. It must still win over 89 and 91 degrees.
    RstPixelPointList points;
    for (int x = 0; x < 1000; ++x) {
        for (int k = 0; k < 66; ++k) {
            points.push_back(RstPixelPoint{static_cast<uint16_t>(x), 50});
        }
    }
    const RstDetectAngle::HoughSpaceParams perpendicular(5, 1.0, 90, 1000, 100);
    const RstHoughTransform transform(points, perpendicular);
    EXPECT_EQ(transform.energy(5), 66000ull * 66000ull);
    EXPECT_GT(transform.energy(5), transform.energy(4));
    uint32_t confidence = 0;
    EXPECT_DOUBLE_EQ(RstDetectAngle::detect_angle_used_hough(
                         points, RstDetectAngle::HoughSpaceParams(5, 1.0, 0, 1000, 100), &confidence),
                     90.0);
}

TEST(RstHoughStepAngleParams, StepsMustShrink) {
    rsttest::ReportRecorder recorder;
    const RstHoughStepAngleParams good(1.0, 0.2, 0.1);
    EXPECT_TRUE(recorder.all().empty());
    const RstHoughStepAngleParams bad(0.2, 0.2, 0.1);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].text, "RstHoughStepAngleParams::RstHoughStepAngleParams()");
    EXPECT_EQ(bad.coarse, 0.2) << "the record keeps the rejected values";
}

} // namespace

namespace {

/// A 1-bit page of text-like strokes: lines of words 3 pixels thick with letter stems, set bits as ink.
Lines text_page(int width, int height) {
    Lines page(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8), 0));
    auto set = [&](int x, int y) { page[size_t(y)][size_t(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
    for (int line = 60; line + 20 < height - 60; line += 30) {
        for (int x = 60; x < width - 60; ++x) {
            if ((x / 40) % 6 == 5) {
                continue; // gaps between words
            }
            for (int t = 0; t < 3; ++t) {
                set(x, line + t);
            }
            if (x % 7 < 2) {
                for (int up = 1; up < 14; ++up) {
                    set(x, line - up);
                }
            }
        }
    }
    return page;
}

TEST(RstDetectAngle, FindsTheAngleOfAPageTurnedByTheAffineRotation) {
    // The page turned clockwise by a known angle with the nearest-neighbour rotation, then measured the way
    // bilevel pages are: OR reductions by 2d and d for the coarse and middle passes, the full page last.
    const int W = 900;
    const int H = 700;
    const Lines page = text_page(W, H);
    const RstHoughStepAngleParams steps(1.0, 0.2, 0.1);
    for (const double angle : {2.5, -1.2, 0.0}) {
        SCOPED_TRACE(angle);
        const uint8_t paper[1] = {0};
        RstRoot* turned =
            RstRotate::create(new FakeLineSource(make_header(W, H, 1, 1), page), angle, paper, 0);
        ASSERT_NE(turned, nullptr);
        const RstHeader th(turned);
        const Lines rotated = geomtest::drain(turned);
        const uint32_t tw = static_cast<uint32_t>(th.width);
        const uint32_t tall = static_cast<uint32_t>(th.height);
        const uint32_t d = 2; // the smaller side is below 2377 pixels
        RstPixelPointList points[3];
        const uint32_t widths[3] = {tw / (2 * d), tw / d, tw};
        const uint32_t heights[3] = {tall / (2 * d), tall / d, tall};
        for (int pass = 0; pass < 3; ++pass) {
            RstRoot* picture = new FakeLineSource(th, rotated);
            if (pass < 2) {
                picture = RstScaleOR::create(picture, static_cast<int32_t>(widths[pass]),
                                             static_cast<int32_t>(heights[pass]));
                ASSERT_NE(picture, nullptr);
            }
            RstRoot* collected = RstGetPixelCoordinate::create(picture, &points[pass], 1);
            ASSERT_NE(collected, nullptr);
            collected->release();
            ASSERT_FALSE(points[pass].empty());
        }
        uint32_t confidence = 0;
        const double found =
            RstDetectAngle::search({&points[0], widths[0], heights[0]}, {&points[1], widths[1], heights[1]},
                                   {&points[2], widths[2], heights[2]}, 5, steps, &confidence);
        EXPECT_NEAR(found, angle, 0.1 + 1e-9);
        EXPECT_GT(confidence, 0u);
    }
}

} // namespace
