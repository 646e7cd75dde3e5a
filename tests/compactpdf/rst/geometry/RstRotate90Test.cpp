#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstRotate90.h"
#include "compactpdf/rst/geometry/RstRotate90Lines.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"
#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using geomtest::drain;
using geomtest::Lines;
using geomtest::refusal_of;
using rsttest::FakeLineSource;
using rsttest::make_header;

TEST(RstRotate90, TurnsASmallGreyImageToEachQuarter) {
    struct Case {
        int angle;
        Lines expected;
        const char* why;
    };
    const Case cases[] = {
        {90, {{4, 1}, {5, 2}, {6, 3}}, "top edge becomes the right edge"},
        {270, {{3, 6}, {2, 5}, {1, 4}}, "top edge becomes the left edge"},
        {180, {{6, 5, 4}, {3, 2, 1}}, "lines reversed in both directions"},
        {-90, {{3, 6}, {2, 5}, {1, 4}}, "-90 is 270"},
        {450, {{4, 1}, {5, 2}, {6, 3}}, "450 is 90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto* source = new FakeLineSource(make_header(3, 2, 8, 1), {{1, 2, 3}, {4, 5, 6}});
        RstRoot* node = RstRotate90::create(source, c.angle, true);
        ASSERT_NE(node, nullptr);
        const RstHeader h(node);
        EXPECT_EQ(h.width, static_cast<int>(c.expected[0].size()));
        EXPECT_EQ(h.height, static_cast<int>(c.expected.size()));
        EXPECT_TRUE(node->sources().empty()) << "the page is held; the source link is ended";
        EXPECT_EQ(drain(node), c.expected);
    }
}

/// Reference: sample s of pixel (x, y) of the turned image, taken from the source by the turn's
/// definition (clockwise: output (x, y) at 90 is source (y, H - 1 - x)).
uint8_t turned_sample(const Lines& in, int W, int H, int P, int angle, int x, int y, int s) {
    int sx = 0;
    int sy = 0;
    switch (angle) {
    case 90:
        sx = y;
        sy = H - 1 - x;
        break;
    case 180:
        sx = W - 1 - x;
        sy = H - 1 - y;
        break;
    default:
        sx = W - 1 - y;
        sy = x;
        break;
    }
    return in[size_t(sy)][size_t(sx * P + s)];
}

TEST(RstRotate90, EveryPixelLandsWhereTheTurnPutsItForEachLayout) {
    std::mt19937 random(11);
    for (const int samples : {1, 3, 4}) {
        for (const int angle : {90, 180, 270}) {
            SCOPED_TRACE(samples);
            SCOPED_TRACE(angle);
            const int W = 13;
            const int H = 6;
            const Lines in =
                geomtest::make_lines(W * samples, H, [&](int, int) { return uint8_t(random()); });
            RstRoot* node =
                RstRotate90::create(new FakeLineSource(make_header(W, H, 8, samples), in), angle, false);
            ASSERT_NE(node, nullptr);
            const Lines out = drain(node);
            const int outW = angle == 180 ? W : H;
            const int outH = angle == 180 ? H : W;
            ASSERT_EQ(out.size(), size_t(outH));
            for (int y = 0; y < outH; ++y) {
                ASSERT_EQ(out[size_t(y)].size(), size_t(outW * samples));
                for (int x = 0; x < outW; ++x) {
                    for (int s = 0; s < samples; ++s) {
                        ASSERT_EQ(out[size_t(y)][size_t(x * samples + s)],
                                  turned_sample(in, W, H, samples, angle, x, y, s))
                            << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(RstRotate90, BilevelTurnsMatchTheTurnAndClearBitsBeyondTheWidth) {
    std::mt19937 random(5);
    for (const int angle : {90, 180, 270}) {
        for (const int W : {10, 16, 3}) {
            SCOPED_TRACE(angle);
            SCOPED_TRACE(W);
            const int H = 5;
            // Random bytes: the bits beyond the width are set at random too and must not show.
            const Lines in =
                geomtest::make_lines((W + 7) / 8, H, [&](int, int) { return uint8_t(random()); });
            const Lines out =
                drain(RstRotate90::create(new FakeLineSource(make_header(W, H, 1, 1), in), angle, true));
            const int outW = angle == 180 ? W : H;
            const int outH = angle == 180 ? H : W;
            ASSERT_EQ(out.size(), size_t(outH));
            for (int y = 0; y < outH; ++y) {
                ASSERT_EQ(out[size_t(y)].size(), size_t((outW + 7) / 8));
                for (int x = 0; x < outW; ++x) {
                    int sx = 0;
                    int sy = 0;
                    if (angle == 90) {
                        sx = y;
                        sy = H - 1 - x;
                    } else if (angle == 180) {
                        sx = W - 1 - x;
                        sy = H - 1 - y;
                    } else {
                        sx = W - 1 - y;
                        sy = x;
                    }
                    ASSERT_EQ(geomtest::bit(out[size_t(y)], x), geomtest::bit(in[size_t(sy)], sx))
                        << x << "," << y;
                }
                for (int x = outW; x < (outW + 7) / 8 * 8; ++x) {
                    ASSERT_EQ(geomtest::bit(out[size_t(y)], x), 0) << "padding bit " << x;
                }
            }
        }
    }
}

TEST(RstRotate90, BilevelHalfTurnOfATenPixelLine) {
    // Pixel 9 set, plus all six padding bits: output pixel 0 is set and the padding is 0.
    auto* source = new FakeLineSource(make_header(10, 1, 1, 1), {{0x00, 0x7F}});
    EXPECT_EQ(drain(RstRotate90::create(source, 180, true)), (Lines{{0x80, 0x00}}));
}

TEST(RstRotate90, AngleZeroAnswersTheSourceAndBadRequestsAreRefused) {
    for (const int angle : {0, 360, -360}) {
        auto* source = new FakeLineSource(make_header(2, 2, 8, 1), {{1, 2}, {3, 4}});
        EXPECT_EQ(RstRotate90::create(source, angle, true), source);
        EXPECT_EQ(RstRotate90_8::create(source, angle), source);
        EXPECT_EQ(source->position(), 0u);
        source->release();
    }
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        int32_t status;
        const char* text;
    };
    const Case cases[] = {
        {[](RstRoot* s) { return RstRotate90::create(s, 45, true); }, make_header(2, 2, 8, 1), INVALID_PARAM,
         "RstRotate90::create()"},
        {[](RstRoot* s) { return RstRotate90::create(s, 90, true); }, make_header(2, 2, 8, 2),
         NOT_IMPLEMENTED, "RstRotate90::create()"},
        {[](RstRoot* s) { return RstRotate90::create(s, 90, true); }, make_header(2, 2, 1, 3),
         NOT_IMPLEMENTED, "RstRotate90::create()"},
        {[](RstRoot* s) { return RstRotate90::create(s, 90, true); }, make_header(2, 2, 16, 1),
         NOT_IMPLEMENTED, "RstRotate90::create()"},
        {[](RstRoot* s) { return RstRotate90::create(s, 90, true); },
         make_header(2, 2, 8, 1, RstHeader::CODING_JPEG), INVALID_DATA, "RstRotate90_8::create()"},
        {[](RstRoot* s) { return RstRotate90_24::create(s, 45); }, make_header(2, 2, 8, 3), INVALID_PARAM,
         "RstRotate90_24::create()"},
        {[](RstRoot* s) { return RstRotate90_24_270::create(s); }, make_header(2, 2, 8, 1), INVALID_DATA,
         "RstRotate90_24_270::create()"},
        {[](RstRoot* s) { return RstRotate90_1_270::create(s); }, make_header(2, 2, 8, 1), INVALID_DATA,
         "RstRotate90_1_270::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, {{0, 0}, {0, 0}}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.text, c.text);
    }
    const auto missing = refusal_of([](RstRoot* s) { return RstRotate90_8_90::create(s); }, nullptr);
    EXPECT_EQ(missing.status, INVALID_PARAM);
    EXPECT_EQ(missing.text, "RstRotate90_8_90::create") << "the per-angle null text has no parentheses";
}

TEST(RstRotate90, SourceEndingEarlyFailsCreation) {
    // Line rotators and block rotators alike refuse a page that ends before its height.
    struct Case {
        bool blockMode;
        const char* text;
    };
    for (const Case c :
         {Case{false, "RstRotate90::initiate()"}, Case{true, "RstRotate90Block::initiate()"}}) {
        SCOPED_TRACE(c.text);
        auto* source = new FakeLineSource(make_header(2, 3, 8, 1), {{1, 2}, {3, 4}}, 2);
        const auto r =
            refusal_of([&](RstRoot* s) { return RstRotate90::create(s, 90, c.blockMode); }, source);
        EXPECT_EQ(r.status, INVALID_DATA);
        EXPECT_EQ(r.text, c.text);
    }
}

TEST(RstRotate90, ResetDeliversTheImageAgainAndSkipStopsAtTheEnd) {
    auto* source = new FakeLineSource(make_header(3, 2, 8, 1), {{1, 2, 3}, {4, 5, 6}});
    RstRoot* node = RstRotate90::create(source, 90, false);
    ASSERT_NE(node, nullptr);
    auto* reader = dynamic_cast<RstRead*>(node);
    const Lines first = rsttest::read_all(reader);
    reader->reset();
    EXPECT_EQ(rsttest::read_all(reader), first);
    reader->reset();
    EXPECT_EQ(reader->skip(1), 1);
    std::vector<uint8_t> line(2);
    ASSERT_EQ(reader->read(line.data()), 2);
    EXPECT_EQ(line, (std::vector<uint8_t>{5, 2}));
    EXPECT_EQ(reader->skip(10), 1) << "one line was left";
    EXPECT_EQ(reader->read(line.data()), 0);
    node->release();
}

} // namespace
