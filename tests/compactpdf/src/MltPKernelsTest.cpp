// The row kernels of the segmentation run against their plain versions on random pages: the
// background reduction (holes, tone map, clamping at the page's right and bottom edges) and the
// labelling passes (label rows and link tables top to bottom; blob records and ids bottom to top).

#include "compactpdf/src/MltP.h"
#include "compactpdf/src/MltP_Label.h"
#include "compactpdf/src/MltP_Reduce.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace mltpkernels {
namespace {

enum class Holes { None, All, Sparse, Dense };

struct ReduceCase {
    int width;
    int height;
    int S;
    int K;
    int comps;
    Holes holes;
    int white; // tone map's white level; above 254: no map
    int low;   // sample values drawn from [low, high]
    int high;
    bool falling = false; // the tone map read backwards: a map that does not rise with its index
};

std::string Describe(const ReduceCase& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) + " S" + std::to_string(c.S) + " K" +
           std::to_string(c.K) + " comps " + std::to_string(c.comps) + " holes " +
           std::to_string(static_cast<int>(c.holes)) + " white " + std::to_string(c.white) + " values " +
           std::to_string(c.low) + ".." + std::to_string(c.high) + (c.falling ? " falling map" : "");
}

void CheckReduce(const ReduceCase& c, uint32_t seed) {
    SCOPED_TRACE(Describe(c));
    std::mt19937 random(seed);
    MltPRun run{};
    run.width = c.width;
    run.height = c.height;
    std::vector<unsigned char> enhanced(static_cast<size_t>(c.width) * c.height * c.comps);
    std::uniform_int_distribution<int> value(c.low, c.high);
    for (unsigned char& v : enhanced)
        v = static_cast<unsigned char>(value(random));
    run.enhanced = enhanced.data();
    const size_t maskLine = static_cast<size_t>(c.width + 7) / 8;
    // Bits past the width are set as well: the kernels must not read them as pixels.
    std::vector<unsigned char> mask(maskLine * c.height);
    std::uniform_int_distribution<int> byte(0, 255);
    for (unsigned char& m : mask) {
        switch (c.holes) {
        case Holes::None:
            m = 0;
            break;
        case Holes::All:
            m = 0xFF;
            break;
        case Holes::Sparse:
            m = static_cast<unsigned char>(byte(random) < 200 ? 0 : byte(random));
            break;
        case Holes::Dense:
            m = static_cast<unsigned char>(byte(random) < 100 ? 0xFF : byte(random));
            break;
        }
    }
    unsigned char tone[256];
    for (int i = 0; i < 256; ++i) {
        const int level = c.falling ? 255 - i : i;
        const int v = c.white < 1 ? 255 : 255 * level / c.white;
        tone[i] = static_cast<unsigned char>(v > 255 ? 255 : v);
    }
    MltPBackground bg{&run, mask.data(), maskLine, c.white > 254 ? nullptr : tone, c.S, c.K};

    const int W = c.width / c.S, H = c.height / c.S;
    ASSERT_GE(W, 1);
    ASSERT_GE(H, 1);
    const int padded = (W + 8 * c.K - 1) / (8 * c.K) * 8 * c.K;
    for (int comp = 0; comp < c.comps; ++comp) {
        const int stride = comp == 0 ? padded : padded / c.K;
        const int rows = comp == 0 ? 8 * c.K : 8;
        const int mcuRows = (H + 8 * c.K - 1) / (8 * c.K);
        std::vector<unsigned char> plain(static_cast<size_t>(stride) * rows);
        std::vector<unsigned char> fast(plain.size());
        std::vector<unsigned char> scratch(MltP_ReduceScratchBytes(bg, comp, stride) + 1);
        // One MCU row past the last reaches rows past the page: they repeat its last row.
        for (int mr = 0; mr <= mcuRows; ++mr) {
            std::fill(fast.begin(), fast.end(), 0xA5);
            MltP_ReducePlain(bg, comp, mr, plain.data(), stride, rows);
            MltP_Reduce(bg, comp, mr, fast.data(), stride, rows, scratch.data());
            ASSERT_EQ(fast, plain) << "component " << comp << ", MCU row " << mr;
        }
    }
}

TEST(MltPReduceKernelTest, RowKernelGivesThePlainReduction) {
    const ReduceCase cases[] = {
        // The road's own shapes: scale 3 with subsampled chroma, odd sizes.
        {101, 77, 3, 2, 3, Holes::Sparse, 255, 0, 255},
        {101, 77, 3, 2, 3, Holes::Dense, 255, 0, 255},
        {101, 77, 3, 2, 3, Holes::None, 255, 0, 255},
        {101, 77, 3, 2, 3, Holes::All, 255, 0, 255},
        // Levels 0 and 1 only: 0 is a hole of its own, and a mean of 1s is never 0.
        {97, 61, 3, 2, 3, Holes::Sparse, 255, 0, 1},
        {97, 61, 3, 2, 3, Holes::None, 255, 1, 1},
        // Tone maps: a white level of 200 (luma saturates, chroma turns neutral) and of 0.
        {99, 53, 3, 2, 3, Holes::Sparse, 200, 0, 255},
        {99, 53, 3, 2, 3, Holes::Dense, 0, 0, 255},
        {99, 53, 3, 2, 3, Holes::None, 254, 250, 255},
        // A map that does not rise: luma 255 is not "every level from some level up".
        {99, 53, 3, 2, 3, Holes::Sparse, 200, 0, 255, true},
        // Box widths the kernel does not name (5, 7) and the smallest chroma box (1 x 2).
        {83, 41, 5, 1, 3, Holes::Sparse, 220, 0, 255},
        {71, 29, 7, 1, 3, Holes::Dense, 255, 0, 255},
        {19, 23, 1, 2, 3, Holes::Sparse, 230, 0, 255},
        // Other scales, grey pages, widths below one reduced MCU and one pixel wide.
        {8, 8, 1, 1, 1, Holes::Sparse, 255, 0, 255},
        {1, 9, 1, 1, 1, Holes::Sparse, 255, 0, 255},
        {13, 5, 2, 2, 3, Holes::Sparse, 255, 0, 255},
        {131, 67, 2, 1, 1, Holes::Dense, 180, 0, 255},
        {45, 45, 4, 2, 3, Holes::Sparse, 255, 0, 255},
        {70, 41, 8, 1, 1, Holes::Sparse, 255, 0, 255},
        {257, 33, 4, 1, 3, Holes::Sparse, 255, 0, 255},
        {33, 17, 16, 1, 1, Holes::None, 255, 0, 255},
    };
    uint32_t seed = 1;
    for (const ReduceCase& c : cases)
        CheckReduce(c, seed++);
}

// A class map of runs: long runs of one class (as paper and strokes give) broken by short ones.
std::vector<std::vector<unsigned char>> ClassMap(int width, int height, int runLength, std::mt19937& random) {
    std::vector<std::vector<unsigned char>> map(static_cast<size_t>(height));
    std::uniform_int_distribution<int> cls(0, 3), len(1, runLength), coin(0, 3);
    for (int y = 0; y < height; ++y) {
        std::vector<unsigned char>& row = map[static_cast<size_t>(y)];
        if (y > 0 && coin(random) != 0)
            row = map[static_cast<size_t>(y) - 1]; // rows like the one above, edited below
        else
            row.assign(static_cast<size_t>(width), 2);
        for (int x = 0; x < width;) {
            const int n = std::min(len(random), width - x);
            if (coin(random) == 0) {
                const unsigned char c = static_cast<unsigned char>(cls(random));
                std::fill(row.begin() + x, row.begin() + x + n, c);
            }
            x += n;
        }
    }
    return map;
}

struct Labeller {
    nlaytest::Messages errors, infos;
    SState* ctx = nlaytest::NewContext(errors, infos);
    MltPRun run{};
    explicit Labeller(const unsigned char* table, int width, int height) {
        ctx->params.T2BTECTab = const_cast<unsigned char*>(table);
        ctx->params.T2BTECTabSize = 256;
        run.ctx = ctx;
        run.params = &ctx->params;
        run.width = width;
        run.height = height;
        run.lastTop2BotNote = run.lastBot2TopNote = -1;
        run.labelStride = width + 4;
        // Dirty buffers: the pass must write what it reads.
        run.labels =
            static_cast<unsigned char*>(SState_Malloc(ctx, static_cast<size_t>(height) * (width + 4)));
        std::memset(run.labels, 0xC3, static_cast<size_t>(height) * (width + 4));
        run.linkTables =
            static_cast<unsigned char*>(SState_CallocLrg(ctx, static_cast<size_t>(height + 1) * 512, 1));
    }
    ~Labeller() {
        SState_Free(ctx, run.labels);
        SState_FreeLrg(ctx, run.linkTables);
        ctx->params.T2BTECTab = nullptr;
        SState_Destroy(ctx);
    }
};

// The action table of the shipped parameter file: dark and light pixels join neighbours of their own
// class (5 both, 2 left, 4 up, 8 neither); flat ones, and any touching a flat one, cut (1).
std::vector<unsigned char> ShippedTable() {
    std::vector<unsigned char> shipped(256, 1);
    for (int i = 0; i < 256; ++i) {
        const int c = i & 3, left = (i >> 2) & 3, up = (i >> 4) & 3;
        if ((c == 1 || c == 3) && (left == 1 || left == 3) && (up == 1 || up == 3))
            shipped[static_cast<size_t>(i)] = left == c ? (up == c ? 5 : 2) : (up == c ? 4 : 8);
    }
    return shipped;
}

void CheckTop2Bot(const unsigned char* table, int width, int height, int runLength, uint32_t seed) {
    SCOPED_TRACE("width " + std::to_string(width) + " height " + std::to_string(height) + " runs " +
                 std::to_string(runLength) + " seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto map = ClassMap(width, height, runLength, random);
    Labeller plain(table, width, height), fast(table, width, height);
    std::vector<unsigned char> above(static_cast<size_t>(width) + 4), row(above.size());
    auto fill = [&](std::vector<unsigned char>& out, int y) {
        out[0] = out[1] = out[2] = 2;
        std::copy(map[static_cast<size_t>(y)].begin(), map[static_cast<size_t>(y)].end(), out.begin() + 3);
        out[static_cast<size_t>(width) + 3] = 2;
    };
    for (int y = 0; y < height; ++y) {
        fill(row, y);
        fill(above, y == 0 ? 0 : y - 1);
        MltP_Top2BotPlain(&plain.run, y, above.data() + 3, row.data() + 3);
        MltP_Top2Bot(&fast.run, y, above.data() + 3, row.data() + 3);
        ASSERT_EQ(0, std::memcmp(MltP_LabelRow(&plain.run, y) - 3, MltP_LabelRow(&fast.run, y) - 3,
                                 static_cast<size_t>(width) + 4))
            << "labels of row " << y;
        ASSERT_EQ(0, std::memcmp(plain.run.linkTables + static_cast<size_t>(y) * 512,
                                 fast.run.linkTables + static_cast<size_t>(y) * 512, 1024))
            << "link tables of rows " << y - 1 << " and " << y;
    }
    EXPECT_EQ(fast.infos.texts, plain.infos.texts);
}

TEST(MltPTop2BotKernelTest, RowKernelGivesThePlainLabelling) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> action(0, 8);
    // The shipped table (uniform flat, dark and light neighbourhoods: actions 1, 5, 5), a random table
    // with action 1 for every uniform neighbourhood, a random one with none, and all 1s.
    std::vector<std::vector<unsigned char>> tables;
    const std::vector<unsigned char> shipped = ShippedTable();
    tables.push_back(shipped);
    std::vector<unsigned char> uniformOnes(256), noUniformOnes(256), ones(256, 1);
    for (int i = 0; i < 256; ++i) {
        uniformOnes[static_cast<size_t>(i)] = static_cast<unsigned char>(action(random));
        noUniformOnes[static_cast<size_t>(i)] = static_cast<unsigned char>(action(random));
    }
    for (int k = 0; k < 4; ++k) {
        uniformOnes[static_cast<size_t>(k) * 85] = 1;
        noUniformOnes[static_cast<size_t>(k) * 85] = static_cast<unsigned char>(k == 0 ? 0 : 1 + k);
    }
    tables.push_back(uniformOnes);
    tables.push_back(noUniformOnes);
    tables.push_back(ones);
    uint32_t seed = 1;
    for (const auto& table : tables)
        for (int width : {1, 7, 8, 9, 17, 63, 300})
            for (int runLength : {3, 12, 40})
                for (int repeat = 0; repeat < 3; ++repeat)
                    CheckTop2Bot(table.data(), width, 41, runLength, seed++);
    // Runs longer than a word many times over, ending at and just before the row's end, so that runs
    // continued from one pixel to the next cross word boundaries and the width.
    for (const auto& table : tables)
        for (int width : {250, 251, 256, 257})
            CheckTop2Bot(table.data(), width, 41, 200, seed++);
}

// The blob records of a run's list, field by field.
std::vector<std::vector<long long>> Blobs(const MltPRun& run) {
    std::vector<std::vector<long long>> out;
    for (int i = 0; i < run.list.count; ++i) {
        const MltPBlob& b = run.list.blobs[i];
        out.push_back(
            {b.left, b.right, b.top, b.bottom, b.colour[0], b.colour[1], b.colour[2], b.weight, b.id});
    }
    return out;
}

// Runs both versions of the bottom-to-top pass over copies of one labelled run and compares them;
// answers the plain pass's blobs.
std::vector<std::vector<long long>> CompareBot2Top(Labeller& plain, Labeller& fast) {
    MltP_Bot2TopPlain(&plain.run);
    MltP_Bot2Top(&fast.run);
    const size_t labelBytes = static_cast<size_t>(plain.run.height) * plain.run.labelStride;
    EXPECT_EQ(0, std::memcmp(plain.run.labels, fast.run.labels, labelBytes)) << "blob ids";
    EXPECT_EQ(Blobs(fast.run), Blobs(plain.run));
    EXPECT_EQ(fast.infos.texts, plain.infos.texts);
    std::vector<std::vector<long long>> blobs = Blobs(plain.run);
    SState_Free(plain.ctx, plain.run.list.blobs);
    SState_Free(fast.ctx, fast.run.list.blobs);
    return blobs;
}

void Enhance(Labeller& l, bool gray, std::mt19937& random) {
    l.run.gray = gray ? 1 : 0;
    l.run.enhSamples = gray ? 1 : 3;
    const size_t n = static_cast<size_t>(l.run.width) * l.run.height * l.run.enhSamples;
    l.run.enhanced = static_cast<unsigned char*>(SState_CallocLrg(l.ctx, n, 1));
    std::uniform_int_distribution<int> value(0, 255);
    for (size_t i = 0; i < n; ++i)
        l.run.enhanced[i] = static_cast<unsigned char>(value(random));
}

TEST(MltPBot2TopKernelTest, RunKernelGivesThePlainBlobs) {
    const std::vector<unsigned char> shipped = ShippedTable();
    const std::vector<unsigned char> joinAll(256, 5); // every pixel joins left and up: long runs, few ids
    uint32_t seed = 100;
    for (const auto* table : {&shipped, &joinAll})
        for (int width : {1, 7, 9, 64, 301})
            for (int runLength : {3, 40})
                for (bool gray : {false, true}) {
                    SCOPED_TRACE("width " + std::to_string(width) + " runs " + std::to_string(runLength) +
                                 (gray ? " grey" : " colour"));
                    std::mt19937 random(seed++);
                    const int height = 37;
                    const auto map = ClassMap(width, height, runLength, random);
                    Labeller plain(table->data(), width, height), fast(table->data(), width, height);
                    std::vector<unsigned char> above(static_cast<size_t>(width) + 4), row(above.size());
                    for (int y = 0; y < height; ++y) {
                        for (auto* out : {&row, &above}) {
                            const auto& src = map[static_cast<size_t>(out == &row || y == 0 ? y : y - 1)];
                            (*out)[0] = (*out)[1] = (*out)[2] = 2;
                            std::copy(src.begin(), src.end(), out->begin() + 3);
                            (*out)[static_cast<size_t>(width) + 3] = 2;
                        }
                        MltP_Top2Bot(&plain.run, y, above.data() + 3, row.data() + 3);
                        MltP_Top2Bot(&fast.run, y, above.data() + 3, row.data() + 3);
                    }
                    std::mt19937 values(seed);
                    Enhance(plain, gray, values);
                    values.seed(seed);
                    Enhance(fast, gray, values);
                    CompareBot2Top(plain, fast);
                    SState_FreeLrg(plain.ctx, plain.run.enhanced);
                    SState_FreeLrg(fast.ctx, fast.run.enhanced);
                }
}

TEST(MltPBot2TopKernelTest, BlobsEndingOnOneRowAreEmittedInTheOrderOfTheirIds) {
    // Dark rows 0 .. 4, then light strokes two pixels wide between dark columns (x % 3 == 2) down to
    // the bottom. The stroke at the left edge touches the flat margin and is cut; the other 149 are
    // blobs that all end on row 5, and their ids (given out from 255 down) span three words of 64.
    const int w = 450, h = 20;
    const std::vector<unsigned char> table = ShippedTable();
    Labeller plain(table.data(), w, h), fast(table.data(), w, h);
    std::vector<unsigned char> above(static_cast<size_t>(w) + 4), row(above.size());
    auto fill = [&](std::vector<unsigned char>& out, int y) {
        out[0] = out[1] = out[2] = out[static_cast<size_t>(w) + 3] = 2;
        for (int x = 0; x < w; ++x)
            out[static_cast<size_t>(x) + 3] = y < 5 || x % 3 == 2 ? 1 : 3;
    };
    for (int y = 0; y < h; ++y) {
        fill(row, y);
        fill(above, y == 0 ? 0 : y - 1);
        MltP_Top2Bot(&plain.run, y, above.data() + 3, row.data() + 3);
        MltP_Top2Bot(&fast.run, y, above.data() + 3, row.data() + 3);
    }
    std::mt19937 values(3);
    Enhance(plain, false, values);
    values.seed(3);
    Enhance(fast, false, values);
    const auto blobs = CompareBot2Top(plain, fast);
    std::vector<long long> strokeIds;
    for (const auto& b : blobs)
        if (b[2] == 5) // top
            strokeIds.push_back(b[8]);
    ASSERT_EQ(strokeIds.size(), 149u);
    EXPECT_TRUE(std::is_sorted(strokeIds.begin(), strokeIds.end()));
    EXPECT_LT(strokeIds.front(), 128);
    EXPECT_GE(strokeIds.back(), 192);
    SState_FreeLrg(plain.ctx, plain.run.enhanced);
    SState_FreeLrg(fast.ctx, fast.run.enhanced);
}

TEST(MltPBot2TopKernelTest, BlobPastTheWeightLimitIsHalvedWhereThePlainPassHalvesIt) {
    // One blob of 4099 x 4099 pixels (more than 2^24): its count passes the limit inside a row.
    const int w = 4099, h = 4099;
    unsigned char table[256] = {};
    Labeller plain(table, w, h), fast(table, w, h);
    for (Labeller* l : {&plain, &fast}) {
        for (int y = 0; y < h; ++y) {
            std::memset(MltP_LabelRow(&l->run, y) - 3, 0, static_cast<size_t>(w) + 4);
            std::memset(MltP_LabelRow(&l->run, y), 1, static_cast<size_t>(w));
            unsigned char* entry = l->run.linkTables + static_cast<size_t>(y + 1) * 512 + 2;
            entry[0] = 1;                 // a cycle of label 1 alone
            entry[1] = y + 1 < h ? 1 : 0; // continued by label 1 of the row below
        }
        // Dark everywhere but the top six rows, which the pass reaches after the halving: they count
        // double in the mean from then on, and the blob's colour shows where the halving came.
        std::mt19937 values(5);
        Enhance(*l, false, values);
        for (int s = 0; s < 3; ++s)
            for (int y = 0; y < h; ++y)
                std::memset(MltP_EnhRow(&l->run, s, y), y < 6 ? 255 : 0, static_cast<size_t>(w));
    }
    const auto blobs = CompareBot2Top(plain, fast);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0][4], 1) << "the top rows weigh double after the halving";
    SState_FreeLrg(plain.ctx, plain.run.enhanced);
    SState_FreeLrg(fast.ctx, fast.run.enhanced);
}

} // namespace
} // namespace mltpkernels
