/*
 * Checks the page image steps one at a time, called directly on small synthetic pages held in
 * memory. A page made by a pixel function becomes the head of a chain of nodes; a step takes the
 * caller's reader pointer and may leave it pointing at a new head that delivers the changed page.
 * The tests then look at the header of that head and pull its lines, which is when the pixels are
 * compared. Rotation and the level arithmetic work on plain numbers and need no page.
 */
#include "compactpdf/interface/KQPageSteps.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/geometry/RstDetectSkewAngle.h"
#include "compactpdf/rst/geometry/RstRotate.h"

#include "tests/compactpdf/rst/GoldenChecksum.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::vector<uint8_t>>;

// The caller owns the returned node and must hand it to a step, drain it or release it. Samples
// are interleaved, so value(x, y, c) lands at byte x * samples + c of row y.
rsttest::FakeLineSource* page(int width, int height, int samples, const RstColorType* type,
                              const std::function<uint8_t(int, int, int)>& value) {
    Lines lines(static_cast<size_t>(height), std::vector<uint8_t>(static_cast<size_t>(width * samples)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < samples; ++c) {
                lines[static_cast<size_t>(y)][static_cast<size_t>(x * samples + c)] = value(x, y, c);
            }
        }
    }
    RstHeader h = rsttest::make_header(width, height, 8, samples);
    // The colour type is set separately from the sample count, as the steps convert from the type
    // stated here.
    h.color_type = type;
    return new rsttest::FakeLineSource(h, lines);
}

// Reads the page to its end and then releases the node, so root must not be used afterwards;
// anything wanted from its header has to be taken first.
Lines drain(RstRoot* root) {
    auto* node = dynamic_cast<RstRead*>(root);
    Lines lines = rsttest::read_all(node);
    node->release();
    return lines;
}

} // namespace

TEST(KQPageSteps, RotationAngle) {
    struct Case {
        const char* why;
        int orientation;
        KQRotate record;
        uint32_t height, width, dpi;
        int angle;
    };
    // Orientation and record angle add up modulo 360: orientation 6 stands for 90, so 90 + 270
    // gives 0, and orientation 3 for 180, so 450 gives 90. In automode 3508 pixels at 300 dpi are
    // 297.01 mm, which still fits 297 because the fraction does not count.
    const Case cases[] = {
        {"orientation 6 plus 270 wraps to 0", 6, {4, 270, 0, 297, 210}, 3508, 2480, 300, 0},
        {"orientation 3 plus 270 gives 90", 3, {4, 270, 0, 297, 210}, 3508, 2480, 300, 90},
        {"45 adds nothing", 8, {4, 45, 0, 297, 210}, 3508, 2480, 300, 270},
        {"record off", 1, {0, 90, 0, 297, 210}, 3508, 2480, 300, 0},
        {"automode: A4 at 300 dpi fits (297 x 209 mm)", 1, {4, 90, 1, 297, 210}, 3508, 2480, 300, 90},
        {"automode: at 200 dpi it does not (445 x 314 mm)", 1, {4, 90, 1, 297, 210}, 3508, 2480, 200, 0},
        {"automode with a dpi of 0 fits nothing and divides by nothing",
         1,
         {4, 90, 1, 297, 210},
         3508,
         2480,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(kqsteps::rotation_step(c.orientation, c.record, c.height, c.width, c.dpi),
                  static_cast<unsigned>(c.angle));
    }
}

TEST(KQPageSteps, LevelPointsAndTables) {
    const KqLevelSettings ycc{30, 5, 5, 99, 1};
    // 1000 dark pixels spread over 0..99 (10 each): with BLEVEL 30 the black point is the first level where
    // the running count exceeds 300, level 30. The light half is empty: no white point, so 255.
    std::vector<uint32_t> counts(256, 0);
    // Levels 0 to 29 hold exactly 300 pixels, which does not yet exceed 30 percent of 1000; level
    // 30 brings the count to 310.
    for (int i = 0; i < 100; ++i) {
        counts[static_cast<size_t>(i)] = 10;
    }
    KqLevelPoints p = kqsteps::level_points(counts.data(), ycc);
    EXPECT_EQ(p.black, 30u);
    EXPECT_EQ(p.white, 255u);
    // Paper at 215 and ink at 20: the white point is the paper level... below 230, so the full range stays.
    std::vector<uint32_t> tinted(256, 0);
    // The dark share is taken from the dark pixels alone: 30 percent of 100 is 30, passed at level
    // 20. Taken from all 1000 pixels it would be 300, which level 20 could not reach.
    tinted[20] = 100;
    tinted[240] = 900;
    p = kqsteps::level_points(tinted.data(), ycc);
    EXPECT_EQ(p.black, 20u);
    EXPECT_EQ(p.white, 240u);
    // One table of 256 entries for each of three channels, channel c starting at 256 * c.
    std::vector<uint8_t> table(768);
    kqsteps::level_table(p, ycc, table.data());
    EXPECT_EQ(table[20], 0);
    EXPECT_EQ(table[240], 255);
    // Between the points the table is linear and truncates: (130 - 20) of (240 - 20) gives 127.
    EXPECT_EQ(table[130], 255 * 110 / 220);
    EXPECT_EQ(table[256 + 77], 77) << "channels 1 and 2 are the identity";

    // Settings no ini should hold still give a sound table: the white point stays above the black point and
    // an inverted or oversized L* range is clamped, never wrapped.
    const KqLevelSettings odd{100, 100, 120, -5, 0};
    std::vector<uint32_t> spike(256, 0);
    // With both shares at 100 percent, a running count can never exceed the 50 pixels present, so
    // the points cannot come from the usual crossing.
    spike[100] = 50;
    p = kqsteps::level_points(spike.data(), odd);
    EXPECT_GT(p.white, p.black);
    kqsteps::level_table(p, odd, table.data());
    // The range 120 to -5 is clamped to 100 to 0 and stays inverted, hence a falling table. A
    // value that wrapped around in a byte would show as a rise.
    for (int i = 1; i < 256; ++i) {
        EXPECT_LE(table[static_cast<size_t>(i)], table[static_cast<size_t>(i - 1)])
            << "falls from 255 to 0 at " << i;
    }
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[255], 0);
}

TEST(KQPageSteps, AutoLevelTurnsAGreyPaperTintWhite) {
    // An RGB page of light grey paper (241, 238, 235) with dark text strokes at 300 dpi.
    for (const int method : {1, 0}) {
        SCOPED_TRACE(method == 1 ? "YCbCr" : "L*a*b*");
        RstRoot* reader = page(300, 200, 3, RstColorType::rgb(), [](int x, int y, int c) {
            const bool ink = y % 20 < 4 && x % 9 < 6;
            return static_cast<uint8_t>(ink ? 30 : 241 - 3 * c);
        });
        const KQAutoLevel record{2, 30, 5, 0, 100, method};
        // The step puts its own nodes in front of the source, so reader afterwards names the
        // levelled page.
        ASSERT_EQ(kqsteps::auto_level_step(record, 300, reader, 300, 200, 4), 0);
        const RstHeader h(reader);
        EXPECT_EQ(h.color_type, method == 1 ? RstColorType::ycbcr() : RstColorType::lab());
        const Lines out = drain(reader);
        ASSERT_EQ(out.size(), 200u);
        // Row 10 lies between the strokes (10 % 20 is not below 4), while row 1 at column 0 is
        // inside one. Channel 0 is the lightness in both colour spaces.
        EXPECT_EQ(out[10][0], 255) << "paper becomes white";
        EXPECT_EQ(out[1][0], 0) << "ink becomes black";
    }
}

TEST(KQPageSteps, AutoLevelBytesAreUnchanged) {
    // The whole step (conversion, analysis branch, level table) on the golden page, byte for byte.
    const int width = 334, height = 253;
    const std::vector<uint8_t> rgb = rsttest::golden_colour_page(width, height);
    struct Case {
        const char* name;
        int samples;
        int method;
        uint64_t expected;
    };
    const Case cases[] = {
        {"auto_level_ycc_colour", 3, 1, 0x3c9533aa6222e3b4ull},
        {"auto_level_lab_colour", 3, 0, 0x6a8dc27527480f07ull},
        {"auto_level_ycc_grey", 1, 1, 0x44ea5d4edeafa79dull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RstRoot* reader =
            page(width, height, c.samples, c.samples == 3 ? RstColorType::rgb() : RstColorType::gray(),
                 [&](int x, int y, int ch) {
                     // The grey case takes the green sample of each golden pixel, so both page
                     // kinds come from the same picture.
                     return rgb[(static_cast<size_t>(y) * width + x) * 3 + (c.samples == 1 ? 1 : ch)];
                 });
        const KQAutoLevel record{2, 30, 5, 3, 97, c.method};
        ASSERT_EQ(kqsteps::auto_level_step(record, 300, reader, width, height, 4), 0);
        std::vector<uint8_t> out;
        for (const auto& line : drain(reader)) {
            out.insert(out.end(), line.begin(), line.end());
        }
        ASSERT_EQ(out.size(), static_cast<size_t>(width) * height * c.samples);
        rsttest::expect_checksum(c.name, out, c.expected);
    }
}

TEST(KQPageSteps, DownSamplingByEveryMethod) {
    for (int method = 0; method <= 7; ++method) {
        for (const uint32_t target : {150u, 100u}) {
            SCOPED_TRACE(testing::Message() << "method " << method << " to " << target);
            RstRoot* reader = page(300, 240, 3, RstColorType::rgb(),
                                   [](int, int, int c) { return static_cast<uint8_t>(60 + 50 * c); });
            // Multiplying before dividing keeps the integer size exact: 240 * 100 / 300 is 80,
            // whereas 240 / 300 first would give 0.
            const uint32_t w = 300 * target / 300;
            const uint32_t h = 240 * target / 300;
            ASSERT_EQ(kqsteps::down_sample_step(KQDownSample{1, static_cast<int>(target), method}, 300,
                                                reader, w, h),
                      0);
            const RstHeader header(reader);
            EXPECT_EQ(header.width, static_cast<int32_t>(w));
            EXPECT_EQ(header.height, static_cast<int32_t>(h));
            const Lines out = drain(reader);
            ASSERT_EQ(out.size(), h);
            // Channel 2 of the middle pixel was made as 60 + 50 * 2 = 160, and averaging or
            // picking among equal samples must return it whatever the method.
            EXPECT_EQ(out[h / 2][3 * (w / 2) + 2], 160) << "a flat colour stays flat";
        }
    }
    RstRoot* reader = page(10, 10, 1, RstColorType::gray(), [](int, int, int) { return 0; });
    RstRoot* before = reader;
    // A refused method must leave the reader usable, since the same node goes into the next call
    // and is released at the end.
    EXPECT_EQ(kqsteps::down_sample_step(KQDownSample{1, 100, 8}, 300, reader, 3, 3), -1) << "unknown method";
    // A target equal to the page's resolution counts as success with nothing done, even though a
    // size of 3 x 3 is passed.
    EXPECT_EQ(kqsteps::down_sample_step(KQDownSample{1, 300, 1}, 300, reader, 3, 3), 0);
    EXPECT_EQ(reader, before) << "no down sampling at or above the page's resolution";
    reader->release();
}

TEST(KQPageSteps, DeskewStraightensATurnedPage) {
    // Text-like bars on white, turned by 2 degrees.
    const double a = 2.0 * 3.14159265358979 / 180.0;
    // Each pixel is turned back about the centre (300, 200) to find its place in the straight
    // page. There the bars are 3 rows thick every 12 rows, broken by a 7-pixel gap after every 35
    // pixels.
    auto bars = [a](int x, int y, int) {
        const double dx = x - 300.0;
        const double dy = y - 200.0;
        const int row = static_cast<int>(std::floor(-dx * std::sin(a) + dy * std::cos(a) + 200.0));
        const int col = static_cast<int>(std::floor(dx * std::cos(a) + dy * std::sin(a) + 300.0));
        const bool ink = row > 60 && row < 340 && row % 12 < 3 && col > 50 && col < 550 && (col / 7) % 6 != 5;
        return static_cast<uint8_t>(ink ? 20 : 235);
    };
    RstRoot* reader = page(600, 400, 1, RstColorType::gray(), bars);
    // The record's third value is the confidence the measurement must reach; below it the page
    // would stay turned and the last check would see about 2 degrees.
    ASSERT_EQ(kqsteps::deskew_step(KQDeskew{3, 5, 5, 7, 0}, 200, reader, 600, 400, 4), 0);
    const RstHeader h(reader);
    // Turning by 2 degrees needs a box of about 614 x 421, so the size holds only because the
    // result is cut back to the page.
    EXPECT_EQ(h.width, 600);
    EXPECT_EQ(h.height, 400);
    // Starts far outside the tolerance, so an angle that was never written fails the check.
    double angle = 9;
    uint32_t confidence = 0;
    RstRoot* measured = RstDetectSkewAngle::create(reader, &angle, &confidence, 5, 200,
                                                   RstDetectSkewAngleParams::library_defaults(), 0);
    ASSERT_NE(measured, nullptr);
    // The reader went into the measuring node, so only that node is released here.
    measured->release();
    EXPECT_NEAR(angle, 0.0, 0.25);
}
