#include "compactpdf/src/MltP.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

// Labelling over a class map drawn as text: '#' dark (1), '.' flat (2), 'o' light (3).
struct Labelling {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    unsigned char table[256];
    MltPRun run{};
    std::vector<std::string> map;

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
        for (int y = 0; y < run.height; ++y)
            for (int x = 0; x < run.width; ++x)
                MltP_EnhRow(&run, 0, y)[x] = static_cast<unsigned char>(10 + y);
    }
    ~Labelling() { SState_Destroy(ctx); }

    static int Class(char c) { return c == '#' ? 1 : (c == 'o' ? 3 : 2); }
    void Row(int y, unsigned char* out) const {
        out[0] = out[1] = out[2] = 2;
        for (int x = 0; x < run.width; ++x)
            out[3 + x] = static_cast<unsigned char>(Class(map[y][x]));
        out[3 + run.width] = 2;
    }
    void Top2Bot() {
        std::vector<unsigned char> above(run.width + 4), row(run.width + 4);
        for (int y = 0; y < run.height; ++y) {
            Row(y, row.data());
            Row(y == 0 ? 0 : y - 1, above.data());
            MltP_Top2Bot(&run, y, above.data() + 3, row.data() + 3);
        }
    }
    void Run() {
        Top2Bot();
        MltP_Bot2Top(&run);
    }
};

// The table of the default parameter file: dark and light pixels join neighbours of
// their own class; flat pixels, and pixels touching flat ones, cut. The light frame of
// each map touches the flat page margin and so never becomes a blob.
void SameClassTable(unsigned char t[256]) {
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
    EXPECT_TRUE(l.infos.Contains("  MltP_Top2Bot: 256 ids per scan   scn:    1   pix:  255\n"));
    MltP_Bot2Top(&l.run);
    // Row 1 takes all 255 ids; row 0 finds none left.
    EXPECT_TRUE(l.infos.Contains("  MltP_Bot2Top: 256 ids per scan   scn:    0\n"));
    EXPECT_EQ(l.run.list.count, 255);
    EXPECT_EQ(MltP_LabelRow(&l.run, 0)[0], 0);
    SState_Free(l.ctx, l.run.list.blobs);
}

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
        EXPECT_EQ(b.colour[0], (sum + b.weight / 2) / b.weight);
        EXPECT_EQ(b.colour[1], 128);
        SState_Free(l.ctx, l.run.list.blobs);
    }
}

} // namespace
