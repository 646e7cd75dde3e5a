/*
 * Runs the per-label histogram nodes on small label images paired with colour or grey images, and
 * compares the results with counts made by direct pixel walks. The raw and run-length nodes count
 * the pixels under a label, while the outer contour node counts the pixels around it. Histograms
 * are complete as soon as create() returns, so a test may read them before it drains the node.
 * Draining must still give the whole input image from its first line. A table of bad inputs pins
 * the status and text of each refusal.
 */
#include "compactpdf/rst/mrc/label/RstLabelHistogram.h"
#include "compactpdf/rst/mrc/label/RstLabelHistogramForAllLabelOuterContourRLE.h"

#include "tests/compactpdf/rst/mrc/label/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using labeltest::Labels;

// The labels come from a flood fill over the picture, not from the labelling nodes, so a fault in
// those nodes cannot disturb the histogram tests. The seed is fixed by the caller, which makes a
// failure repeatable.
Labels random_labels(int w, int h, uint32_t seed) {
    const auto p = labeltest::random_picture(w, h, seed, 45);
    return labeltest::flood_labels(p, w);
}

TEST(RstLabelHistogramForAllLabel, CountsEveryChannelUnderEachLabel) {
    const int w = 23, h = 17;
    const Labels l = random_labels(w, h, 5);
    const uint32_t n = labeltest::max_label(l);
    // Guards the test itself: with too few labels the loops below would prove little about keeping
    // labels apart.
    ASSERT_GT(n, 3u);
    const opstest::Image colour = opstest::random_image(w, h, 3, 99);
    // The list starts with one allocated record to show that create() replaces old content. The
    // test keeps no other pointer to that record, so it can no longer free it once slot 0 is null.
    std::vector<RstLabelChannelHistograms*> result = {new RstLabelChannelHistograms(1)};
    rsttest::FakeLineSource* src = opstest::source_of(colour);
    RstLabelHistogramForAllLabel* node =
        RstLabelHistogramForAllLabel::create(src, labeltest::raw_label_source(l, w), &result, n, nullptr);
    ASSERT_NE(node, nullptr);
    // The list is indexed by the label value itself, so n labels need n + 1 slots. Slot 0 belongs
    // to the background and stays null.
    ASSERT_EQ(result.size(), n + 1);
    EXPECT_EQ(result[0], nullptr);
    // Reference counts by direct walk.
    std::vector<std::array<std::map<int, uint32_t>, 3>> want(n + 1);
    // The reference is indexed by label, then channel, then sample value. Background pixels are
    // dropped by the condition, so want[0] stays empty like result[0].
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const uint32_t v = l[static_cast<size_t>(y)][static_cast<size_t>(x)])
                for (int k = 0; k < 3; ++k)
                    ++want[v][static_cast<size_t>(k)][colour.at(x, y, k)];
    const auto rects = labeltest::rects_of(l, w, n);
    for (uint32_t label = 1; label <= n; ++label) {
        ASSERT_NE(result[label], nullptr);
        ASSERT_EQ(result[label]->channels.size(), 3u);
        for (size_t k = 0; k < 3; ++k) {
            const RstHistogramData& hist = *result[label]->channels[k];
            // A pixel adds one count to each of its three channels, so the total of every channel
            // must equal the pixel count of the label, not three times that count.
            EXPECT_EQ(hist.total, rects[label].pixel_count);
            for (const auto& [value, count] : want[label][k])
                EXPECT_EQ(hist.count(static_cast<uint32_t>(value)), count);
        }
    }
    EXPECT_EQ(opstest::drain(node).rows, colour.rows) << "the colour image passes from its first line";
    // The caller owns the records after create(). Slot 0 is null, and deleting a null pointer does
    // nothing.
    for (auto* r : result)
        delete r;
}

TEST(RstLabelHistogramForAllLabel, ZeroLabelsGiveOneNullElement) {
    // With a label count of 0 the list still grows from empty to one null slot, so code that
    // indexes by label can rely on slot 0 being there.
    const Labels l = {{0, 0}, {0, 0}};
    std::vector<RstLabelChannelHistograms*> result;
    RstLabelHistogramForAllLabel* node =
        RstLabelHistogramForAllLabel::create(opstest::source_of(opstest::random_image(2, 2, 1, 1)),
                                             labeltest::raw_label_source(l, 2), &result, 0, nullptr);
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0], nullptr);
    node->release();
}

TEST(RstLabelHistogramForAllLabelRLE, MatchesTheRawFormAndSkipsEmptyRows) {
    const int w = 19, h = 12;
    Labels l = random_labels(w, h, 8);
    for (int y = 8; y < h; ++y)
        l[static_cast<size_t>(y)].assign(static_cast<size_t>(w), 0); // trailing rows without runs
    // A blank row between rows with runs must be stepped over without losing step with the colour
    // image, which is a different case from the blank rows at the end.
    l[2].assign(static_cast<size_t>(w), 0);
    // Taken after the blanking, so n covers the highest label that is left. A lower label may have
    // lost all its pixels; it then expects an empty histogram.
    const uint32_t n = labeltest::max_label(l);
    const opstest::Image colour = opstest::random_image(w, h, 2, 3);
    std::vector<RstLabelHistogramSet> sets;
    rsttest::FakeLineSource* src = opstest::source_of(colour);
    RstLabelHistogramForAllLabelRLE* node =
        RstLabelHistogramForAllLabelRLE::create(src, labeltest::run_label_source(l, w), &sets, n);
    ASSERT_NE(node, nullptr);
    // Finds where reading may stop. Rows 8 to 11 are blank, so the last row with runs is at most 7
    // and at most 8 of the 12 colour lines may have been read. This has to be checked before
    // drain(), which reads on.
    int lastRowWithRuns = 0;
    for (int y = 0; y < h; ++y)
        if (labeltest::max_label({l[static_cast<size_t>(y)]}) != 0)
            lastRowWithRuns = y;
    EXPECT_EQ(src->position(), static_cast<size_t>(lastRowWithRuns + 1))
        << "no colour read after the last runs";
    // The run form returns one set per colour channel, with the labels inside it. The raw form is
    // the other way round, with one record per label and the channels inside.
    ASSERT_EQ(sets.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        // The reference list starts at label 1, so label v sits at v - 1, while histogram() and
        // total() of the set take the label itself.
        std::vector<RstHistogramData> want(n, RstHistogramData(8));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (const uint32_t v = l[static_cast<size_t>(y)][static_cast<size_t>(x)])
                    want[v - 1].add(colour.at(x, y, static_cast<int>(k)), 1);
        for (uint32_t label = 1; label <= n; ++label) {
            // Comparing the whole count arrays also catches counts in bins that should be empty,
            // which the raw test does not look up one by one.
            EXPECT_EQ(sets[k].histogram(label).counts, want[label - 1].counts);
            EXPECT_EQ(sets[k].total(label), want[label - 1].total);
        }
    }
    EXPECT_EQ(opstest::drain(node).rows, colour.rows);
}

TEST(RstLabelHistogram, Refusals) {
    const Labels l = {{1, 0}};
    std::vector<RstLabelChannelHistograms*> raw;
    std::vector<RstLabelHistogramSet> sets;
    // Holds a single label, so the row that asks for a label count of 2 is too large for it.
    RstLabelHistogramSet set(1, 8);
    auto colour = [](opstest::Inputs& in, int w) {
        return in(opstest::source_of(opstest::random_image(w, 1, 1, 2)));
    };
    // One refused call: make builds the inputs and calls create(), and status and text are the
    // error it must report. A missing image or an unusable label count expects INVALID_PARAM; an
    // image of the wrong kind or size expects INVALID_DATA.
    struct Row {
        const char* why;
        std::function<RstRoot*(opstest::Inputs&)> make;
        int32_t status;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"raw: no label image",
         [&](opstest::Inputs& in) {
             return RstLabelHistogramForAllLabel::create(colour(in, 2), nullptr, &raw, 1, nullptr);
         },
         INVALID_PARAM, "RstLabelHistogramForAllLabel::create()"},
        {"raw: run label image",
         [&](opstest::Inputs& in) {
             return RstLabelHistogramForAllLabel::create(colour(in, 2), in(labeltest::run_label_source(l, 2)),
                                                         &raw, 1, nullptr);
         },
         INVALID_DATA, "RstLabelHistogramForAllLabel::create()"},
        {"raw: sizes differ",
         [&](opstest::Inputs& in) {
             // The colour image is 3 pixels wide and the label image 2, with equal heights, so the
             // width alone causes the refusal.
             return RstLabelHistogramForAllLabel::create(colour(in, 3), in(labeltest::raw_label_source(l, 2)),
                                                         &raw, 1, nullptr);
         },
         INVALID_DATA, "RstLabelHistogramForAllLabel::create()"},
        {"runs: raw label image",
         [&](opstest::Inputs& in) {
             return RstLabelHistogramForAllLabelRLE::create(colour(in, 2),
                                                            in(labeltest::raw_label_source(l, 2)), &sets, 1);
         },
         INVALID_DATA, "RstLabelHistogramForAllLabelRLE::create()"},
        {"runs: no colour image",
         [&](opstest::Inputs& in) {
             return RstLabelHistogramForAllLabelRLE::create(nullptr, in(labeltest::run_label_source(l, 2)),
                                                            &sets, 1);
         },
         INVALID_PARAM, "RstLabelHistogramForAllLabelRLE::create()"},
        {"contour: label count 0",
         [&](opstest::Inputs& in) {
             return RstLabelHistogramForAllLabelOuterContourRLE::create(
                 colour(in, 2), in(labeltest::run_label_source(l, 2)), &set, 0);
         },
         INVALID_PARAM, "RstLabelHistogramForAllLabelOuterContourRLE::create()"},
        {"contour: set smaller than the label count",
         [&](opstest::Inputs& in) {
             return RstLabelHistogramForAllLabelOuterContourRLE::create(
                 colour(in, 2), in(labeltest::run_label_source(l, 2)), &set, 2);
         },
         INVALID_PARAM, "RstLabelHistogramForAllLabelOuterContourRLE::create()"},
        {"contour: raw label image",
         [&](opstest::Inputs& in) {
             return RstLabelHistogramForAllLabelOuterContourRLE::create(
                 colour(in, 2), in(labeltest::raw_label_source(l, 2)), &set, 1);
         },
         INVALID_DATA, "RstLabelHistogramForAllLabelOuterContourRLE::create()"},
        {"contour: three-sample image",
         [&](opstest::Inputs& in) {
             // The set has one histogram per label and no channel index, so the contour node takes
             // one-sample images.
             return RstLabelHistogramForAllLabelOuterContourRLE::create(
                 in(opstest::source_of(opstest::random_image(2, 1, 3, 2))),
                 in(labeltest::run_label_source(l, 2)), &set, 1);
         },
         INVALID_DATA, "RstLabelHistogramForAllLabelOuterContourRLE::create()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        const auto [status, text] = opstest::refusal(row.make);
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(text, row.text);
    }
}

/// Reference surround histogram totals and bins by the definition: every pixel outside L with an
/// 8-neighbour in L counts once for L.
std::vector<RstHistogramData> contour_reference(const Labels& l, int w, const opstest::Image& grey,
                                                uint32_t n) {
    const int h = static_cast<int>(l.size());
    std::vector<RstHistogramData> out(n, RstHistogramData(8));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Labels already found around this pixel. Without it a pixel below the middle of a
            // three-pixel run would count three times for that run instead of once.
            std::vector<uint32_t> seen;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // The window also visits the pixel itself. That does no harm, because the test
                    // below rejects the pixel's own label.
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                        continue;
                    const uint32_t v = l[static_cast<size_t>(ny)][static_cast<size_t>(nx)];
                    // A neighbour counts when its label differs from the pixel's own, even if the
                    // pixel is not background. In {1, 2} the pixel of label 2 therefore belongs to
                    // the surround of label 1, and the other way round.
                    if (v != 0 && v != l[static_cast<size_t>(y)][static_cast<size_t>(x)] &&
                        std::find(seen.begin(), seen.end(), v) == seen.end())
                        seen.push_back(v);
                }
            // The value added is that of the outside pixel at (x, y), not that of the neighbour
            // inside the label.
            for (uint32_t v : seen)
                out[v - 1].add(grey.at(x, y), 1);
        }
    }
    return out;
}

// Builds the surround histograms for n labels and reads the node to its end; the lines it passed
// on go to passed if the caller wants them. The null check is needed because EXPECT_NE does not
// stop the function, and the ASSERT macros cannot be used in a function that returns a value.
RstLabelHistogramSet contour_of(const Labels& l, int w, const opstest::Image& grey, uint32_t n,
                                opstest::Image* passed = nullptr) {
    RstLabelHistogramSet set(n, 8);
    auto* node = RstLabelHistogramForAllLabelOuterContourRLE::create(
        opstest::source_of(grey), labeltest::run_label_source(l, w), &set, n);
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        const opstest::Image out = opstest::drain(node);
        if (passed != nullptr)
            *passed = out;
    }
    return set;
}

TEST(RstLabelHistogramForAllLabelOuterContourRLE, SmallShapes) {
    struct Case {
        const char* why;
        Labels l;
        std::vector<uint32_t> totals;
    };
    // Totals are worked out by hand. A run of n pixels away from the border has n + 2 pixels
    // above, n + 2 below and one at each end, so 2n + 6, which is 12 for n = 3. The ring in the 5
    // by 5 picture has 16 pixels outside and 1 in its hole, so 17. In {0, 1, 1, 0, 2, 0} column 3
    // counts for both labels, which gives 2 and 2.
    const std::vector<Case> cases = {
        {"single pixel inside", {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {8}},
        {"single pixel in a corner", {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {3}},
        {"single pixel on an edge", {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}}, {5}},
        {"run of three inside: 2n + 6", {{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}}, {12}},
        {"ring counts its hole once with its outside",
         {{0, 0, 0, 0, 0}, {0, 1, 1, 1, 0}, {0, 1, 0, 1, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}},
         {17}},
        {"one column between two labels counts for both", {{1, 0, 2}}, {1, 1}},
        {"one row high counts the side columns", {{0, 1, 1, 0, 2, 0}}, {2, 2}},
        {"touching labels count each other's pixels", {{1, 2}, {1, 2}}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int w = static_cast<int>(c.l[0].size());
        const auto n = static_cast<uint32_t>(c.totals.size());
        // The pictures are at most 6 wide, so x + 10 * y differs for every pixel. Counting a wrong
        // pixel then shows up in the bins even when the total is right.
        const opstest::Image grey = opstest::make_image(
            w, static_cast<int>(c.l.size()), 1, [](int x, int y, int) { return uint8_t(x + 10 * y); });
        const RstLabelHistogramSet set = contour_of(c.l, w, grey, n);
        const auto want = contour_reference(c.l, w, grey, n);
        for (uint32_t label = 1; label <= n; ++label) {
            EXPECT_EQ(set.total(label), c.totals[label - 1]);
            EXPECT_EQ(set.histogram(label).counts, want[label - 1].counts);
        }
    }
}

TEST(RstLabelHistogramForAllLabelOuterContourRLE, RandomLabelsMatchTheDefinition) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        const int w = 21 + static_cast<int>(seed), h = 15;
        // Seeds 41 to 46 are used here, and the width grows with the seed from 22 to 27.
        Labels l = random_labels(w, h, seed + 40);
        // Blank bands so that rows without runs around are skipped.
        for (int y = 5; y < 9; ++y)
            l[static_cast<size_t>(y)].assign(static_cast<size_t>(w), 0);
        // Relabel to stay consecutive after blanking.
        const auto p = [&] {
            // Turns the labels back into a plain mask for a new flood fill. Blanking rows 5 to 8
            // may cut one component into an upper and a lower part that still share a number, or
            // remove a component and leave a gap in the numbers.
            std::vector<std::vector<bool>> b;
            for (const auto& row : l) {
                std::vector<bool> r;
                for (uint32_t v : row)
                    r.push_back(v != 0);
                b.push_back(r);
            }
            return b;
        }();
        l = labeltest::flood_labels(p, w);
        const uint32_t n = labeltest::max_label(l);
        const opstest::Image grey = opstest::random_image(w, h, 1, seed);
        opstest::Image passed;
        const RstLabelHistogramSet set = contour_of(l, w, grey, n, &passed);
        const auto want = contour_reference(l, w, grey, n);
        for (uint32_t label = 1; label <= n; ++label) {
            EXPECT_EQ(set.histogram(label).counts, want[label - 1].counts) << "label " << label;
            EXPECT_EQ(set.total(label), want[label - 1].total);
        }
        // The node hands on the grey image unchanged, including the lines in the blank band that
        // add nothing to the histograms.
        EXPECT_EQ(passed.rows, grey.rows);
    }
}

} // namespace
