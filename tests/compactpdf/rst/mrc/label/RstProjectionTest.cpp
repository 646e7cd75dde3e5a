/*
 * Checks rectangle extents, per-label histograms and the row and column pixel counts of one-bit
 * images against small pictures counted by hand. The projection tests go through project(), which
 * builds a node over a source, reads its lines and returns them together with the counts. Creating
 * the node already makes the whole counting pass, so both the counts and a failure of that pass
 * come out of create(), and the lines can still be read from the top afterwards.
 */
#include "compactpdf/rst/mrc/label/RstLabelHistogramSet.h"
#include "compactpdf/rst/mrc/label/RstProjectionDistribution.h"
#include "compactpdf/rst/mrc/label/RstRectangleRange.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"

#include "tests/compactpdf/rst/mrc/label/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

TEST(RstRectangleRange, FullRangeCoversEveryRow) {
    // Extents are inclusive: a width of 7 gives columns 0 to 6, a height of 3 gives rows 0 to 2.
    const RstRectangleRange r(7, 3);
    ASSERT_EQ(r.left.size(), 3u);
    ASSERT_EQ(r.right.size(), 3u);
    for (size_t y = 0; y < 3; ++y) {
        EXPECT_EQ(r.left[y], 0);
        EXPECT_EQ(r.right[y], 6);
    }
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 2);
    RstRectangleRange copy(r);
    copy.right[1] = 2;
    EXPECT_EQ(r.right[1], 6) << "the copy owns its extents";
}

TEST(RstLabelHistogramSet, CountsPerLabel) {
    // Labels count from 1 here, so label 3 is the last of the three histograms.
    RstLabelHistogramSet set(3, 8);
    ASSERT_EQ(set.histograms.size(), 3u);
    set.add(1, 10);
    set.add(1, 20);
    set.add(3, 255);
    EXPECT_EQ(set.total(1), 2u);
    EXPECT_EQ(set.total(2), 0u);
    EXPECT_EQ(set.histogram(3).count(255), 1u);
    EXPECT_DOUBLE_EQ(set.mean(1), 15.0);
    // Taken before clear(), so the two samples of label 1 must survive in the copy's own storage.
    RstLabelHistogramSet copy(set);
    set.clear();
    EXPECT_TRUE(set.histograms.empty());
    EXPECT_EQ(copy.total(1), 2u);
}

struct Projected {
    RstProjectionData data;
    std::vector<std::vector<uint8_t>> lines;
};

// The node fills out.data through the pointer it is given, so it is released before out leaves
// this function. A source accepted by create() goes with the node and is not released here.
Projected project(RstRoot* source) {
    Projected out;
    RstProjectionDistribution* node = RstProjectionDistribution::create(source, &out.data);
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        out.lines = rsttest::read_all(node);
        node->release();
    }
    return out;
}

TEST(RstProjectionDistribution, ProfilesOfRawAndRunSources) {
    const std::vector<std::string> rows = {"#..#....", "........", ".####...", ".......#"};
    const auto p = labeltest::picture(rows);
    const opstest::Image im = labeltest::bits_of(p, 8);
    // Column 3 is set in rows 0 and 2, hence the 2; columns 5 and 6 are blank throughout.
    const std::vector<uint32_t> columns = {1, 1, 1, 2, 1, 0, 0, 1};
    const std::vector<uint32_t> rowCounts = {2, 0, 4, 1};
    for (bool runs : {false, true}) {
        SCOPED_TRACE(runs ? "run lines" : "raw lines");
        RstRoot* src = opstest::source_of(im);
        if (runs)
            src = RstEncodeRLE::create(src);
        const Projected got = project(src);
        EXPECT_EQ(got.data.column_counts, columns);
        EXPECT_EQ(got.data.row_counts, rowCounts);
        EXPECT_EQ(got.data.width, 8);
        EXPECT_EQ(got.data.height, 4);
        EXPECT_EQ(got.lines.size(), 4u) << "the lines come again from the top after initiation";
        // Run lines are coded differently from im.rows, so for them the line count is compared but
        // not the bytes.
        if (!runs) {
            EXPECT_EQ(got.lines, im.rows);
        }
    }
}

TEST(RstProjectionDistribution, RandomSumsAgreeAndEmptyIsZero) {
    const auto p = labeltest::random_picture(45, 19, 7, 40);
    const Projected got = project(opstest::source_of(labeltest::bits_of(p, 45)));
    uint64_t set = 0;
    for (const auto& row : p)
        for (bool b : row)
            set += b ? 1 : 0;
    EXPECT_EQ(std::accumulate(got.data.column_counts.begin(), got.data.column_counts.end(), uint64_t{0}),
              set);
    EXPECT_EQ(std::accumulate(got.data.row_counts.begin(), got.data.row_counts.end(), uint64_t{0}), set);
    EXPECT_EQ(got.data.column(3), [&] {
        uint32_t n = 0;
        for (const auto& row : p)
            n += row[3] ? 1 : 0;
        return n;
    }());

    // A blank picture still gets one slot per column and row: three and two zeros, not empty
    // vectors.
    const Projected empty =
        project(opstest::source_of(labeltest::bits_of(labeltest::picture({"...", "..."}), 3)));
    EXPECT_EQ(empty.data.column_counts, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(empty.data.row_counts, (std::vector<uint32_t>{0, 0}));
}

TEST(RstProjectionDistribution, Refusals) {
    RstProjectionData data;
    const auto [nullStatus, nullText] =
        opstest::refusal([&](opstest::Inputs&) { return RstProjectionDistribution::create(nullptr, &data); });
    EXPECT_EQ(nullStatus, INVALID_PARAM);
    EXPECT_EQ(nullText, "RstProjectionDistribution::create()");
    const auto [status, text] = opstest::refusal([&](opstest::Inputs& in) {
        return RstProjectionDistribution::create(
            in(opstest::source_of(opstest::make_image(3, 2, 1, [](int, int, int) { return uint8_t{0}; }))),
            &data);
    });
    EXPECT_EQ(status, INVALID_DATA);
    EXPECT_EQ(text, "RstProjectionDistribution::create()");
}

TEST(RstProjectionDistribution, ShortSourceClearsTheProfiles) {
    opstest::Image im = labeltest::bits_of(labeltest::picture({"##", "##", "##"}), 2);
    // The header below still promises three rows while two are left, so the counting pass runs out
    // of input.
    im.rows.pop_back();
    RstProjectionData data;
    const auto [status, text] = opstest::refusal([&](opstest::Inputs& in) {
        return RstProjectionDistribution::create(
            in(new rsttest::FakeLineSource(rsttest::make_header(2, 3, 1, 1), im.rows, 1)), &data);
    });
    EXPECT_EQ(status, INVALID_DATA);
    EXPECT_EQ(text, "RstProjectionDistribution::initiate()");
    // A partial count of the two rows present would read {2, 2} and {2, 2, 0}. The vectors must
    // keep their full size but hold zeros.
    EXPECT_EQ(data.column_counts, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(data.row_counts, (std::vector<uint32_t>{0, 0, 0}));
}

} // namespace
