/*
 * Tests the pixel labeller, which gives each group of touching foreground pixels a number and a
 * bounding rectangle. Expected pictures are written as digits; the same text yields the input mask
 * and the wanted labels, and random pictures are checked against a flood fill. Labelling is
 * finished when create() returns, so count and rectangles are ready before the first read, and the
 * node can be reset and read again without its source. Further tests cover headers that must be
 * refused and sources that end early.
 */
#include "compactpdf/rst/mrc/label/RstLabeling.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"

#include "tests/compactpdf/rst/mrc/label/LabelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using labeltest::Labels;

// The forms in which one picture can reach the labeller. All of them must lead to the same labels,
// numbers and rectangles.
enum class Path { Bytes, Bits, Runs };

// Gives the picture as 8-bit samples, as 1-bit lines, or as 1-bit lines wrapped in the run
// encoder. The caller passes the result straight to create().
RstRoot* source_for(const std::vector<std::vector<bool>>& p, int width, Path path) {
    switch (path) {
    case Path::Bytes:
        return opstest::source_of(labeltest::bytes_of(p, width));
    case Path::Bits:
        return opstest::source_of(labeltest::bits_of(p, width));
    case Path::Runs:
        return RstEncodeRLE::create(opstest::source_of(labeltest::bits_of(p, width)));
    }
    // Reached only for a value outside the enum, since every named case returns.
    return nullptr;
}

// Holds the outcome after the node is gone. A count of -1 means that the labeller did not write
// one.
struct Labelled {
    int count = -1;
    std::vector<RstLabelRect> rects;
    Labels labels;
};

// Labels the picture, copies all lines into plain labels and releases the node. The value 255
// selects the foreground for byte sources. Bit sources get the same value here and 0 in other
// tests, and are expected to mark the same pixels either way.
Labelled label(const std::vector<std::vector<bool>>& p, int width, Path path) {
    Labelled out;
    RstGetLabelRectInfo* node =
        RstGetLabelRectInfo::create(source_for(p, width, path), 255, &out.count, &out.rects);
    EXPECT_NE(node, nullptr);
    if (node == nullptr)
        return out;
    out.labels = labeltest::labels_of(rsttest::read_all(node));
    node->release();
    return out;
}

/// Digits of expected rows ('.' for 0).
Labels expected_of(const std::vector<std::string>& rows) {
    Labels out;
    for (const auto& r : rows) {
        // One character stands for one label, so "11.2" becomes 1, 1, 0, 2. This limits the
        // expected pictures to nine labels.
        std::vector<uint32_t> line;
        for (char c : r)
            line.push_back(c == '.' ? 0u : static_cast<uint32_t>(c - '0'));
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> mask_of(const std::vector<std::string>& expected) {
    std::vector<std::string> out;
    // Takes each row by value, because the loop overwrites its characters and the expected text is
    // still needed for the labels. "1.2" becomes "#.#".
    for (auto r : expected) {
        for (char& c : r)
            c = c == '.' ? '.' : '#';
        out.push_back(r);
    }
    return out;
}

struct Case {
    const char* why;
    std::vector<std::string> expected;
};

const std::vector<Case>& cases() {
    // Numbers follow the first pixel of each component, row by row from the left. In the last case
    // the first row opens three separate pieces, and the third row joins the right one to the left
    // one. The pixel in the bottom row must then get 3, not 4, because numbers given up in a join
    // are closed up. The table is built on the first call and shared by all paths.
    static const std::vector<Case> table = {
        {"one pixel", {"...", ".1.", "..."}},
        {"single pixels apart are separate labels", {"1.2", "...", "3.4"}},
        {"pixels touching only diagonally join", {"1..", ".1.", "..1"}},
        {"anti-diagonal joins too", {"..1", ".1.", "1.."}},
        {"runs [0,3] and [4,7] in the next row join at the corner", {"1111....", "....1111"}},
        {"runs [0,3] and [5,7] in the next row stay apart", {"1111....", ".....222"}},
        {"ring around a hole is one label", {".....", ".111.", ".1.1.", ".111.", "....."}},
        {"U whose arms meet only below is one label, numbered by its first pixel",
         {"1.1.2", "1.1..", "1.1.3", "111.."}},
        {"W joins three arms in the last row", {"1.1.1", "11111"}},
        {"full image", {"1111", "1111", "1111"}},
        {"empty image", {"....", "...."}},
        {"one column", {"1", ".", "2", "2"}},
        {"one row", {"11.2..33"}},
        {"merged label leaves no gap in the numbers", {"1.2.1", "1...1", "11111", ".....", "3...."}},
    };
    return table;
}

TEST(RstLabeling, LabelTableAcrossPaths) {
    for (Path path : {Path::Bytes, Path::Bits, Path::Runs}) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(c.why) + " path " + std::to_string(static_cast<int>(path)));
            const auto p = labeltest::picture(mask_of(c.expected));
            const int width = static_cast<int>(c.expected[0].size());
            const Labelled got = label(p, width, path);
            const Labels want = expected_of(c.expected);
            EXPECT_EQ(got.labels, want);
            // The expected numbers have no gaps, so the highest one is also the expected count. It
            // stays 0 for the empty image.
            uint32_t n = 0;
            for (const auto& row : want)
                for (uint32_t v : row)
                    n = std::max(n, v);
            EXPECT_EQ(got.count, static_cast<int>(n));
            // The wanted rectangles are computed from the expected labels, so they do not depend
            // on how the labeller followed its joins.
            EXPECT_TRUE(labeltest::same_rects(got.rects, labeltest::rects_of(want, width, n)));
        }
    }
}

TEST(RstLabeling, RandomPicturesMatchFloodFill) {
    struct Size {
        int w, h, percent;
    };
    // Includes one picture a single pixel wide and one a single row high, where the neighbours on
    // two sides are missing, and a dense one with 75 percent, where many pieces join.
    for (const Size s :
         {Size{37, 23, 45}, Size{64, 40, 60}, Size{1, 30, 50}, Size{70, 1, 50}, Size{33, 33, 75}}) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " seed " + std::to_string(seed));
            const auto p = labeltest::random_picture(s.w, s.h, seed, s.percent);
            const Labels want = labeltest::flood_labels(p, s.w);
            uint32_t n = 0;
            for (const auto& row : want)
                for (uint32_t v : row)
                    n = std::max(n, v);
            // The run-encoded form is left out here; the table test above covers it.
            for (Path path : {Path::Bytes, Path::Bits}) {
                const Labelled got = label(p, s.w, path);
                EXPECT_EQ(got.labels, want);
                EXPECT_EQ(got.count, static_cast<int>(n));
                EXPECT_TRUE(labeltest::same_rects(got.rects, labeltest::rects_of(want, s.w, n)));
            }
        }
    }
}

TEST(RstLabeling, EmptyImageGivesOneBackgroundEntry) {
    const auto p = labeltest::picture({".....", ".....", "....."});
    const Labelled got = label(p, 5, Path::Bits);
    EXPECT_EQ(got.count, 0);
    ASSERT_EQ(got.rects.size(), 1u);
    // No pixel has narrowed the box, so left and top equal the width 5 and the height 3 while
    // right and bottom are 0. Code that uses entry 0 has to allow for a left edge beyond the right
    // one.
    EXPECT_EQ(got.rects[0].left, 5u);
    EXPECT_EQ(got.rects[0].right, 0u);
    EXPECT_EQ(got.rects[0].top, 3u);
    EXPECT_EQ(got.rects[0].bottom, 0u);
    EXPECT_EQ(got.rects[0].pixel_count, 0u);
    EXPECT_EQ(got.labels, Labels(3, std::vector<uint32_t>(5, 0)));
}

TEST(RstLabeling, OnlyTheLabelValueIsForeground) {
    // The value 254 is next to 255 but is not foreground. If it were, the first three pixels would
    // form one component instead of two.
    opstest::Image im = opstest::make_image(4, 1, 1, [](int x, int, int) {
        const uint8_t values[] = {255, 254, 255, 0};
        return values[x];
    });
    int count = -1;
    std::vector<RstLabelRect> rects;
    RstGetLabelRectInfo* node = RstGetLabelRectInfo::create(opstest::source_of(im), 255, &count, &rects);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(labeltest::labels_of(rsttest::read_all(node)), (Labels{{1, 0, 2, 0}}));
    node->release();
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rects[2].left, 2u);
    // The right edge is inclusive: a component one pixel wide at column 2 has left and right both
    // equal to 2.
    EXPECT_EQ(rects[2].right, 2u);
    EXPECT_EQ(rects[2].pixel_count, 1u);
}

TEST(RstLabeling, HeaderReadSkipAndReset) {
    // The first three rows form one diagonal component. The pixel in the last row has no set
    // neighbour above it, so it becomes label 2.
    const auto p = labeltest::picture({"#..", ".#.", "..#", "#.."});
    int count = 0;
    std::vector<RstLabelRect> rects;
    RstGetLabelRectInfo* node = RstGetLabelRectInfo::create(source_for(p, 3, Path::Bits), 0, &count, &rects);
    ASSERT_NE(node, nullptr);
    const RstHeader h(node);
    EXPECT_TRUE(RstLabeling::is_label_image(h));
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, 4);
    // Three pixels with a 4-byte label each.
    EXPECT_EQ(node->line_bytes(), 12);
    EXPECT_TRUE(node->sources().empty()) << "the source is given up once labelled";
    EXPECT_EQ(node->skip(0), 0);
    // Skipping moves past rows 0 and 1, so the next read must give row 2 with its label in the
    // last column.
    EXPECT_EQ(node->skip(2), 2);
    std::vector<uint8_t> line(12);
    ASSERT_EQ(node->read(line.data()), 12);
    EXPECT_EQ(labeltest::labels_of({line}), (Labels{{0, 0, 1}}));
    // Only row 3 is left, so a request for 5 rows reports 1. The read after it returns 0 for the
    // end of the image.
    EXPECT_EQ(node->skip(5), 1);
    EXPECT_EQ(node->read(line.data()), 0);
    node->reset();
    const Labels first = labeltest::labels_of(rsttest::read_all(node));
    // The node has now been read to its end, which is a different starting point from the first
    // reset after skips and a single read.
    node->reset();
    EXPECT_EQ(labeltest::labels_of(rsttest::read_all(node)), first);
    EXPECT_EQ(first, (Labels{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}}));
    node->release();
}

TEST(RstLabeling, PointerListReplacesTheCallersRecords) {
    const auto p = labeltest::picture({"#.#", "...", "#.."});
    int count = 0;
    // The list holds two records, but three labels and the background need four. The call must
    // resize the list and fill it with new records.
    std::vector<RstLabelRect*> rects = {new RstLabelRect{}, new RstLabelRect{}};
    RstGetLabelRectInfo* node =
        RstGetLabelRectInfo::create(source_for(p, 3, Path::Bytes), 255, &count, &rects);
    ASSERT_NE(node, nullptr);
    node->release();
    ASSERT_EQ(count, 3);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[3]->left, 0u);
    EXPECT_EQ(rects[3]->top, 2u);
    EXPECT_EQ(rects[3]->pixel_count, 1u);
    EXPECT_EQ(rects[2]->left, 2u);
    // The records belong to the caller and stay valid after the node is released.
    for (RstLabelRect* r : rects)
        delete r;
}

TEST(RstLabeling, DegenerateSizes) {
    for (Path path : {Path::Bytes, Path::Bits}) {
        SCOPED_TRACE(static_cast<int>(path));
        const Labelled one = label(labeltest::picture({"#"}), 1, path);
        EXPECT_EQ(one.count, 1);
        EXPECT_EQ(one.labels, (Labels{{1}}));
        ASSERT_EQ(one.rects.size(), 2u);
        EXPECT_EQ(one.rects[1].pixel_count, 1u);
        const Labelled blank = label(labeltest::picture({"."}), 1, path);
        EXPECT_EQ(blank.count, 0);
        EXPECT_EQ(blank.rects.size(), 1u);
    }
    // A picture without rows labels nothing and reads nothing.
    int count = -1;
    std::vector<RstLabelRect> rects;
    // The header declares a width of 8 and no rows. Labelling succeeds with a count of 0 and the
    // background entry alone.
    RstGetLabelRectInfo* node = RstGetLabelRectInfo::create(
        new rsttest::FakeLineSource(rsttest::make_header(8, 0, 8, 1), {}), 255, &count, &rects);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(rects.size(), 1u);
    // Eight columns with 4 bytes per label make 32 bytes.
    std::vector<uint8_t> line(32);
    EXPECT_EQ(node->read(line.data()), 0);
    node->release();
}

TEST(RstLabeling, Refusals) {
    int count = 0;
    std::vector<RstLabelRect> rects;
    // One refused header. The source built from it has no lines, so the refusal has to come from
    // the header and not from a failed read.
    struct Row {
        const char* why;
        RstHeader header;
        int32_t status;
    };
    // Differs from an acceptable 8-bit header in the sample format alone.
    RstHeader signedBytes = rsttest::make_header(4, 2, 8, 1);
    signedBytes.sample_format = RstHeader::SAMPLE_SIGNED;
    const std::vector<Row> rows = {
        {"16 bits", rsttest::make_header(4, 2, 16, 1), INVALID_DATA},
        {"three samples", rsttest::make_header(4, 2, 8, 3), INVALID_DATA},
        {"8-bit run lines", rsttest::make_header(4, 2, 8, 1, RstHeader::CODING_RLE_MULTI), INVALID_DATA},
        {"1-bit MMR code", rsttest::make_header(4, 2, 1, 1, RstHeader::CODING_MMR), INVALID_DATA},
        {"signed samples", signedBytes, INVALID_DATA},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal([&](opstest::Inputs& in) {
            return RstGetLabelRectInfo::create(in(new rsttest::FakeLineSource(row.header, {})), 255, &count,
                                               &rects);
        });
        EXPECT_EQ(status, row.status);
        // The text tells the two kinds of failure apart: a bad header is reported by create(),
        // while rows that fail during the work are reported by RstLabeling::labeling().
        EXPECT_EQ(text, "RstGetLabelRectInfo::create()");
    }
    const auto [nullStatus, nullText] = opstest::refusal(
        [&](opstest::Inputs&) { return RstGetLabelRectInfo::create(nullptr, 255, &count, &rects); });
    EXPECT_EQ(nullStatus, INVALID_PARAM);
    EXPECT_EQ(nullText, "RstGetLabelRectInfo::create()");
    // The image is valid here, so the missing count pointer is the cause of the refusal.
    const auto [noCount, noCountText] = opstest::refusal([&](opstest::Inputs& in) {
        return RstGetLabelRectInfo::create(
            in(opstest::source_of(opstest::make_image(2, 2, 1, [](int, int, int) { return uint8_t{255}; }))),
            255, nullptr, &rects);
    });
    EXPECT_EQ(noCount, INVALID_PARAM);
}

TEST(RstLabeling, ShortSourceRowsFail) {
    // An 8-bit source whose third row comes back short.
    std::vector<std::vector<uint8_t>> lines = {{255, 0, 0, 0}, {0, 255, 0, 0}, {255, 255}};
    // The header is acceptable and the first two rows are complete, so the failure comes up in the
    // middle of labelling, at the third row.
    int count = -1;
    std::vector<RstLabelRect> rects;
    const auto [status, text] = opstest::refusal([&](opstest::Inputs& in) {
        return RstGetLabelRectInfo::create(
            in(new rsttest::FakeLineSource(rsttest::make_header(4, 3, 8, 1), lines, 4)), 255, &count, &rects);
    });
    EXPECT_EQ(status, INVALID_DATA);
    EXPECT_EQ(text, "RstLabeling::labeling()");
    // A 1-bit source with fewer rows than declared fails the labelling as well.
    rsttest::ReportRecorder recorder;
    opstest::Inputs in;
    const auto p = labeltest::picture({"#.", ".#"});
    opstest::Image im = labeltest::bits_of(p, 2);
    // The header below still declares two rows, so the source ends after the first. The call must
    // return null instead of a node with half the labels.
    im.rows.pop_back();
    RstHeader h = rsttest::make_header(2, 2, 1, 1);
    EXPECT_EQ(RstGetLabelRectInfo::create(in(new rsttest::FakeLineSource(h, im.rows, 1)), 0, &count, &rects),
              nullptr);
}

} // namespace
