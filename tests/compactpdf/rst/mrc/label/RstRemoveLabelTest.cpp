/*
 * Checks the nodes that remove labels from a raw label image, either by size or for lack of a
 * solid block. Pictures written as digit strings become label images, and their rectangles become
 * a list of heap records that the node receives by address and may change. Each successful case
 * reads the node's labels back and then looks at the list, because image and list have to agree.
 * Without renumbering a removed label leaves a gap in the numbers; with it the survivors close up
 * and the list shrinks.
 */
#include "compactpdf/rst/mrc/label/RstRemoveLabel.h"
#include "compactpdf/rst/mrc/label/RstLabeling.h"

#include "tests/compactpdf/rst/mrc/label/LabelTestSupport.h"

#include <gtest/gtest.h>

namespace {

using labeltest::Labels;

/// Owned records of a label image's rectangles.
struct RectList {
    std::vector<RstLabelRect*> list;
    // Makes a heap copy of each rectangle, because create() takes a list of pointers and can clear
    // or drop entries.
    explicit RectList(const std::vector<RstLabelRect>& rects) {
        for (const auto& r : rects)
            list.push_back(new RstLabelRect(r));
    }
    // Deletes what the list holds at the end of the test, so a record that was dropped from the
    // list on the way is no longer freed here.
    ~RectList() {
        for (auto* r : list)
            delete r;
    }
};

// A dot is background 0 and a digit is its own label, so "1.2" becomes {1, 0, 2}. One character
// per pixel limits the pictures to labels 1 to 9.
Labels labels_from(const std::vector<std::string>& rows) {
    Labels out;
    for (const auto& r : rows) {
        std::vector<uint32_t> line;
        for (char c : r)
            line.push_back(c == '.' ? 0u : static_cast<uint32_t>(c - '0'));
        out.push_back(line);
    }
    return out;
}

// Consumes the node: it is released after the read, so header checks, skips and resets have to
// come before this call.
Labels read_labels(RstRoot* node) {
    const Labels out = labeltest::labels_of(rsttest::read_all(dynamic_cast<RstRead*>(node)));
    node->release();
    return out;
}

TEST(RstRemoveArea, SizeMinimums) {
    // 1: 1 pixel; 2: 3 wide, 1 high; 3: 2 x 3 block; 4: 1 wide, 3 high.
    const Labels l = labels_from({"1.222.4", "......4", "33....4", "33.....", "33....."});
    const uint32_t n = 4;
    struct Case {
        const char* why;
        // The order is pixel count, width, height.
        RstAreaThresholds t;
        bool renumber;
        Labels want;
        std::vector<uint32_t> counts; // pixel counts of the list afterwards
    };
    // Entry 0 of the list stands for the background, so four labels need five entries. Without
    // renumbering a removed label keeps its entry with a count of 0: label 1 under {2, 0, 0}. With
    // renumbering the entries go too: a minimum width of 2 drops labels 1 and 4, each one pixel
    // wide, then 2 becomes 1 and 3 becomes 2, leaving the counts {0, 3, 6}.
    const std::vector<Case> cases = {
        {"sizes 0 0 0 remove nothing", {0, 0, 0}, false, l, {0, 1, 3, 6, 3}},
        {"at least 2 pixels",
         {2, 0, 0},
         false,
         labels_from({"..222.4", "......4", "33....4", "33.....", "33....."}),
         {0, 0, 3, 6, 3}},
        {"at least 2 wide, renumbered",
         {0, 2, 0},
         true,
         labels_from({"..111..", ".......", "22.....", "22.....", "22....."}),
         {0, 3, 6}},
        {"at least 2 high, renumbered",
         {0, 0, 2},
         true,
         labels_from({"......2", "......2", "11....2", "11.....", "11....."}),
         {0, 6, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RectList rects(labeltest::rects_of(l, 7, n));
        RstRemoveArea* node =
            RstRemoveArea::create(labeltest::raw_label_source(l, 7), &rects.list, &c.t, c.renumber, nullptr);
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(RstLabeling::is_label_image(RstHeader(node)));
        EXPECT_EQ(read_labels(node), c.want);
        ASSERT_EQ(rects.list.size(), c.counts.size());
        for (size_t i = 0; i < c.counts.size(); ++i)
            EXPECT_EQ(rects.list[i]->pixel_count, c.counts[i]) << "entry " << i;
    }
}

TEST(RstRemoveArea, CallerClearedEntries) {
    const Labels l = labels_from({"1.2.3", "1.2.3"});
    RectList rects(labeltest::rects_of(l, 5, 3));
    // This overload takes no thresholds; a count of 0 set by the caller is what marks label 2 for
    // removal.
    rects.list[2]->pixel_count = 0;
    RstRemoveArea* node =
        RstRemoveArea::create(labeltest::raw_label_source(l, 5), &rects.list, true, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(read_labels(node), labels_from({"1...2", "1...2"}));
    ASSERT_EQ(rects.list.size(), 3u);
    // Old label 3 starts at column 4 of "1.2.3", so its record must have moved down to entry 2
    // along with the new number.
    EXPECT_EQ(rects.list[2]->left, 4u);
}

TEST(RstRemoveArea, SkipAndReset) {
    const Labels l = labels_from({"1..", ".2.", "..3"});
    RectList rects(labeltest::rects_of(l, 3, 3));
    const RstAreaThresholds t{0, 0, 0};
    RstRemoveArea* node =
        RstRemoveArea::create(labeltest::raw_label_source(l, 3), &rects.list, &t, false, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->skip(2), 2);
    // One line is three labels of four bytes.
    std::vector<uint8_t> line(12);
    ASSERT_EQ(node->read(line.data()), 12);
    EXPECT_EQ(labeltest::labels_of({line}), (Labels{{0, 0, 3}}));
    // The three rows are used up by skip(2) and one read, so a further skip passes none instead of
    // failing.
    EXPECT_EQ(node->skip(4), 0);
    node->reset();
    EXPECT_EQ(read_labels(node), l);
}

TEST(RstRemoveThinLine, KeepsOnlyLabelsWithASolidBlock) {
    struct Case {
        const char* why;
        std::vector<std::string> rows;
        uint32_t size;
        std::vector<bool> kept; // per label
    };
    // The expectations fit a solid square of 2 * size pixels a side. At size 2 that is 4 x 4:
    // three full rows are too low however wide they are, while the notched shape still has the
    // square in columns 0 to 3 of rows 0 to 3. At size 1 it is 2 x 2, which the one-pixel-wide
    // label 2 cannot hold.
    const std::vector<Case> cases = {
        {"4 x 4 square survives size 2", {"1111.", "1111.", "1111.", "1111.", "....."}, 2, {true}},
        {"3 rows high is removed at size 2", {"11111", "11111", "11111", ".....", "....."}, 2, {false}},
        {"diagonal one pixel thick goes at size 2",
         {"1....", ".1...", "..1..", "...1.", "....1"},
         2,
         {false}},
        {"size 1: every examined label survives", {"11..2", "11..2", "....."}, 1, {true, false}},
        {"square with a notch still holds a block",
         {"111111", "111111", "111111", "11111.", "1.1111"},
         2,
         {true}},
        {"two labels, one thin and one solid",
         {"1111...", "1111...", "1111...", "1111...", ".......", "2222222"},
         2,
         {true, false}},
    };
    for (const Case& c : cases) {
        for (bool renumber : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (renumber ? " renumbered" : ""));
            const Labels l = labels_from(c.rows);
            const int w = static_cast<int>(c.rows[0].size());
            const auto n = static_cast<uint32_t>(c.kept.size());
            RectList rects(labeltest::rects_of(l, w, n));
            RstRemoveThinLine* node =
                RstRemoveThinLine::create(labeltest::raw_label_source(l, w), &rects.list, c.size, renumber);
            ASSERT_NE(node, nullptr);
            // Expected: removed labels cleared, survivors renumbered in order when asked.
            std::vector<uint32_t> map(n + 1, 0);
            // Counts the survivors so far. The map's entry 0 stays 0, so background pixels pass
            // through the loop below unchanged.
            uint32_t next = 0;
            for (uint32_t j = 1; j <= n; ++j)
                if (c.kept[j - 1])
                    map[j] = renumber ? ++next : j;
            Labels want = l;
            for (auto& row : want)
                for (auto& v : row)
                    v = map[v];
            EXPECT_EQ(read_labels(node), want);
            // The background entry is kept even when no label survives: with one label removed,
            // the list has 1 entry after renumbering and 2 without it.
            EXPECT_EQ(rects.list.size(), renumber ? next + 1 : n + 1);
        }
    }
}

TEST(RstRemoveLabel, Refusals) {
    const Labels l = {{1, 0}};
    // Holds the background entry alone, which is too short a list since it describes no label.
    RectList one({RstLabelRect{0, 0, 0, 0, 0}});
    RectList two(labeltest::rects_of(l, 2, 1));
    const RstAreaThresholds t{1, 1, 1};
    // Eight-bit samples with a valid size: a good image, but not a label image.
    auto bytes = [](opstest::Inputs& in) {
        return in(opstest::source_of(opstest::make_image(2, 1, 1, [](int, int, int) { return uint8_t{1}; })));
    };
    struct Row {
        const char* why;
        // Runs inside refusal(), so a row's source is built when that row is tried and not with
        // the table.
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
        const char* text;
    };
    // A bad argument (no source, a list of one entry, size 0) gives INVALID_PARAM, while a source
    // of the wrong format gives INVALID_DATA. A run-coded label image counts as the wrong format
    // here, although it carries labels.
    const std::vector<Row> rows = {
        {"area: no source",
         [&](opstest::Inputs&) { return RstRemoveArea::create(nullptr, &two.list, &t, false, nullptr); },
         INVALID_PARAM, "RstRemoveArea::create()"},
        {"area: one entry",
         [&](opstest::Inputs& in) {
             return RstRemoveArea::create(in(labeltest::raw_label_source(l, 2)), &one.list, false, nullptr);
         },
         INVALID_PARAM, "RstRemoveArea::create()"},
        {"area: 8-bit image",
         [&](opstest::Inputs& in) { return RstRemoveArea::create(bytes(in), &two.list, &t, false, nullptr); },
         INVALID_DATA, "RstRemoveArea::create()"},
        {"area: run label image",
         [&](opstest::Inputs& in) {
             return RstRemoveArea::create(in(labeltest::run_label_source(l, 2)), &two.list, false, nullptr);
         },
         INVALID_DATA, "RstRemoveArea::create()"},
        {"thin: size 0",
         [&](opstest::Inputs& in) {
             return RstRemoveThinLine::create(in(labeltest::raw_label_source(l, 2)), &two.list, 0, false);
         },
         INVALID_PARAM, "RstRemoveThinLine::create()"},
        {"thin: 8-bit image",
         [&](opstest::Inputs& in) { return RstRemoveThinLine::create(bytes(in), &two.list, 2, false); },
         INVALID_DATA, "RstRemoveThinLine::create()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, row.text);
    }
}

} // namespace
