/*
 * Checks quarter and half turns of pages, clockwise for positive angles, by the line rotators and
 * the block rotators. The references are hand-written pages, a pixel-by-pixel formula applied to
 * random pages and, for the block rotators, the output of the line rotators, so that last
 * comparison is worth no more than the line rotators' own tests. The last argument of
 * RstRotate90::create selects block mode. The other tests cover the unturned page, refusals with
 * their status and text, pages that end early, and reset and skip.
 */
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstRotate90.h"
#include "compactpdf/rst/geometry/RstRotate90Block.h"
#include "compactpdf/rst/geometry/RstRotate90Lines.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"
#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <functional>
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
        // The header is read before drain, as the node is not used again after it. The 3 x 2 page
        // must announce 2 x 3 for the quarter turns and stay 3 x 2 at 180.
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
    // Source column and row of the wanted pixel. For a 13 x 6 page at 90, output (0, 0) comes from
    // source (0, 5), the bottom left pixel.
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
    // The test below passes 90, 180 and 270, so this branch is the 270 turn. Output (0, 0) of a
    // 13-wide page then comes from source (12, 0), the top right pixel.
    default:
        sx = W - 1 - y;
        sy = x;
        break;
    }
    return in[size_t(sy)][size_t(sx * P + s)];
}

TEST(RstRotate90, EveryPixelLandsWhereTheTurnPutsItForEachLayout) {
    // The fixed seed gives the same pages on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const int samples : {1, 3, 4}) {
        for (const int angle : {90, 180, 270}) {
            SCOPED_TRACE(samples);
            SCOPED_TRACE(angle);
            // The sides differ so that a turn which forgets to exchange them fails the size
            // checks: the quarter turns must give 13 lines of 6 pixels, the half turn 6 lines of
            // 13.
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
        // Width 10 leaves six padding bits in the second byte, 16 leaves none and 3 fills only
        // part of one byte. With 5 lines, the quarter turns give one-byte output lines with three
        // padding bits.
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
                // The bound is the width rounded up to whole bytes: for outW 10 the loop visits
                // bits 10 to 15, for 5 it visits 5 to 7, and for 16 it does not run.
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
        // A turn by nothing adds no node: both factories answer the source pointer itself, and
        // position 0 shows that no line was read on the way. The test still holds the source and
        // releases it once.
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
    // The front refuses a bad angle with INVALID_PARAM and a layout it has no rotator for with
    // NOT_IMPLEMENTED. A coded 8-bit page gets past that choice, so the refusal comes from
    // RstRotate90_8 and carries its text. The per-angle factories called directly answer
    // INVALID_DATA for a layout that is not theirs.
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
        // Two lines are delivered where the header announces three. Both modes load the page
        // during creation, so the shortage shows there and not in a later read; the text tells
        // which loader met it.
        auto* source = new FakeLineSource(make_header(2, 3, 8, 1), {{1, 2}, {3, 4}}, 2);
        const auto r =
            refusal_of([&](RstRoot* s) { return RstRotate90::create(s, 90, c.blockMode); }, source);
        EXPECT_EQ(r.status, INVALID_DATA);
        EXPECT_EQ(r.text, c.text);
    }
}

// The block rotators give the line rotators' bytes, whatever the block size and however the image
// falls on the blocks: random 1-, 8- and 24-bit images of odd sizes (smaller than a block, one pixel more
// than a block, several blocks and a part), at 90 and 270.
TEST(RstRotate90Block, GivesTheLineRotatorsBytes) {
    struct Case {
        int bits;
        int samples;
        uint32_t blockSize;
        int width;
        int height;
    };
    // The columns are bits, samples, block size, width and height. For example, 101 x 77 in blocks
    // of 32 is three whole blocks and 5 pixels across, and two whole blocks and 13 lines down, so
    // partial blocks occur on both sides.
    const Case cases[] = {
        {1, 1, 32, 1, 1},    {1, 1, 32, 33, 17}, {1, 1, 32, 101, 77},  {1, 1, 9, 45, 23},
        {1, 1, 20, 67, 131}, {1, 1, 32, 3, 95},  {8, 1, 200, 1, 1},    {8, 1, 200, 201, 37},
        {8, 1, 8, 29, 63},   {8, 1, 13, 50, 27}, {8, 3, 200, 37, 211}, {8, 3, 8, 17, 9},
        {8, 3, 21, 64, 45},
    };
    std::mt19937 random(17);
    for (const Case& c : cases) {
        for (const int angle : {90, 270, -90}) {
            SCOPED_TRACE(::testing::Message() << c.bits * c.samples << " bits, b " << c.blockSize << ", "
                                              << c.width << " x " << c.height << ", angle " << angle);
            // Bits are rounded up to whole bytes: 33 bilevel pixels take 5 bytes, 37 pixels of
            // three 8-bit samples take 111.
            const int lineBytes = (c.width * c.bits * c.samples + 7) / 8;
            const Lines in =
                geomtest::make_lines(lineBytes, c.height, [&](int, int) { return uint8_t(random()); });
            const RstHeader h = make_header(c.width, c.height, c.bits, c.samples);
            RstRoot* block = RstRotate90Block::create(new FakeLineSource(h, in), angle, c.blockSize);
            // RstRotate90Block::create may hand the page to the line rotators instead. Without
            // this check the comparison below could then set the line rotators against themselves
            // and pass.
            ASSERT_NE(dynamic_cast<RstRotate90Block*>(block), nullptr) << "the block path was not taken";
            const Lines expected = drain(RstRotate90::create(new FakeLineSource(h, in), angle, false));
            EXPECT_EQ(drain(block), expected);
        }
    }
}

// Each factory of the block rotators reports its own refusals under its own text.
TEST(RstRotate90Block, FactoriesReportUnderTheirNames) {
    struct Case {
        std::function<RstRoot*(RstRoot*)> create;
        RstHeader header;
        const char* text;
    };
    const RstHeader grey = make_header(4, 4, 8, 1);
    const RstHeader bilevel = make_header(4, 4, 1, 1);
    // The rows pair a wrong block size, layout or angle with the factory that must notice it. 180
    // is refused because the block rotators make quarter turns only. A wrong layout is
    // INVALID_PARAM here, while the line rotators' per-angle factories answer INVALID_DATA for the
    // same mistake.
    const Case cases[] = {
        {[](RstRoot* s) { return RstRotate90Block_1::create(s, 90, 40); }, bilevel,
         "RstRotate90Block_1::create()"},
        {[](RstRoot* s) { return RstRotate90Block_1::create(s, 90, 32); }, grey,
         "RstRotate90Block_1::create()"},
        {[](RstRoot* s) { return RstRotate90Block_8::create(s, 180, 200); }, grey,
         "RstRotate90Block_8::create()"},
        {[](RstRoot* s) { return RstRotate90Block_24::create(s, 90, 200); }, grey,
         "RstRotate90Block_24::create()"},
        {[](RstRoot* s) { return RstRotate90Block_8_90::create(s, 200); }, make_header(4, 4, 8, 3),
         "RstRotate90Block_8_90::create()"},
        {[](RstRoot* s) { return RstRotate90Block_24_270::create(s, 4); }, make_header(4, 4, 8, 3),
         "RstRotate90Block_24_270::create()"},
        {[](RstRoot* s) { return RstRotate90Block_1_270::create(s, 32); }, grey,
         "RstRotate90Block_1_270::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = refusal_of(c.create, new FakeLineSource(c.header, Lines(4, std::vector<uint8_t>(4))));
        EXPECT_EQ(r.status, INVALID_PARAM);
        EXPECT_EQ(r.text, c.text);
    }
    const auto missing = refusal_of([](RstRoot* s) { return RstRotate90Block_1_90::create(s, 32); }, nullptr);
    EXPECT_EQ(missing.status, INVALID_PARAM);
    EXPECT_EQ(missing.text, "RstRotate90Block_1_90::create") << "the per-angle null text has no parentheses";
    // A 1-bit block size of 20 is turned by blocks of 16; the front hands a size the test refuses to the
    // line rotators.
    RstRoot* node = RstRotate90Block::create(new FakeLineSource(bilevel, Lines(4, {0xA0})), 90, 40);
    // The cast also gives null for a null node, so the second check is needed to tell a fallback
    // to the line rotators from a refusal.
    EXPECT_EQ(dynamic_cast<RstRotate90Block*>(node), nullptr);
    EXPECT_NE(node, nullptr);
    drain(node);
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
    // The turned page is {4, 1}, {5, 2}, {6, 3}. Skipping one line leaves {5, 2} for the read, and
    // skip(10) then answers 1, the number of lines it really passed, not the number asked for.
    EXPECT_EQ(reader->skip(1), 1);
    std::vector<uint8_t> line(2);
    ASSERT_EQ(reader->read(line.data()), 2);
    EXPECT_EQ(line, (std::vector<uint8_t>{5, 2}));
    EXPECT_EQ(reader->skip(10), 1) << "one line was left";
    EXPECT_EQ(reader->read(line.data()), 0);
    node->release();
}

} // namespace
