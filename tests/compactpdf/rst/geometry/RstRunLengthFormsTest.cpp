// The run-length forms of crop, join and scale against the raw forms on the same pictures: the run lines are
// made by RstEncodeRLE and expanded again by RstDecodeRLE, so each comparison is pixel for pixel.
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstAlignX.h"
#include "compactpdf/rst/ops/RstClip.h"
#include "compactpdf/rst/geometry/RstRotate90.h"
#include "compactpdf/rst/geometry/RstRotate90Block.h"
#include "compactpdf/rst/geometry/RstRotate90RLE.h"
#include "compactpdf/rst/geometry/RstScaleAND.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/geometry/RstScaleOR.h"
#include "compactpdf/rst/geometry/RstScaleRLE.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include "tests/compactpdf/rst/geometry/GeometryTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <random>

namespace {

using geomtest::Lines;
using rsttest::FakeLineSource;
using rsttest::make_header;

/// A bilevel picture with runs of all lengths: words of random length on random rows.
Lines picture(int width, int height, uint32_t seed) {
    std::mt19937 rng(seed);
    Lines lines(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>((width + 7) / 8), 0));
    for (int y = 0; y < height; ++y) {
        int x = static_cast<int>(rng() % 4);
        while (x < width) {
            const int run = 1 + static_cast<int>(rng() % 6);
            for (int k = 0; k < run && x + k < width; ++k) {
                lines[static_cast<size_t>(y)][static_cast<size_t>((x + k) / 8)] |=
                    static_cast<uint8_t>(0x80 >> ((x + k) % 8));
            }
            x += run + 1 + static_cast<int>(rng() % 5);
        }
    }
    return lines;
}

FakeLineSource* raw_of(const Lines& lines, int width) {
    return new FakeLineSource(make_header(width, static_cast<int>(lines.size()), 1, 1), lines);
}

RstRoot* runs_of(const Lines& lines, int width) {
    return RstEncodeRLE::create(raw_of(lines, width));
}

/// The pixels of node (raw or run lines) with every bit after the width cleared.
Lines pixels(RstRoot* node) {
    if (node == nullptr) {
        ADD_FAILURE() << "no node";
        return {};
    }
    const RstHeader h(node);
    RstRoot* raw = h.coding == RstHeader::CODING_RLE_BILEVEL ? RstDecodeRLE::create(node) : node;
    Lines lines = geomtest::drain(raw);
    for (auto& line : lines) {
        if (h.width % 8 != 0 && !line.empty()) {
            line.back() &= static_cast<uint8_t>(0xFF00 >> (h.width % 8));
        }
    }
    return lines;
}

} // namespace

TEST(RstRunLengthForms, CropAndJoinMatchTheRawForms) {
    const int width = 45;
    const Lines a = picture(width, 9, 1u);
    struct Crop {
        uint32_t x, y, w, h;
    };
    for (const Crop& c :
         {Crop{3, 1, 10, 5}, Crop{8, 0, 16, 9}, Crop{0, 2, 45, 3}, Crop{40, 4, 20, 9}, Crop{17, 0, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        EXPECT_EQ(pixels(RstClip::create(runs_of(a, width), c.x, c.y, c.w, c.h)),
                  pixels(RstClip::create(raw_of(a, width), c.x, c.y, c.w, c.h)));
    }
    // Joining 13, 20 and 5 pixels wide images: runs that meet at a seam become one run.
    const Lines b = picture(20, 9, 2u);
    const Lines c = picture(5, 9, 3u);
    const Lines joinedRuns = pixels(RstAlignX::create({runs_of(a, 13), runs_of(b, 20), runs_of(c, 5)}));
    EXPECT_EQ(joinedRuns, pixels(RstAlignX::create({raw_of(a, 13), raw_of(b, 20), raw_of(c, 5)})));
}

TEST(RstRunLengthForms, CropWorkedRunsAndRefusals) {
    // Runs (0, 4), (8, 12) of a width-16 line cropped to columns 3..10 give (0, 1), (5, 7).
    std::vector<uint8_t> line(24);
    const int32_t runs[6] = {0, 4, 8, 12, -1, -1};
    std::memcpy(line.data(), runs, 24);
    auto* source = new FakeLineSource(make_header(16, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL), {line},
                                      RstRLELine::max_line_size(16));
    const Lines out = geomtest::drain(RstClip::create(source, 3, 0, 8, 1));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 24u);
    int32_t got[6];
    std::memcpy(got, out[0].data(), 24);
    EXPECT_EQ(std::vector<int32_t>(got, got + 6), (std::vector<int32_t>{0, 1, 5, 7, -1, -1}));

    // A malformed run line (a run past the width) is refused when read, never indexed.
    const int32_t bad[4] = {3, 40, -1, -1};
    std::memcpy(line.data(), bad, 16);
    rsttest::ReportRecorder recorder;
    RstRoot* crop =
        RstClip::create(new FakeLineSource(make_header(16, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL),
                                           {std::vector<uint8_t>(line.begin(), line.begin() + 16)},
                                           RstRLELine::max_line_size(16)),
                        2, 0, 8, 1);
    ASSERT_NE(crop, nullptr);
    EXPECT_TRUE(geomtest::drain(crop).empty());
    ASSERT_FALSE(recorder.all().empty());
    EXPECT_EQ(recorder.all().back().status, INVALID_DATA);
}

namespace {

/// Output pixel x shows source pixel floor(x W / w): the run-length nearest neighbour (which maps a run's
/// ends by rounding, so it samples the left pixel of each cell) and every rule when enlarging by whole
/// factors.
Lines sampled_width(const Lines& in, int width, int outWidth) {
    Lines out(in.size(), std::vector<uint8_t>(static_cast<size_t>((outWidth + 7) / 8), 0));
    for (size_t y = 0; y < in.size(); ++y) {
        for (int x = 0; x < outWidth; ++x) {
            if (geomtest::bit(in[y], x * width / outWidth)) {
                out[y][static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return out;
}

} // namespace

TEST(RstRunLengthForms, ScalersFollowTheRunRules) {
    const int width = 64;
    const Lines a = picture(width, 6, 7u);
    // Nearest neighbour halving and doubling, and OR doubling, sample one source pixel per output pixel.
    EXPECT_EQ(pixels(RstScaleNN::create(runs_of(a, width), 32, 6)), sampled_width(a, width, 32));
    EXPECT_EQ(pixels(RstScaleNN::create(runs_of(a, width), 128, 6)), sampled_width(a, width, 128));
    EXPECT_EQ(pixels(RstScaleOR::create(runs_of(a, width), 128, 6)), sampled_width(a, width, 128));

    // The run OR differs from the bit OR by the rule of its run ends: a run ending on an even column loses
    // its last cell when halved ((2, 4) becomes (1, 1)). It never sets a pixel the bit OR leaves clear.
    const Lines runOr = pixels(RstScaleOR::create(runs_of(a, width), 32, 6));
    const Lines bitOr = pixels(RstScaleOR::create(raw_of(a, width), 32, 6));
    ASSERT_EQ(runOr.size(), bitOr.size());
    bool differs = false;
    for (size_t y = 0; y < runOr.size(); ++y) {
        for (size_t i = 0; i < runOr[y].size(); ++i) {
            EXPECT_EQ(runOr[y][i] & ~bitOr[y][i], 0) << "row " << y << " byte " << i;
            differs = differs || runOr[y][i] != bitOr[y][i];
        }
    }
    EXPECT_TRUE(differs) << "the picture has runs ending on even columns";

    // Height reduction by 3 with OR merges runs that touch across rows: (0, 4) and (5, 9) give (0, 9).
    const Lines rows = {{0xF8, 0x00}, {0x07, 0xC0}, {0x00, 0x00}};
    const Lines merged = pixels(RstScaleOR::create(runs_of(rows, 10), 10, 1));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0], (std::vector<uint8_t>{0xFF, 0xC0}));
    // AND of the same rows keeps nothing; doubling the height repeats every row.
    EXPECT_EQ(pixels(RstScaleAND::create(runs_of(rows, 10), 10, 1)), (Lines{{0x00, 0x00}}));
    const Lines doubled = pixels(RstScaleNN::create(runs_of(rows, 10), 10, 6));
    EXPECT_EQ(doubled, (Lines{rows[0], rows[0], rows[1], rows[1], rows[2], rows[2]}));
}

// The run-length scalers refuse under the text of the factory of their rule and direction: raw lines
// where run lines are needed (INVALID_DATA), a size of 0 (INVALID_PARAM), and the chained forms a zero size.
TEST(RstRunLengthForms, ScalerRefusalsNameTheFactory) {
    const Lines rows = {{0xF0}, {0x0F}};
    enum class Input { Raw, Runs };
    struct Case {
        const char* why;
        std::function<RstRoot*(RstRoot*)> create;
        Input input;
        int32_t status;
        std::string text;
    };
    const Case cases[] = {
        {"OR width of raw lines", [](RstRoot* in) { return RstScaleWidthRLEOR::create(in, 4); }, Input::Raw,
         INVALID_DATA, "RstScaleWidthRLEOR::create()"},
        {"AND width of raw lines", [](RstRoot* in) { return RstScaleWidthRLEAND::create(in, 4); }, Input::Raw,
         INVALID_DATA, "RstScaleWidthRLEAND::create()"},
        {"nearest width of raw lines", [](RstRoot* in) { return RstScaleWidthRLENN::create(in, 4); },
         Input::Raw, INVALID_DATA, "RstScaleWidthRLENN::create()"},
        {"OR height of raw lines", [](RstRoot* in) { return RstScaleHeightRLEOR::create(in, 1); }, Input::Raw,
         INVALID_DATA, "RstScaleHeightRLEOR::create()"},
        {"AND height of raw lines", [](RstRoot* in) { return RstScaleHeightRLEAND::create(in, 1); },
         Input::Raw, INVALID_DATA, "RstScaleHeightRLEAND::create()"},
        {"nearest height of raw lines", [](RstRoot* in) { return RstScaleHeightRLENN::create(in, 1); },
         Input::Raw, INVALID_DATA, "RstScaleHeightRLENN::create()"},
        {"OR width 0", [](RstRoot* in) { return RstScaleWidthRLEOR::create(in, 0); }, Input::Runs,
         INVALID_PARAM, "RstScaleWidthRLEOR::create()"},
        {"nearest height 0", [](RstRoot* in) { return RstScaleHeightRLENN::create(in, 0); }, Input::Runs,
         INVALID_PARAM, "RstScaleHeightRLENN::create()"},
        {"chained OR to height 0", [](RstRoot* in) { return RstScaleRLEOR::create(in, 4, 0); }, Input::Runs,
         INVALID_PARAM, "RstScaleRLEOR::create()"},
        {"chained AND to width 0", [](RstRoot* in) { return RstScaleRLEAND::create(in, 0, 1); }, Input::Runs,
         INVALID_PARAM, "RstScaleRLEAND::create()"},
        {"chained nearest to width 0", [](RstRoot* in) { return RstScaleRLENN::create(in, 0, 1); },
         Input::Runs, INVALID_PARAM, "RstScaleRLENN::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rsttest::ReportRecorder recorder;
        // A refused input stays with its caller.
        RstRoot* input = c.input == Input::Raw ? raw_of(rows, 8) : runs_of(rows, 8);
        RstRoot* node = nullptr;
        try {
            node = c.create(input);
        } catch (const RstStatus&) {
        }
        EXPECT_EQ(node, nullptr);
        (node != nullptr ? node : input)->release();
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().front().status, c.status);
        EXPECT_EQ(recorder.all().front().text, c.text);
    }
}

TEST(RstRunLengthForms, WidthRulesOnSingleRuns) {
    struct Case {
        const char* why;
        RstRunRule rule;
        int32_t width; // output width for a 16-pixel line
        std::vector<int32_t> in, want;
    };
    const Case cases[] = {
        {"OR keeps a one-pixel run when halving", RstRunRule::Or, 8, {2, 2}, {1, 1}},
        {"OR joins runs that come to touch", RstRunRule::Or, 8, {2, 3, 5, 5}, {1, 2}},
        {"OR of (2, 4) halves to one pixel", RstRunRule::Or, 8, {2, 4}, {1, 1}},
        {"AND drops a run narrower than a cell", RstRunRule::And, 8, {0, 1}, {}},
        {"AND of (0, 2)", RstRunRule::And, 8, {0, 2}, {0, 0}},
        {"AND of (0, 3)", RstRunRule::And, 8, {0, 3}, {0, 0}},
        {"NN drops (1, 1)", RstRunRule::Nearest, 8, {1, 1}, {}},
        {"NN keeps (1, 2)", RstRunRule::Nearest, 8, {1, 2}, {1, 1}},
        {"doubling", RstRunRule::And, 32, {3, 4}, {6, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> line((c.in.size() + 2) * 4);
        std::vector<int32_t> runs = c.in;
        runs.push_back(-1);
        runs.push_back(-1);
        std::memcpy(line.data(), runs.data(), runs.size() * 4);
        RstRoot* source = new FakeLineSource(make_header(16, 1, 1, 1, RstHeader::CODING_RLE_BILEVEL), {line},
                                             RstRLELine::max_line_size(16));
        // Each rule's scaler is made by, and is of, its own class.
        RstRoot* node = nullptr;
        if (c.rule == RstRunRule::Or) {
            node = RstScaleWidthRLEOR::create(source, c.width);
            EXPECT_NE(dynamic_cast<RstScaleWidthRLEOR*>(node), nullptr);
        } else if (c.rule == RstRunRule::And) {
            node = RstScaleWidthRLEAND::create(source, c.width);
            EXPECT_NE(dynamic_cast<RstScaleWidthRLEAND*>(node), nullptr);
        } else {
            node = RstScaleWidthRLENN::create(source, c.width);
            EXPECT_NE(dynamic_cast<RstScaleWidthRLENN*>(node), nullptr);
        }
        const Lines out = geomtest::drain(node);
        ASSERT_EQ(out.size(), 1u);
        std::vector<int32_t> got(out[0].size() / 4);
        std::memcpy(got.data(), out[0].data(), got.size() * 4);
        std::vector<int32_t> want = c.want;
        want.push_back(-1);
        want.push_back(-1);
        EXPECT_EQ(got, want);
    }
}

TEST(RstRunLengthForms, QuarterTurnsOfRunsAndBlocksMatchTheLineRotators) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{45, 9}, Case{8, 8}, Case{70, 33}, Case{3, 40}}) {
        const Lines a = picture(c.width, c.height, static_cast<uint32_t>(c.width));
        for (const int angle : {90, 180, 270, -90}) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << angle);
            const Lines lines = pixels(RstRotate90::create(raw_of(a, c.width), angle, false));
            EXPECT_EQ(pixels(RstRotate90::create(runs_of(a, c.width), angle, true)), lines);
            EXPECT_EQ(pixels(RstRotate90::create(raw_of(a, c.width), angle, true)), lines);
            // Block sizes the 1-bit layout rounds: 20 becomes 16, 9 becomes 8.
            for (const uint32_t b : {9u, 20u, 32u}) {
                EXPECT_EQ(pixels(RstRotate90Block::create(raw_of(a, c.width), angle, b)), lines)
                    << "block " << b;
            }
        }
    }
}

TEST(RstRunLengthForms, BlockTurnsOfGreyAndColourMatchTheLineRotators) {
    std::mt19937 rng(5u);
    for (const int samples : {1, 3}) {
        for (const auto& [w, h] : std::vector<std::pair<int, int>>{{13, 210}, {250, 9}, {16, 16}}) {
            Lines page(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w * samples)));
            for (auto& row : page) {
                for (auto& v : row) {
                    v = static_cast<uint8_t>(rng());
                }
            }
            for (const int angle : {90, 270}) {
                SCOPED_TRACE(testing::Message()
                             << samples << " samples " << w << "x" << h << " at " << angle);
                const Lines lines = geomtest::drain(RstRotate90::create(
                    new FakeLineSource(make_header(w, h, 8, samples), page), angle, false));
                EXPECT_EQ(geomtest::drain(RstRotate90::create(
                              new FakeLineSource(make_header(w, h, 8, samples), page), angle, true)),
                          lines);
                EXPECT_EQ(geomtest::drain(RstRotate90Block::create(
                              new FakeLineSource(make_header(w, h, 8, samples), page), angle, 8)),
                          lines);
            }
        }
    }
}

TEST(RstRunLengthForms, TurnedRunsWorkedExampleAndShortSources) {
    // A filled rectangle from column 2 to 5 on lines 1 to 3 of an 8 x 6 image.
    const Lines rect = {{0x00}, {0x3C}, {0x3C}, {0x3C}, {0x00}, {0x00}};
    RstRoot* turned = RstRotate90RLE::create(runs_of(rect, 8), 90);
    ASSERT_NE(turned, nullptr);
    const Lines out = geomtest::drain(turned);
    ASSERT_EQ(out.size(), 8u);
    for (size_t y = 0; y < 8; ++y) {
        std::vector<int32_t> got(out[y].size() / 4);
        std::memcpy(got.data(), out[y].data(), got.size() * 4);
        const std::vector<int32_t> want =
            y >= 2 && y <= 5 ? std::vector<int32_t>{2, 4, -1, -1} : std::vector<int32_t>{-1, -1};
        EXPECT_EQ(got, want) << "output line " << y;
    }
    // A page that ends before its height is refused by both whole-page rotators, never turned with gaps.
    struct Case {
        const char* text;
        std::function<RstRoot*(RstRoot*)> create;
        bool runs;
    };
    const Case cases[] = {
        {"RstRotate90RLE::rotate90()", [](RstRoot* s) { return RstRotate90RLE::create(s, 90); }, true},
        {"RstRotate90RLE::rotate180()", [](RstRoot* s) { return RstRotate90RLE::create(s, 180); }, true},
        {"RstRotate90RLE::rotate270()", [](RstRoot* s) { return RstRotate90RLE::create(s, 270); }, true},
        {"RstRotate90Block::initiate()", [](RstRoot* s) { return RstRotate90Block::create(s, 270); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Lines some = picture(16, 3, 1u);
        RstHeader h = make_header(16, 6, 1, 1);
        RstRoot* source = new FakeLineSource(h, some);
        if (c.runs) {
            source = RstEncodeRLE::create(source);
        }
        const auto r = geomtest::refusal_of(c.create, source);
        EXPECT_EQ(r.status, INVALID_DATA);
        EXPECT_EQ(r.text, c.text);
    }
}
