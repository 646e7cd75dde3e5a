/*
 * Tests connected-component labelling that works on runs of set pixels, and the nodes that remove
 * or extract labels in the resulting run lines. Pictures go through label_runs(), which keeps the
 * encoded lines, and expand_runs() turns these into one label per pixel for comparison. Random
 * pictures are held against the pixel labeller and a flood fill, small ones against labels written
 * by hand. The modifying nodes start from hand-written labels in run form, so they do not depend
 * on the labeller.
 */
#include "compactpdf/rst/mrc/label/RstLabeling.h"
#include "compactpdf/rst/mrc/label/RstLabelingRLE.h"
#include "compactpdf/rst/mrc/label/RstModifyLabelRLE.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"

#include "tests/compactpdf/rst/mrc/label/LabelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using labeltest::Labels;

// Result of one labelling. The count starts at -1, so a labeller that does not write it cannot
// pass for one that found nothing. The lines stay in their encoded form, because some tests check
// their byte length. Entry 0 of rects is the background, and label i is at entry i.
struct RunLabelled {
    int count = -1;
    std::vector<RstLabelRect> rects;
    std::vector<std::vector<uint8_t>> lines;
};

// Labels a picture from 1-bit lines or, with runSource, from the same lines passed through the run
// encoder first. Both forms must give the same result. On a null node it returns the untouched
// defaults, so the caller's own checks fail as well.
RunLabelled label_runs(const std::vector<std::vector<bool>>& p, int width, bool runSource = false) {
    RunLabelled out;
    RstRoot* src = opstest::source_of(labeltest::bits_of(p, width));
    if (runSource)
        src = RstEncodeRLE::create(src);
    RstLabelingRLE* node = RstGetLabelRectInfoRLE::create(src, &out.count, &out.rects);
    EXPECT_NE(node, nullptr);
    if (node == nullptr)
        return out;
    EXPECT_TRUE(RstLabelingRLE::is_run_label_image(RstHeader(node)));
    // A line buffer has 12 bytes per column plus 12 for the marker, so width 4 needs 60 bytes. The
    // lines read may be shorter: a blank row has 12 bytes at any width.
    EXPECT_EQ(node->line_bytes(), width * 12 + 12);
    out.lines = rsttest::read_all(node);
    node->reset();
    EXPECT_EQ(rsttest::read_all(node), out.lines) << "a reset reads the same lines";
    node->release();
    return out;
}

TEST(RstLabelingRLE, EqualsPixelLabellingOnRandomPictures) {
    struct Size {
        int w, h, percent;
    };
    // Besides ordinary sizes there is one single column, where runs can meet only from above, and
    // one single row, where no two runs can meet at all.
    for (const Size s :
         {Size{41, 29, 50}, Size{64, 33, 65}, Size{1, 20, 50}, Size{90, 1, 40}, Size{17, 40, 80}}) {
        // Even seeds, 12 and 14, go through the run encoder; odd seeds, 11 and 13, feed the bits
        // directly.
        for (uint32_t seed = 11; seed <= 14; ++seed) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " seed " + std::to_string(seed));
            const auto p = labeltest::random_picture(s.w, s.h, seed, s.percent);
            int count = -1;
            std::vector<RstLabelRect> rects;
            RstGetLabelRectInfo* raw = RstGetLabelRectInfo::create(
                opstest::source_of(labeltest::bits_of(p, s.w)), 0, &count, &rects);
            ASSERT_NE(raw, nullptr);
            const Labels want = labeltest::labels_of(rsttest::read_all(raw));
            raw->release();
            const RunLabelled got = label_runs(p, s.w, seed % 2 == 0);
            EXPECT_EQ(labeltest::expand_runs(got.lines, s.w), want);
            EXPECT_EQ(got.count, count);
            EXPECT_TRUE(labeltest::same_rects(got.rects, rects));
            // Ties the pixel labeller to an independent flood fill. Without this line, two
            // labellers that share a mistake would still agree with each other.
            EXPECT_EQ(want, labeltest::flood_labels(p, s.w));
        }
    }
}

TEST(RstLabelingRLE, RunContacts) {
    struct Case {
        const char* why;
        std::vector<std::string> rows;
        Labels want;
    };
    // Runs in neighbouring rows touch when each starts no later than one column past the end of
    // the other, since diagonal contact counts. After [0,3] a run starting at 4 joins and one
    // starting at 5 does not. In the last case, three columns start as separate components; the
    // third row joins the second and third, and the fourth row joins these to the first, so every
    // pixel must end up with label 1.
    const std::vector<Case> cases = {
        {"[0,3] above [4,6] meet at a corner",
         {"####...", "....###"},
         {{1, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 1, 1, 1}}},
        {"[0,3] above [5,6] stay apart",
         {"####...", ".....##"},
         {{1, 1, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 2, 2}}},
        {"a run below two labels joins both", {"##..##", "######"}, {{1, 1, 0, 0, 1, 1}, {1, 1, 1, 1, 1, 1}}},
        {"a long run above reaches two runs below",
         {"######", "#.#..#"},
         {{1, 1, 1, 1, 1, 1}, {1, 0, 1, 0, 0, 1}}},
        {"the join reaches an earlier label through a later one",
         {"#.#.#", "#.#.#", "#.###", "###.."},
         {{1, 0, 1, 0, 1}, {1, 0, 1, 0, 1}, {1, 0, 1, 1, 1}, {1, 1, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int width = static_cast<int>(c.rows[0].size());
        const RunLabelled got = label_runs(labeltest::picture(c.rows), width);
        EXPECT_EQ(labeltest::expand_runs(got.lines, width), c.want);
        // Labels are numbered without gaps from 1, so the highest expected label is also the
        // number of components.
        EXPECT_EQ(got.count, static_cast<int>(labeltest::max_label(c.want)));
    }
}

TEST(RstLabelingRLE, EmptyAndDegenerateSources) {
    const RunLabelled empty = label_runs(labeltest::picture({"....", "...."}), 4);
    EXPECT_EQ(empty.count, 0);
    ASSERT_EQ(empty.rects.size(), 1u);
    // With no pixel in the picture, left equals the width 4 and top equals the height 2. The box
    // of entry 0 is therefore not a usable area.
    EXPECT_EQ(empty.rects[0].left, 4u);
    EXPECT_EQ(empty.rects[0].top, 2u);
    ASSERT_EQ(empty.lines.size(), 2u);
    for (const auto& line : empty.lines)
        EXPECT_EQ(line.size(), 12u) << "a row without runs is the marker alone";

    const RunLabelled one = label_runs(labeltest::picture({"#"}), 1);
    EXPECT_EQ(one.count, 1);
    ASSERT_EQ(one.rects.size(), 2u);
    EXPECT_EQ(one.rects[1].pixel_count, 1u);

    int count = -1;
    // The source is declared as run-coded with a width of 5 and no rows. That is no error:
    // create() gives a node, the count becomes 0, and the first read reports the end.
    RstLabelingRLE* none = RstLabelingRLE::create(
        new rsttest::FakeLineSource(rsttest::make_header(5, 0, 1, 1, RstHeader::CODING_RLE_BILEVEL), {}),
        &count);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(count, 0);
    // A width of 5 needs 5 * 12 + 12 = 72 bytes, so 80 is enough.
    std::vector<uint8_t> line(80);
    EXPECT_EQ(none->read(line.data()), 0);
    none->release();
}

TEST(RstLabelingRLE, Refusals) {
    int count = 0;
    std::vector<RstLabelRect> rects;
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
        const char* text;
    };
    // One sample of 8 bits per pixel. The pixel labeller takes such images, but the run labeller
    // works on 1-bit sources, so this is refused as wrong data.
    auto bytes = [](opstest::Inputs& in) {
        return in(
            opstest::source_of(opstest::make_image(3, 2, 1, [](int, int, int) { return uint8_t{255}; })));
    };
    // The text must name the function that was called, so the rectangle variant reports its own
    // create() and not that of RstLabelingRLE.
    const std::vector<Row> rows = {
        {"no source", [&](opstest::Inputs&) { return RstLabelingRLE::create(nullptr, &count); },
         INVALID_PARAM, "RstLabelingRLE::create()"},
        {"8-bit source", [&](opstest::Inputs& in) { return RstLabelingRLE::create(bytes(in), &count); },
         INVALID_DATA, "RstLabelingRLE::create()"},
        {"rectangles: no source",
         [&](opstest::Inputs&) { return RstGetLabelRectInfoRLE::create(nullptr, &count, &rects); },
         INVALID_PARAM, "RstGetLabelRectInfoRLE::create()"},
        {"rectangles: 8-bit source",
         [&](opstest::Inputs& in) { return RstGetLabelRectInfoRLE::create(bytes(in), &count, &rects); },
         INVALID_DATA, "RstGetLabelRectInfoRLE::create()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, row.text);
    }
}

TEST(RstModifyLabelRLE, RemoveWithAndWithoutRenumbering) {
    const Labels l = {{1, 1, 0, 2, 0, 3, 3, 0, 4}, {0, 2, 2, 0, 3, 0, 4, 4, 4}};
    // Builds a table for four labels plus the background. The pixel counts 10, 20, 30 and 40 make
    // the entries distinguishable after a move. Entries 2 and 4 are then set to 0, which is the
    // mark for removal: the node goes by the table, not by the pixels that are really in the
    // lines.
    auto make_rects = [] {
        std::vector<RstLabelRect> r(5, RstLabelRect{0, 0, 0, 0, 0});
        for (uint32_t i = 1; i <= 4; ++i)
            r[i] = RstLabelRect{i, i, 0, 1, 10 * i};
        r[2].pixel_count = 0;
        r[4].pixel_count = 0;
        return r;
    };
    std::vector<RstLabelRect> rects = make_rects();
    // Without renumbering, labels 2 and 4 turn into background, 1 and 3 keep their numbers, and
    // the table keeps its five entries.
    RstRemoveLabelRLE* kept = RstRemoveLabelRLE::create(labeltest::run_label_source(l, 9), &rects, false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(labeltest::expand_runs(rsttest::read_all(kept), 9),
              (Labels{{1, 1, 0, 0, 0, 3, 3, 0, 0}, {0, 0, 0, 0, 3, 0, 0, 0, 0}}));
    kept->release();
    EXPECT_EQ(rects.size(), 5u);

    // Starts from a fresh table, because the node is given a pointer to it and shortens it when it
    // renumbers.
    rects = make_rects();
    RstRemoveLabelRLE* renumbered =
        RstRemoveLabelRLE::create(labeltest::run_label_source(l, 9), &rects, true);
    ASSERT_NE(renumbered, nullptr);
    EXPECT_EQ(labeltest::expand_runs(rsttest::read_all(renumbered), 9),
              (Labels{{1, 1, 0, 0, 0, 2, 2, 0, 0}, {0, 0, 0, 0, 2, 0, 0, 0, 0}}));
    renumbered->release();
    // Background and the two labels left. The table has to shrink together with the new numbers,
    // or label 2 in the lines would point at the removed entry.
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[1].pixel_count, 10u);
    EXPECT_EQ(rects[2].pixel_count, 30u) << "old entry 3 moved to 2";
}

TEST(RstModifyLabelRLE, Extract) {
    Labels l = {{7, 7, 0, 3, 5, 5, 1, 0}, {0, 3, 3, 3, 0, 7, 0, 2}};
    for (bool renumber : {false, true}) {
        SCOPED_TRACE(renumber);
        // Keeps labels 7 and 3 and turns all others into background. New numbers follow the order
        // of the list, not the size of the label: 7 becomes 1 and 3 becomes 2.
        RstExtractLabelRLE* node =
            RstExtractLabelRLE::create(labeltest::run_label_source(l, 8), {7, 3}, 7, renumber);
        ASSERT_NE(node, nullptr);
        const uint32_t a = renumber ? 1 : 7;
        const uint32_t b = renumber ? 2 : 3;
        EXPECT_EQ(labeltest::expand_runs(rsttest::read_all(node), 8),
                  (Labels{{a, a, 0, b, 0, 0, 0, 0}, {0, b, b, b, 0, a, 0, 0}}));
        node->release();
    }
}

TEST(RstModifyLabelRLE, Refusals) {
    const Labels l = {{1, 0}};
    // A table with one entry has the background alone and so no label to work on, which is
    // refused. The table two has label 1 as well, which leaves the raw image as the fault in its
    // row.
    std::vector<RstLabelRect> one(1, RstLabelRect{0, 0, 0, 0, 0});
    std::vector<RstLabelRect> two(2, RstLabelRect{0, 0, 0, 0, 1});
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"remove: one entry",
         [&](opstest::Inputs& in) {
             return RstRemoveLabelRLE::create(in(labeltest::run_label_source(l, 2)), &one, false);
         },
         INVALID_PARAM, "RstRemoveLabelRLE::create()"},
        {"remove: raw label image",
         [&](opstest::Inputs& in) {
             return RstRemoveLabelRLE::create(in(labeltest::raw_label_source(l, 2)), &two, false);
         },
         INVALID_DATA, "RstRemoveLabelRLE::create()"},
        {"extract: empty list",
         [&](opstest::Inputs& in) {
             return RstExtractLabelRLE::create(in(labeltest::run_label_source(l, 2)), {}, 1, false);
         },
         INVALID_PARAM, "RstExtractLabelRLE::create()"},
        {"extract: label count 0",
         [&](opstest::Inputs& in) {
             return RstExtractLabelRLE::create(in(labeltest::run_label_source(l, 2)), {1}, 0, false);
         },
         INVALID_PARAM, "RstExtractLabelRLE::create()"},
        {"extract: listed label above the count",
         [&](opstest::Inputs& in) {
             // Label 9 cannot occur with a label count of 1, so the list is refused before any
             // line is read.
             return RstExtractLabelRLE::create(in(labeltest::run_label_source(l, 2)), {9}, 1, true);
         },
         INVALID_PARAM, "RstExtractLabelRLE::create()"},
        {"extract: raw label image",
         [&](opstest::Inputs& in) {
             return RstExtractLabelRLE::create(in(labeltest::raw_label_source(l, 2)), {1}, 1, false);
         },
         INVALID_DATA, "RstExtractLabelRLE::create()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, row.text);
    }
}

TEST(RstModifyLabelRLE, LabelsBeyondTheCountAreDropped) {
    // A run label above the table's size must not index past it.
    const Labels l = {{1, 40, 2}};
    // The table covers labels 0 to 2 and no entry is marked for removal, so label 40 can vanish
    // only for being out of range.
    std::vector<RstLabelRect> rects(3, RstLabelRect{0, 0, 0, 0, 1});
    RstRemoveLabelRLE* node = RstRemoveLabelRLE::create(labeltest::run_label_source(l, 3), &rects, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(labeltest::expand_runs(rsttest::read_all(node), 3), (Labels{{1, 0, 2}}));
    node->release();
}

} // namespace
