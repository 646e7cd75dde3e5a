/*
 * Tests the conversion of packed bits to runs and the line classes that hold such runs. Converter
 * results are compared with fixed lists and with a pixel-by-pixel walk of random lines. The line
 * classes are tested for copying, widening and narrowing, appending side by side, and growth of
 * their storage. Lengths are in bytes and include the terminator entry, so a plain line of n runs
 * has length 8 * (n + 1), and a line with value runs uses 12 bytes per entry.
 */
#include "compactpdf/rst/ops/RstBitsToRLE.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/ops/RstRLELineEx.h"
#include "compactpdf/rst/ops/RstRLELineN.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include "tests/compactpdf/rst/ops/RunLineTestUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using rsttest::pack_bits;
using rsttest::runs_of;

// Runs the converter on one line and returns the runs without their terminator. The checks common
// to all callers are made here: the input is untouched, the size stays within max_line_size, and
// the last reported entry is {-1, -1}.
std::vector<RstRLERun> convert(int width, std::vector<uint8_t> line, int32_t* bytesOut = nullptr) {
    RstBitsToRLE converter(width);
    // One entry more than the converter asks for, all filled with 77, so that an entry it did not
    // write cannot pass for a terminator.
    std::vector<RstRLERun> buffer(static_cast<size_t>(converter.max_line_size()) / 8 + 1, RstRLERun{77, 77});
    const std::vector<uint8_t> before = line;
    const int32_t bytes = converter.convert(line.data(), buffer.data());
    EXPECT_EQ(line, before) << "the caller's line must stay unchanged";
    EXPECT_LE(bytes, converter.max_line_size());
    if (bytesOut) {
        *bytesOut = bytes;
    }
    // bytes / 8 counts the terminator too, so one is subtracted. An empty line reports 8 bytes,
    // which gives 8 / 8 - 1 = 0 runs.
    std::vector<RstRLERun> runs(buffer.begin(), buffer.begin() + bytes / 8 - 1);
    EXPECT_EQ(buffer[bytes / 8 - 1].start, -1);
    EXPECT_EQ(buffer[bytes / 8 - 1].end, -1);
    return runs;
}

bool same(const std::vector<RstRLERun>& a, const std::vector<RstRLERun>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].start != b[i].start || a[i].end != b[i].end) {
            return false;
        }
    }
    return true;
}

TEST(RstBitsToRLE, FixedLines) {
    struct Case {
        const char* why;
        int width;
        std::vector<uint8_t> line;
        std::vector<RstRLERun> runs;
    };
    // The lines may carry junk after the last pixel. At width 1 the byte 0x7F has only its top bit
    // inside the line, and that bit is clear, so no run comes out.
    const std::vector<Case> cases = {
        {"bits beyond width 10 are ignored", 10, {0xFF, 0xFF}, {{0, 9}}},
        {"all zero gives the terminator alone", 24, {0, 0, 0}, {}},
        {"all ones of width 64", 64, std::vector<uint8_t>(8, 0xFF), {{0, 63}}},
        {"width 1 set", 1, {0x80}, {{0, 0}}},
        {"width 1 with garbage padding", 1, {0x7F}, {}},
        {"run across a word seam", 72, {0, 0, 0, 0, 0, 0, 0, 0x01, 0x80}, {{63, 64}}},
        {"alternating pixels", 8, {0xAA}, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {"line ending black at width 9", 9, {0x00, 0x80}, {{8, 8}}},
        {"solid words then a gap",
         136,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
          0x7F},
         {{0, 126}, {129, 135}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int32_t bytes = 0;
        const auto runs = convert(c.width, c.line, &bytes);
        EXPECT_TRUE(same(runs, c.runs));
        EXPECT_EQ(bytes, 8 * static_cast<int32_t>(c.runs.size() + 1));
    }
}

// The worst case is alternating pixels, with a run for every second column, plus the terminator.
// Width 10 needs 5 runs and one terminator, 6 * 8 = 48 bytes, and width 1 needs 2 * 8 = 16.
TEST(RstBitsToRLE, MaxLineSize) {
    EXPECT_EQ(RstBitsToRLE(1).max_line_size(), 16);
    EXPECT_EQ(RstBitsToRLE(10).max_line_size(), 48);
    EXPECT_EQ(RstBitsToRLE(1728).max_line_size(), 864 * 8 + 8);
}

TEST(RstBitsToRLE, RandomLinesMatchPixelWalk) {
    std::mt19937 rng(7);
    for (int width = 1; width <= 130; ++width) {
        for (double density : {0.02, 0.3, 0.9}) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " density " << density);
            auto pixels = rsttest::random_pixels(rng, width, density);
            // Garbage in the padding bits must not leak into the runs.
            auto line = pack_bits(pixels);
            if (width % 8 != 0) {
                line.back() |= static_cast<uint8_t>(0xFF >> (width % 8));
            }
            EXPECT_TRUE(same(convert(width, line), runs_of(pixels)));
            // A run that reaches the last pixel has no clear pixel after it to end it, so this
            // case is forced at each width and density.
            pixels.back() = 1; // ending black
            EXPECT_TRUE(same(convert(width, pack_bits(pixels)), runs_of(pixels)));
        }
    }
}

TEST(RstRLELine, CopyTakesRunsPositionAndLength) {
    RstRLERun src[3] = {{1, 2}, {5, 7}, {-1, -1}};
    RstRLERun dst[3] = {};
    RstRLELine a(src, 24);
    // A cursor other than zero shows that the position is copied and not reset.
    a.cursor = 8;
    RstRLELine b(dst, 0);
    b.copy(a);
    EXPECT_EQ(b.cursor, 8);
    EXPECT_EQ(b.length, 24);
    EXPECT_EQ(dst[1].start, 5);
    EXPECT_EQ(dst[1].end, 7);
    EXPECT_EQ(dst[2].start, -1);
    EXPECT_EQ(b.runs, dst) << "copy writes into its own buffer";
}

// Reads up to the first negative start, so the line must be terminated. It also checks that the
// stored length agrees with the runs found, which catches an operation that changes the runs but
// not the length.
std::vector<RstRLERun> line_runs(const RstRLELineEx& line) {
    std::vector<RstRLERun> runs;
    for (int i = 0; line.runs[i].start >= 0; ++i) {
        runs.push_back(line.runs[i]);
    }
    EXPECT_EQ(line.length, 8 * static_cast<int32_t>(runs.size() + 1));
    return runs;
}

TEST(RstRLELineEx, ShiftX) {
    struct Case {
        const char* why;
        int width;
        std::vector<RstRLERun> in;
        int n;
        std::vector<RstRLERun> out;
    };
    // A positive n moves each start left and each end right by n, and a negative n does the
    // reverse. With n = 1, {2, 3} and {5, 6} become {1, 4} and {4, 7}, which join to {1, 7}. With
    // n = -1, {5, 5} would become {6, 4}, which is empty and is dropped.
    const std::vector<Case> cases = {
        {"widening merges runs that come to touch", 10, {{2, 3}, {5, 6}}, 1, {{1, 7}}},
        {"narrowing makes short runs vanish", 10, {{2, 3}, {5, 5}}, -1, {}},
        {"widening clamps at both edges", 10, {{0, 1}, {8, 9}}, 2, {{0, 3}, {6, 9}}},
        {"narrowing keeps long runs", 20, {{2, 9}, {12, 19}}, -2, {{4, 7}, {14, 17}}},
        {"empty line stays empty", 10, {}, 3, {}},
        {"runs separated by one column merge when widened", 10, {{0, 0}, {3, 3}}, 1, {{0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // With a null buffer the line supplies its own storage, which the loop fills directly. The
        // terminator and the length then have to be set by hand before the shift.
        RstRLELineEx line(nullptr, c.width, 0);
        for (size_t i = 0; i < c.in.size(); ++i) {
            line.runs[i] = c.in[i];
        }
        line.runs[c.in.size()] = RstRLERun{-1, -1};
        line.length = 8 * static_cast<int32_t>(c.in.size() + 1);
        line.sifht_x(c.n);
        EXPECT_TRUE(same(line_runs(line), c.out));
    }
}

TEST(RstRLELineEx, ShiftOutOfRangeReportsAndLeavesLine) {
    RstRLERun buffer[3] = {{2, 3}, {-1, -1}, {0, 0}};
    RstRLELineEx line(buffer, 10, 16);
    // The line is 10 wide, so a shift by exactly the width is already refused, in either
    // direction. The same line is used for each value, so a change made by one refused call would
    // also show in the next.
    for (int n : {10, -10, 11}) {
        SCOPED_TRACE(n);
        try {
            line.sifht_x(n);
            ADD_FAILURE() << "expected the report to raise";
        } catch (const RstStatus& status) {
            EXPECT_EQ(status.status(), INVALID_PARAM);
        }
        EXPECT_EQ(buffer[0].start, 2);
        EXPECT_EQ(buffer[0].end, 3);
        EXPECT_EQ(line.length, 16);
    }
}

TEST(RstRLELineEx, AppendJoinsAcrossSeams) {
    RstRLELineEx out(nullptr, 12, 8);
    // append adds the width of the incoming line to this one, so the count has to start from 0.
    // The 12 given above is the total of the three lines of width 4.
    out.width = 0;
    RstRLERun a[2] = {{2, 3}, {-1, -1}};
    RstRLERun b[2] = {{0, 1}, {-1, -1}};
    RstRLERun c[1] = {{-1, -1}};
    RstRLELineEx la(a, 4, 16), lb(b, 4, 16), lc(c, 4, 8);
    out.append(la);
    // The runs of the second line move right by the current width, 4, so {0, 1} becomes {4, 5}. It
    // touches {2, 3} and the two must be stored as {2, 5}.
    out.append(lb);
    EXPECT_EQ(out.width, 8);
    EXPECT_TRUE(same(line_runs(out), {{2, 5}}));
    // append empties the line it takes from by setting its length to 0.
    EXPECT_EQ(lb.length, 0);
    out.append(lc); // an empty line only adds its width
    EXPECT_EQ(out.width, 12);
    EXPECT_TRUE(same(line_runs(out), {{2, 5}}));
    RstRLERun d[3] = {{1, 1}, {3, 3}, {-1, -1}};
    RstRLELineEx ld(d, 4, 24);
    RstRLELineEx out2(nullptr, 16, 8);
    out2.width = 0;
    out2.append(la); // la was emptied by the first append, but its runs buffer still holds (2, 3)
    out2.append(ld);
    // The runs of ld move right by 4 to {5, 5} and {7, 7}. Column 4 stays clear, so nothing joins
    // across this seam.
    EXPECT_TRUE(same(line_runs(out2), {{2, 3}, {5, 5}, {7, 7}}));

    RstRLELineEx wide(nullptr, 16, 8);
    wide.copy(out2);
    EXPECT_EQ(wide.width, 8) << "copy takes the width too";
    EXPECT_TRUE(same(line_runs(wide), {{2, 3}, {5, 5}, {7, 7}}));
    // The copy keeps its own storage, so the two lines do not share runs.
    EXPECT_NE(wide.runs, out2.runs);
}

// A line that owns its storage grows as runs are pushed, while a line over a caller's buffer
// cannot grow and drops what does not fit. In both, capacity leaves out the entry that close needs
// for the terminator.
TEST(RstRLELineN, OwningFormGrowsBorrowedFormDrops) {
    RstRLELineN<uint16_t> owning(2);
    for (int i = 0; i < 200; ++i) {
        owning.push(static_cast<uint16_t>(1000 + i), 2 * i, 2 * i);
    }
    EXPECT_EQ(owning.count, 200);
    // Starting from 2, the exact capacity after 200 pushes pins the growth steps, so a change to
    // them has to be made here too.
    EXPECT_EQ(owning.capacity, 258);
    EXPECT_EQ(owning.value(199), 1199);
    EXPECT_EQ(owning.runs[199].start, 398);
    EXPECT_EQ(owning.close(), 12 * 201);
    EXPECT_EQ(owning.runs[200].start, -1);

    std::vector<RstRLEValueRun> buffer(4);
    RstRLELineN<uint8_t> borrowed(buffer.data(), 48);
    // 48 bytes hold 4 entries of 12 bytes, and one is kept for the terminator.
    EXPECT_EQ(borrowed.capacity, 3);
    EXPECT_FALSE(borrowed.expand_buf());
    for (int i = 0; i < 5; ++i) {
        borrowed.push(static_cast<uint8_t>(i + 1), i * 3, i * 3 + 1);
    }
    EXPECT_EQ(borrowed.count, 3) << "runs past a borrowed line's capacity are dropped";
    EXPECT_EQ(borrowed.close(), 48);
    // The third run pushed, with value 3, is the last one kept. The pushes of 4 and 5 must not
    // overwrite it or the terminator entry.
    EXPECT_EQ(buffer[2].value_slot[0], 3);
    EXPECT_EQ(buffer[3].start, -1);
    EXPECT_EQ(buffer[3].value_slot[0], 0);
}

} // namespace
