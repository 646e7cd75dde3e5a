/*
 * Checks blob labelling and cluster merging against results worked out independently. The label
 * tests draw a small class map as text, feed it row by row through the top-down pass, run the
 * bottom-up pass and compare ids, boxes, weights and mean colours. The merge tests build the same
 * random input twice, give one copy to the library and the other to a plain quadratic walk, and
 * compare the two lists as text. That text holds list order, member order and truncated colour
 * means, so both sides must take clusters in the same order, not merely end with similar groups.
 */
#include "compactpdf/src/MltP.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

// Labelling over a class map drawn as text: '#' dark (1), '.' flat (2), 'o' light (3).
struct Labelling {
    // Declared before ctx, so they exist when NewContext receives them and are still alive when
    // the destructor destroys the context.
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    // ctx->params points into this array, so a Labelling must stay where it was constructed; a
    // copy would share the context and leave it tied to the first object's table.
    unsigned char table[256];
    MltPRun run{};
    std::vector<std::string> map;

    // Needs at least one row, and each row as long as the first: the width comes from map[0] and
    // Row indexes each line up to it.
    Labelling(std::vector<std::string> classes, const unsigned char* actions) : map(std::move(classes)) {
        std::memcpy(table, actions, 256);
        ctx->params.T2BTECTab = table;
        ctx->params.T2BTECTabSize = 256;
        run.ctx = ctx;
        run.params = &ctx->params;
        run.width = static_cast<int>(map[0].size());
        run.height = static_cast<int>(map.size());
        run.gray = 1;
        run.enhSamples = 1;
        run.lastTop2BotNote = run.lastBot2TopNote = -1;
        run.labelStride = run.width + 4;
        run.labels = static_cast<unsigned char*>(
            SState_CallocLrg(ctx, static_cast<size_t>(run.height) * run.labelStride, 1));
        run.enhanced = static_cast<unsigned char*>(
            SState_CallocLrg(ctx, static_cast<size_t>(run.height) * run.width, 1));
        run.linkTables =
            static_cast<unsigned char*>(SState_CallocLrg(ctx, static_cast<size_t>(run.height + 1) * 512, 1));
        // Row 0 holds 10, row 1 holds 11 and so on, so the mean colour of a blob shows which rows
        // its pixels were taken from.
        for (int y = 0; y < run.height; ++y)
            for (int x = 0; x < run.width; ++x)
                MltP_EnhRow(&run, 0, y)[x] = static_cast<unsigned char>(10 + y);
    }
    ~Labelling() { SState_Destroy(ctx); }

    static int Class(char c) { return c == '#' ? 1 : (c == 'o' ? 3 : 2); }
    // Needs room for width + 4 entries: three flat ones, the pixels, one flat one. For width 14
    // the pixels lie at 3 to 16 and entry 17 is flat. Callers pass the address of entry 3, so
    // reading just left or right of the row finds a flat pixel.
    void Row(int y, unsigned char* out) const {
        out[0] = out[1] = out[2] = 2;
        for (int x = 0; x < run.width; ++x)
            out[3 + x] = static_cast<unsigned char>(Class(map[y][x]));
        out[3 + run.width] = 2;
    }
    // Rows go in from the top, each with the classes of the row above it; row 0 has none and gets
    // its own classes instead.
    void Top2Bot() {
        std::vector<unsigned char> above(run.width + 4), row(run.width + 4);
        for (int y = 0; y < run.height; ++y) {
            Row(y, row.data());
            Row(y == 0 ? 0 : y - 1, above.data());
            MltP_Top2Bot(&run, y, above.data() + 3, row.data() + 3);
        }
    }
    // The bottom-up pass works on the labels left by the top-down pass, so this order is fixed.
    // Afterwards run.list holds the blobs, and the test has to free that array before the context
    // goes.
    void Run() {
        Top2Bot();
        MltP_Bot2Top(&run);
    }
};

// The table of the default parameter file: dark and light pixels join neighbours of
// their own class; flat pixels, and pixels touching flat ones, cut. The light frame of
// each map touches the flat page margin and so never becomes a blob.
void SameClassTable(unsigned char t[256]) {
    // Bits 0-1 of the index are the pixel's class, bits 2-3 the left one and bits 4-5 the one
    // above; the top two bits change nothing. Index 21 (1 + 4 + 16) is dark with dark left and
    // above and gives 5, index 53 (1 + 4 + 48) has a light pixel above and gives 2, and index 61
    // (1 + 12 + 48) matches neither neighbour and gives 8.
    for (int i = 0; i < 256; ++i) {
        const int c = i & 3, left = (i >> 2) & 3, up = (i >> 4) & 3;
        if (c != 1 && c != 3)
            t[i] = 1;
        else if (left == 2 || up == 2 || left == 0 || up == 0)
            t[i] = 1;
        else if (left == c && up == c)
            t[i] = 5;
        else if (left == c)
            t[i] = 2;
        else if (up == c)
            t[i] = 4;
        else
            t[i] = 8;
    }
}

// With this table each pixel asks for a label of its own. Labels are bytes and 0 means none, so a
// row has ids 1 to 255: pixel 254 takes the last one and pixels from 255 on stay 0.
TEST(MltPLabelTest, EveryPixelNewRunsOutAfter255LabelsPerRow) {
    unsigned char zeros[256] = {};
    Labelling l({std::string(300, '#'), std::string(300, '#')}, zeros);
    l.Top2Bot();
    const unsigned char* row0 = MltP_LabelRow(&l.run, 0);
    EXPECT_EQ(row0[0], 1);
    EXPECT_EQ(row0[254], 255);
    EXPECT_EQ(row0[255], 0);
    EXPECT_EQ(row0[299], 0);
    EXPECT_TRUE(l.infos.Contains("  MltP_Top2Bot: 256 ids per scan   scn:    0   pix:  255\n"));
    // The supply of ids starts afresh on each row, so row 1 runs out at the same pixel as row 0.
    EXPECT_TRUE(l.infos.Contains("  MltP_Top2Bot: 256 ids per scan   scn:    1   pix:  255\n"));
    MltP_Bot2Top(&l.run);
    // Row 1 takes all 255 ids; row 0 finds none left.
    EXPECT_TRUE(l.infos.Contains("  MltP_Bot2Top: 256 ids per scan   scn:    0\n"));
    EXPECT_EQ(l.run.list.count, 255);
    EXPECT_EQ(MltP_LabelRow(&l.run, 0)[0], 0);
    SState_Free(l.ctx, l.run.list.blobs);
}

// Box edges are inclusive, and the weight is the number of dark pixels. The second shape, for
// example, has 9 + 3 + 2 + 5 + 4 = 23 of them in columns 2 to 10 and rows 1 to 4.
struct ShapeRow {
    const char* why;
    std::vector<std::string> map;
    int blobs;
    int weight; // of the first blob
    int left, top, right, bottom;
};

TEST(MltPLabelTest, ShapesBecomeBlobs) {
    unsigned char t[256];
    SameClassTable(t);
    const ShapeRow rows[] = {
        {"U whose arms meet lower down is one blob",
         {"oooooooooooooo", "oooooooooooooo", "ooo##oooo##ooo", "ooo##oooo##ooo", "ooo##oooo##ooo",
          "ooo########ooo", "ooo########ooo", "oooooooooooooo"},
         1,
         2 * 3 * 2 + 8 * 2,
         3,
         2,
         10,
         6},
        {"arms joined above, a run that meets the second arm joins the first",
         {"oooooooooooooo", "oo#########ooo", "oo##oooooo#ooo", "oo##oo#####ooo", "oo##oo##oooooo",
          "oooooooooooooo"},
         1,
         9 + 3 + 2 + 5 + 4,
         2,
         1,
         10,
         4},
        {"two strokes are two blobs, the lower one first",
         {"oooooooo", "oo###ooo", "oooooooo", "oooooooo", "o######o", "oooooooo"},
         2,
         6,
         1,
         4,
         6,
         4},
    };
    for (const ShapeRow& r : rows) {
        SCOPED_TRACE(r.why);
        Labelling l(r.map, t);
        l.Run();
        // Has to stop the test on a wrong count, because blobs[0] is read next and an empty list
        // would have no such element.
        ASSERT_EQ(l.run.list.count, r.blobs);
        const MltPBlob& b = l.run.list.blobs[0];
        EXPECT_EQ(b.weight, r.weight);
        EXPECT_EQ(b.left, r.left);
        EXPECT_EQ(b.top, r.top);
        EXPECT_EQ(b.right, r.right);
        EXPECT_EQ(b.bottom, r.bottom);
        // The label map holds the blob id exactly on the dark pixels of the blob.
        for (int y = 0; y < l.run.height; ++y)
            for (int x = 0; x < l.run.width; ++x) {
                // Pixels outside the first blob's box are not compared, so the upper of the two
                // strokes is covered only by the blob count.
                const bool inBox = x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
                if (inBox) {
                    EXPECT_EQ(MltP_LabelRow(&l.run, y)[x] == b.id, r.map[y][x] == '#') << x << "," << y;
                }
            }
        // Mean of the enhanced values 10 + row over the blob's pixels.
        int sum = 0;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x)
                sum += r.map[y][x] == '#' ? 10 + y : 0;
        // Adding half the weight rounds to the nearest integer. The U has 4 pixels in each of rows
        // 2 to 4 and 8 in rows 5 and 6, so the sum is 4 * 39 + 8 * 31 = 404 and (404 + 14) / 28
        // gives 14.
        EXPECT_EQ(b.colour[0], (sum + b.weight / 2) / b.weight);
        EXPECT_EQ(b.colour[1], 128);
        SState_Free(l.ctx, l.run.list.blobs);
    }
}

// The spatial merge against a walk of every later cluster for each cluster, written out here: the same
// clusters must survive with the same boxes, colours, weights and member order. Colours lie close to a
// few shades so that merges chain and shift the running means, which makes the outcome depend on the
// order in which clusters are taken.
struct SpatialRecord {
    // colour holds luminance, Cb and Cr in that order, as ReferenceNear reads them. Box edges are
    // inclusive.
    int left, right, top, bottom, colour[3], weight;
};

// Folds s into t and leaves s without members, so the caller may drop it. The colour is a weighted
// mean cut to an integer: weight 100 at 50 into weight 300 at 40 gives 17000 / 400 = 42. The lost
// fraction is why the order of merges shows in the result.
void ReferenceMerge(MltPBlob& t, MltPBlob& s) {
    // Taken before t.weight changes, and in 64 bits because weight times colour, summed over both,
    // can exceed an int.
    const long long ws = s.weight, wt = t.weight;
    if (ws + wt > 0)
        for (int k = 0; k < 3; ++k)
            t.colour[k] = static_cast<int>((ws * s.colour[k] + wt * t.colour[k]) / (ws + wt));
    t.left = std::min(t.left, s.left);
    t.right = std::max(t.right, s.right);
    t.top = std::min(t.top, s.top);
    t.bottom = std::max(t.bottom, s.bottom);
    t.weight = static_cast<int>(std::min<long long>(ws + wt, kMltPMaxWeight));
    // The members of s go in front of those of t: t with 1 and s with 5 gives 5, 1. Walking to the
    // tail is needed because the lists are singly linked.
    if (s.members != nullptr) {
        MltPBlob* tail = s.members;
        while (tail->next != nullptr)
            tail = tail->next;
        tail->next = t.members;
        t.members = s.members;
        s.members = nullptr;
    }
}

// In grey mode mergeDistance limits a plain luminance difference, in colour a sum of squares; both
// comparisons are strict.
bool ReferenceNear(const MltPRun& run, const MltPBlob& a, const MltPBlob& b) {
    if (run.gray)
        return std::abs(a.colour[0] - b.colour[0]) < run.mergeDistance;
    const int dCr = a.colour[2] - b.colour[2], dCb = a.colour[1] - b.colour[1];
    // Luminance counts half. The shift rounds down, so a difference of 5 gives 2 but -5 gives -3;
    // which cluster is passed first can therefore decide a close case.
    const int q = (a.colour[0] - b.colour[0]) >> 1;
    return dCr * dCr + dCb * dCb + q * q < run.mergeDistance;
}

// Edges are inclusive, so boxes sharing one column overlap: right 10 meets left 10 but not left
// 11.
bool ReferenceOverlap(const MltPBlob& a, const MltPBlob& b) {
    return !(a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top);
}

// Clusters with one member blob each, as records of the run's context; member blobs from `blobs`.
MltPBlob* BuildClusters(SState* ctx, const std::vector<SpatialRecord>& records,
                        std::vector<MltPBlob>& blobs) {
    // The vector gets its final size before addresses are taken. The clusters point at its
    // elements, so the caller must not resize it while they are in use.
    blobs.assign(records.size(), MltPBlob{});
    MltPBlob* head = nullptr;
    // Going backwards while prepending leaves the list in the order of the records. No records
    // give a null list.
    for (size_t i = records.size(); i-- > 0;) {
        auto* c = static_cast<MltPBlob*>(SState_Malloc(ctx, sizeof(MltPBlob)));
        *c = MltPBlob{};
        const SpatialRecord& r = records[i];
        c->left = r.left;
        c->right = r.right;
        c->top = r.top;
        c->bottom = r.bottom;
        std::copy(r.colour, r.colour + 3, c->colour);
        c->weight = r.weight;
        blobs[i].id = static_cast<int>(i);
        c->members = &blobs[i];
        c->next = head;
        head = c;
    }
    return head;
}

// One line per cluster, with the member ids in list order, so a different order of clusters or
// members fails the comparison just as a different box does.
std::string DescribeClusters(const MltPBlob* head) {
    std::string out;
    for (const MltPBlob* c = head; c != nullptr; c = c->next) {
        out += std::to_string(c->left) + "," + std::to_string(c->right) + "," + std::to_string(c->top) + "," +
               std::to_string(c->bottom) + " w" + std::to_string(c->weight) + " c" +
               std::to_string(c->colour[0]) + "/" + std::to_string(c->colour[1]) + "/" +
               std::to_string(c->colour[2]) + " m";
        for (const MltPBlob* m = c->members; m != nullptr; m = m->next)
            out += " " + std::to_string(m->id);
        out += "\n";
    }
    return out;
}

TEST(MltPMerge, SpatialMergeMatchesAWalkOfEveryPair) {
    struct Case {
        const char* name;
        int gray, count, maxSide, pageSide, mergeDistance;
        unsigned seed;
        bool textLines = false; // glyph boxes along lines in reading order, as a page gives them
        // 0 means the same side as the boxes use, and -1 is raised to 0 below to declare an empty
        // page.
        int runSide = 0;        // the page side the run declares, when not the one the boxes lie on
    };
    const Case cases[] = {
        {"many small clusters on a page", 0, 3000, 80, 1000, 60, 1},
        {"dense, long chains of merges", 0, 800, 120, 600, 200, 2},
        {"grey mode", 1, 1500, 80, 700, 6, 3},
        {"a few huge boxes among small ones", 0, 400, 1500, 2000, 80, 4},
        {"boxes reaching past the page edges", 0, 500, 300, 400, 60, 5},
        {"two clusters", 0, 2, 50, 60, 1000, 6},
        {"one cluster", 0, 1, 50, 60, 1000, 7},
        {"text lines in reading order", 0, 3000, 30, 1200, 400, 8, true},
        {"text lines in reading order, grey", 1, 2000, 30, 1000, 12, 9, true},
        // The grid lies over the page the run declares; boxes off that page share its edge cells.
        {"boxes far past the page the run declares", 0, 1500, 80, 1000, 60, 10, false, 100},
        {"a run that declares an empty page", 0, 600, 80, 1000, 60, 11, true, -1},
        {"tiny glyphs along lines, a fine grid", 0, 3000, 12, 600, 200, 12, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The seed fixes the generator, but the distributions may yield other values in another
        // standard library. The test therefore compares two results of one run and stores no
        // expected numbers.
        std::mt19937 rng(k.seed);
        std::uniform_int_distribution<int> pos(-k.maxSide / 2, k.pageSide), side(0, k.maxSide), shade(0, 3),
            jitter(-6, 6), weight(1, 5000);
        std::vector<SpatialRecord> records(static_cast<size_t>(k.count));
        for (size_t i = 0; i < records.size(); ++i) {
            SpatialRecord& r = records[i];
            r.left = pos(rng);
            r.top = pos(rng);
            if (k.textLines) {
                // Glyphs at a pitch of 2/3 of the largest side on lines twice as far apart.
                const int pitch = 2 * k.maxSide / 3, perLine = k.pageSide / pitch;
                r.left = static_cast<int>(i % static_cast<size_t>(perLine)) * pitch + jitter(rng);
                r.top = static_cast<int>(i / static_cast<size_t>(perLine)) * 2 * k.maxSide + jitter(rng);
            }
            // Mostly small boxes, now and then one of the largest size.
            const int w = k.textLines ? (k.maxSide + side(rng)) / 2
                                      : (rng() % 8 == 0 ? k.maxSide : side(rng) / 4),
                      h = k.textLines ? (k.maxSide + side(rng)) / 2
                                      : (rng() % 8 == 0 ? k.maxSide : side(rng) / 4);
            r.right = r.left + w;
            r.bottom = r.top + h;
            const int s = shade(rng);
            // Neighbouring shades differ by about 50 in luminance and 10 in each chroma, which
            // ReferenceNear counts as 625 + 100 + 100 = 825 before jitter.
            r.colour[0] = 40 + 50 * s + jitter(rng);
            r.colour[1] = 128 - 10 * s + jitter(rng);
            r.colour[2] = 128 + 10 * s + jitter(rng);
            r.weight = weight(rng);
        }
        Messages errors, infos;
        SState* ctx = NewContext(errors, infos);
        MltPRun run{};
        run.ctx = ctx;
        run.params = &ctx->params;
        run.width = k.runSide == 0 ? k.pageSide : std::max(k.runSide, 0);
        run.height = run.width;
        run.gray = k.gray;
        run.mergeDistance = k.mergeDistance;

        std::vector<MltPBlob> ourBlobs, referenceBlobs;
        // Merging relinks clusters and members in place, so each side needs its own clusters and
        // its own member blobs.
        MltPBlob* ours = BuildClusters(ctx, records, ourBlobs);
        MltPBlob* reference = BuildClusters(ctx, records, referenceBlobs);
        MltP_MergeSpacial(&run, ours);
        int merges = 0;
        for (MltPBlob* a = reference; a != nullptr; a = a->next) {
            // link is the pointer that leads to b. Removing b is one assignment, after which link
            // already leads to the next candidate; it moves on only past a cluster that is kept. A
            // cluster passed over is not tried again for this a, even if a grows to reach it
            // later.
            for (MltPBlob** link = &a->next; *link != nullptr;) {
                MltPBlob* b = *link;
                if (ReferenceNear(run, *a, *b) && ReferenceOverlap(*a, *b)) {
                    *link = b->next;
                    ReferenceMerge(*a, *b);
                    SState_Free(ctx, b);
                    ++merges;
                } else {
                    link = &b->next;
                }
            }
        }
        // Guards against a case that proves nothing: 3000 clusters need more than 300 merges and
        // must leave at least two clusters. The cases with one and two clusters cannot meet such
        // limits.
        if (k.count > 100) {
            EXPECT_GT(merges, k.count / 10) << "the case must exercise merging";
            EXPECT_LT(merges, k.count - 1) << "the case must keep several clusters";
        }
        EXPECT_EQ(DescribeClusters(ours), DescribeClusters(reference));
        // Only the surviving cluster records are freed here; the member blobs belong to the two
        // vectors.
        for (MltPBlob* list : {ours, reference}) {
            while (list != nullptr) {
                MltPBlob* next = list->next;
                SState_Free(ctx, list);
                list = next;
            }
        }
        EXPECT_TRUE(errors.texts.empty()) << errors.All();
        SState_Destroy(ctx);
    }
}

} // namespace

// The grouping of blobs into clusters with a plain walk: each blob, in list order, joins the first
// cluster of its bin near in colour and that cluster's first sub-cluster (newest first) that the blob's
// neighbourhood overlaps, or starts one; then the bins merge within themselves and in a pyramid of ever
// larger bins; the sub-cluster lists of the clusters are joined. Records live in `store`.
class ReferenceClustering {
public:
    // Works on two levels: the members of a cluster are sub-clusters, and the members of a
    // sub-cluster are blobs. It relinks the blobs passed in and returns records owned by store_,
    // so both must outlive the use of the result.
    MltPBlob* run(const MltPRun& run, std::vector<MltPBlob>& blobs) {
        const NLayParams& p = *run.params;
        const int lg = p.ClusterBinSizeLg;
        // Rounds up to whole bins: with a bin size of 256 (lg 8) a width of 500 gives 499 >> 8 =
        // 1, so 2 columns, and a width of 256 gives 1.
        int cols = ((run.width - 1) >> lg) + 1, rows = ((run.height - 1) >> lg) + 1;
        std::vector<MltPBlob*> bins(static_cast<size_t>(cols) * rows, nullptr);
        for (MltPBlob& b : blobs) {
            if (b.mark & kMarkNoCluster)
                continue;
            // The widening follows the blob's own size, is cut to an integer and capped: a width
            // of 10 with factor 0.25 gives 2, a width of 20 with factor 2 and cap 12 gives 12.
            const int ex = std::min(p.NbrMaxContext, static_cast<int>((b.right - b.left + 1) * p.NbrDistFac));
            const int ey = std::min(p.NbrMaxContext, static_cast<int>((b.bottom - b.top + 1) * p.NbrDistFac));
            // The widened copy is what gets compared and merged; the blob keeps its own box. With
            // its links cleared, merging the copy changes box, colour and weight but no member
            // list.
            MltPBlob ext = b;
            ext.left -= ex;
            ext.right += ex;
            ext.top -= ey;
            ext.bottom += ey;
            ext.next = ext.members = nullptr;
            b.next = nullptr;
            // The bin comes from the corner of the blob itself. The widened corner could be
            // negative and would index outside the grid.
            MltPBlob*& bin = bins[static_cast<size_t>(b.top >> lg) * cols + (b.left >> lg)];
            MltPBlob* cluster = bin;
            while (cluster != nullptr && !ReferenceNear(run, *cluster, ext))
                cluster = cluster->next;
            if (cluster == nullptr) {
                cluster = make(ext);
                cluster->next = bin;
                bin = cluster;
            } else {
                ReferenceMerge(*cluster, ext);
            }
            // Colour alone chose the cluster; position only matters here, among its sub-clusters.
            MltPBlob* sub = cluster->members;
            while (sub != nullptr && !ReferenceOverlap(*sub, ext))
                sub = sub->next;
            if (sub == nullptr) {
                sub = make(ext);
                sub->next = cluster->members;
                cluster->members = sub;
            } else {
                ReferenceMerge(*sub, ext);
            }
            b.next = sub->members;
            sub->members = &b;
        }
        // Each round merges within the bins and then joins blocks of 2 x 2, so 3 columns become 2
        // and then 1. A page with a single bin skips the loop.
        while (cols * rows > 1) {
            for (MltPBlob*& list : bins)
                mergeInList(run, list);
            const int nc = (cols + 1) / 2, nr = (rows + 1) / 2;
            std::vector<MltPBlob*> next(static_cast<size_t>(nc) * nr, nullptr);
            for (int r = 0; r < nr; ++r)
                for (int c = 0; c < nc; ++c) {
                    MltPBlob** tail = &next[static_cast<size_t>(r) * nc + c];
                    // Takes the four bins as top left, top right, bottom left, bottom right. This
                    // order decides which cluster absorbs which in the next round.
                    for (const int rc : {0, 1, 2, 3}) {
                        const int sr = 2 * r + rc / 2, sc = 2 * c + rc % 2;
                        if (sr >= rows || sc >= cols)
                            continue;
                        for (MltPBlob* k = bins[static_cast<size_t>(sr) * cols + sc]; k != nullptr;
                             k = k->next) {
                            *tail = k;
                            tail = &k->next;
                        }
                    }
                }
            bins = next;
            cols = nc;
            rows = nr;
        }
        // The loop merges before it joins, so the last joined list has not been merged yet; for a
        // single bin this is the only merge.
        mergeInList(run, bins[0]);
        MltPBlob* head = nullptr;
        MltPBlob** tail = &head;
        // The clusters are dropped here and only their sub-clusters returned, cluster by cluster.
        for (MltPBlob* c = bins[0]; c != nullptr; c = c->next)
            for (MltPBlob* s = c->members; s != nullptr; s = s->next) {
                *tail = s;
                tail = &s->next;
            }
        return head;
    }

private:
    MltPBlob* make(const MltPBlob& from) {
        store_.push_back(std::make_unique<MltPBlob>(from));
        return store_.back().get();
    }

    static void mergeInList(const MltPRun& run, MltPBlob*& head) {
        // s absorbs later clusters near in colour, and its mean moves with each one, so the next
        // comparison already uses the new colour.
        for (MltPBlob* s = head; s != nullptr; s = s->next) {
            for (MltPBlob** link = &s->next; *link != nullptr;) {
                MltPBlob* c = *link;
                if (ReferenceNear(run, *s, *c)) {
                    *link = c->next;
                    ReferenceMerge(*s, *c);
                } else {
                    link = &c->next;
                }
            }
            // Only the first sub-cluster absorbs others; the rest are not compared with each
            // other. ReferenceMerge puts absorbed members in front, so the first one stems from
            // the cluster absorbed last.
            MltPBlob* first = s->members;
            for (MltPBlob** link = first != nullptr ? &first->next : nullptr;
                 link != nullptr && *link != nullptr;) {
                MltPBlob* sub = *link;
                if (ReferenceOverlap(*first, *sub)) {
                    *link = sub->next;
                    ReferenceMerge(*first, *sub);
                } else {
                    link = &sub->next;
                }
            }
        }
    }

    // Held by pointer so that records keep their addresses as the vector grows; absorbed records
    // stay here until the object goes.
    std::vector<std::unique_ptr<MltPBlob>> store_;
};

// The clustering passes by the sub-clusters no later blob can reach; it must give the same clusters,
// members and order as a walk of every sub-cluster for every blob.
TEST(MltPMerge, ClusteringMatchesAPlainWalkOfEverySubCluster) {
    struct Case {
        const char* name;
        int count, pageSide, maxSide;
        double nbrDistFac;
        int nbrMaxContext, binLg;
        unsigned seed;
        int tallOneIn = 0;     // one blob in this many is as tall as a column
        int markOneIn = 0;     // one blob in this many never clusters
        bool shuffled = false; // blobs out of reading order
        int gray = 0;
    };
    const Case cases[] = {
        {"glyphs in reading order, no neighbourhood", 3000, 500, 24, 0.0, 300, 8, 1},
        {"neighbourhoods twice the glyph, capped", 2000, 1000, 24, 2.0, 12, 7, 2},
        {"tall blobs reach far up among short ones", 1500, 500, 20, 0.25, 60, 8, 3, 40},
        {"blobs that never cluster", 2000, 800, 24, 0.5, 300, 6, 4, 0, 5},
        {"blobs out of reading order", 1500, 800, 24, 0.5, 300, 7, 5, 30, 0, true},
        {"grey mode, one bin for the page", 1500, 600, 24, 0.5, 300, 10, 6, 0, 0, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::mt19937 rng(k.seed);
        std::uniform_int_distribution<int> pos(0, k.pageSide - 1), side(1, k.maxSide), shade(0, 2),
            jitter(-4, 4);
        std::vector<MltPBlob> blobs(static_cast<size_t>(k.count));
        for (size_t i = 0; i < blobs.size(); ++i) {
            MltPBlob& b = blobs[i];
            b = MltPBlob{};
            b.left = pos(rng);
            b.top = pos(rng);
            b.right = b.left + side(rng);
            b.bottom = b.top + (k.tallOneIn > 0 && rng() % k.tallOneIn == 0 ? k.pageSide / 3 : side(rng));
            const int s = shade(rng);
            // Blobs of one shade differ by at most 8 per component, which counts as 64 + 64 + 16 =
            // 144, below the limit of 200. Different shades are at least 52 apart in luminance,
            // 676 or more. The three shades therefore never mix, in grey mode (limit 12) either.
            b.colour[0] = 40 + 60 * s + jitter(rng);
            b.colour[1] = 128 - 10 * s + jitter(rng);
            b.colour[2] = 128 + 10 * s + jitter(rng);
            b.weight = 1 + static_cast<int>(rng() % 400);
            b.mark = k.markOneIn > 0 && rng() % k.markOneIn == 0 ? kMarkLarge : 0;
        }
        if (!k.shuffled)
            std::stable_sort(blobs.begin(), blobs.end(), [](const MltPBlob& a, const MltPBlob& b) {
                return a.top != b.top ? a.top < b.top : a.left < b.left;
            });
        // Ids are given after sorting, so they equal the position in the list handed to both
        // sides.
        for (size_t i = 0; i < blobs.size(); ++i)
            blobs[i].id = static_cast<int>(i);
        // Copied before either side runs, since clustering links the blobs through their next
        // fields.
        std::vector<MltPBlob> referenceBlobs = blobs;

        Messages errors, infos;
        SState* ctx = NewContext(errors, infos);
        ctx->params.NbrDistFac = k.nbrDistFac;
        ctx->params.NbrMaxContext = k.nbrMaxContext;
        ctx->params.ClusterBinSizeLg = k.binLg;
        MltPRun run{};
        run.ctx = ctx;
        run.params = &ctx->params;
        run.width = k.pageSide;
        run.height = k.pageSide;
        run.gray = k.gray;
        run.mergeDistance = k.gray ? 12 : 200;
        run.list.blobs = blobs.data();
        run.list.count = k.count;

        MltPBlob* ours = MltP_BuildClusters(&run);
        ReferenceClustering reference;
        MltPBlob* theirs = reference.run(run, referenceBlobs);
        int clusters = 0;
        for (const MltPBlob* c = theirs; c != nullptr; c = c->next)
            ++clusters;
        // Both limits keep the comparison meaningful: neither a single heap nor blobs left almost
        // all alone would exercise the walk.
        EXPECT_GT(clusters, 10) << "the case must keep many sub-clusters";
        EXPECT_LT(clusters, k.count / 2) << "the case must group blobs";
        EXPECT_EQ(DescribeClusters(ours), DescribeClusters(theirs));
        // The library's records come from the context and are freed one by one; those of the
        // reference go with its object.
        while (ours != nullptr) {
            MltPBlob* next = ours->next;
            SState_Free(ctx, ours);
            ours = next;
        }
        SState_Destroy(ctx);
        EXPECT_TRUE(errors.texts.empty()) << errors.All();
    }
}
