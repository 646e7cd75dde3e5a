// The row kernels of the segmentation pass, plain (argument 0) against fast (argument 1), over a whole
// scan-like A4 colour page at 300 dpi drawn here: tinted paper with noise, lines of dark letter-like
// strokes, a coloured band and a photo-like gradient. Each iteration runs one kernel over every row of
// the page, as the pass does (the block kernels over every second row). Not run by CI.
//
// The labelling passes (top to bottom, bottom to top) run over the page's classes the same way.
//
//   bench_mrc_segment_rows [--benchmark_filter=...]

#include "compactpdf/src/MltP.h"
#include "compactpdf/src/MltP_Label.h"
#include "compactpdf/src/MltP_RowKernels_internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace mltp_row;

// Times each row kernel in its plain and fast form on one synthetic page that all benchmarks
// share. Page draws the pixels, splits them into planes and runs the plain kernels in pass order
// (block extremes, window extremes, classes), so each benchmark finds its input ready and measures
// its own stage alone. The plain kernels prepare that input for both arguments, so the two forms
// read the same data. Row outputs go to small buffers that are overwritten row after row. Width
// and height are both even, so the 2 x 2 blocks cover the page with nothing left over.
constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kMargin = 32;

// One plane of rows with replicated margins, as the scan buffers keep them.
template <class T> struct Plane {
    // Width without the margins; the distance from one row to the next is width + 2 * kMargin
    // words.
    int width = 0;
    int height = 0;
    std::vector<T> words;
    Plane(int w, int h) : width(w), height(h), words(static_cast<size_t>(h) * (w + 2 * kMargin)) {}
    // Clamping y replicates the plane upwards and downwards without storing extra rows: row(-2) is
    // row 0, and row(height) is the last row. The pointer is to pixel 0, so indices from -kMargin
    // to width + kMargin - 1 stay inside the storage.
    T* row(int y) {
        y = std::clamp(y, 0, height - 1);
        return words.data() + static_cast<size_t>(y) * (width + 2 * kMargin) + kMargin;
    }
    // To be called once the rows are written: it copies the edge pixels as they are at that
    // moment, and a later change to a row leaves its margins stale. Before the call the margins
    // hold zeros.
    void replicate() {
        for (int y = 0; y < height; ++y) {
            T* r = row(y);
            std::fill(r - kMargin, r, r[0]);
            std::fill(r + width, r + width + kMargin, r[width - 1]);
        }
    }
};

struct Page {
    std::vector<uint8_t> interleaved; // Y Cb Cr per pixel
    std::vector<Plane<uint8_t>> planes;
    std::vector<Plane<uint8_t>> lo, hi; // window extremes per block row
    // One class per pixel, filled last in the constructor, since it depends on planes, lo and hi.
    Plane<uint8_t> classes{kWidth, kHeight};

    Page() {
        // The fixed seed draws the same noise on every run of the program, so figures from two
        // runs are for the same page.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-3, 3);
        interleaved.resize(static_cast<size_t>(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                int c[3] = {236, 127, 131}; // tinted paper
                // Text lines start every 60 rows and are 34 rows high. In each cell of 26 columns
                // a stroke covers columns 0 to 3 over the full height, and bars reach to column 17
                // in rows 0 to 3 and 30 to 33, leaving 8 columns of paper before the next cell.
                const bool textLine = y % 60 < 34 && y > 200 && y < 2400 && x > 150 && x < 2330;
                const int cell = x % 26;
                if (textLine && (cell < 4 || (cell < 18 && (y % 60 < 4 || y % 60 > 29)))) {
                    c[0] = 30;
                    if (y > 1400 && y < 1700) { // a red line
                        c[0] = 81;
                        c[1] = 90;
                        c[2] = 240;
                    }
                }
                if (y >= 2500 && y < 3300 && x >= 300 && x < 2200) { // photo
                    // Brightness climbs from 60 at x = 300 to 60 + 1899 * 150 / 1900 = 209 at x =
                    // 2199, while the two chroma samples move one step every 40 rows, in opposite
                    // directions.
                    c[0] = 60 + (x - 300) * 150 / 1900;
                    c[1] = 110 + (y - 2500) / 40;
                    c[2] = 150 - (y - 2500) / 40;
                }
                uint8_t* p = &interleaved[(static_cast<size_t>(y) * kWidth + x) * 3];
                for (int s = 0; s < 3; ++s)
                    p[s] = static_cast<uint8_t>(std::clamp(c[s] + noise(rng), 0, 255));
            }
        }
        for (int s = 0; s < 3; ++s) {
            planes.emplace_back(kWidth, kHeight);
            for (int y = 0; y < kHeight; ++y)
                SampleOfPixelsPlain(&interleaved[static_cast<size_t>(y) * kWidth * 3], 3, s, planes[s].row(y),
                                    kWidth);
            planes[s].replicate();
        }
        // Window extremes and classes of the page, for the classification and the class filter.
        const int hw = kWidth / 2, hh = kHeight / 2;
        // One 32-bit word for each block carries the extremes of all three samples; the window
        // kernel below spreads them over three separate byte rows.
        Plane<uint32_t> mn(hw, hh), mx(hw, hh);
        for (int k = 0; k < hh; ++k) {
            const uint8_t* r0[3] = {planes[0].row(2 * k), planes[1].row(2 * k), planes[2].row(2 * k)};
            const uint8_t* r1[3] = {planes[0].row(2 * k + 1), planes[1].row(2 * k + 1),
                                    planes[2].row(2 * k + 1)};
            BlockMinMaxRowPlain(r0, r1, false, hw, mn.row(k), mx.row(k));
        }
        // Must come before the window pass, so that a window reaching past the first or last block
        // finds the edge block's extremes there and not the zeros the plane was created with.
        mn.replicate();
        mx.replicate();
        for (int s = 0; s < 3; ++s) {
            lo.emplace_back(hw, hh);
            hi.emplace_back(hw, hh);
        }
        for (int k = 0; k < hh; ++k) {
            const uint32_t* a[4];
            const uint32_t* b[4];
            // The window of block row k takes rows k - 2 to k + 1. Clamping in row() repeats the
            // edge: k = 0 reads rows 0, 0, 0, 1, and k = 1753 reads 1751, 1752, 1753, 1753.
            for (int i = 0; i < 4; ++i) {
                a[i] = mn.row(k - 2 + i);
                b[i] = mx.row(k - 2 + i);
            }
            uint8_t* l[3] = {lo[0].row(k), lo[1].row(k), lo[2].row(k)};
            uint8_t* h[3] = {hi[0].row(k), hi[1].row(k), hi[2].row(k)};
            WindowMinMaxRowPlain(a, b, false, hw, l, h);
        }
        for (int s = 0; s < 3; ++s) {
            lo[s].replicate();
            hi[s].replicate();
        }
        // Classification also writes enhanced samples. Nothing here needs them, so every row
        // overwrites the same three buffers and only the classes are kept.
        std::vector<std::vector<uint8_t>> enh(3, std::vector<uint8_t>(kWidth));
        const ClassifyParams p = Params();
        for (int y = 0; y < kHeight; ++y)
            ClassifyRowPlain(p, Rows(y, enh, classes.row(y)), kWidth);
        classes.replicate();
    }

    static ClassifyParams Params() {
        // Static because the returned parameters keep a pointer to the table, which has to outlive
        // this call. Each call writes the same values again.
        static uint8_t identity[256];
        for (int i = 0; i < 256; ++i)
            identity[i] = static_cast<uint8_t>(i);
        return ClassifyParams{identity, true, 40, 16, 48, false}; // the parameter files' values
    }

    // Gathers the pointers for one row and copies no pixels: enh and cls must stay alive, with
    // kWidth bytes in each row, until the kernel has run. lo, hi and planes must be filled
    // already.
    ClassifyRows Rows(int y, std::vector<std::vector<uint8_t>>& enh, uint8_t* cls) {
        ClassifyRows r{};
        // Picks the window centred on row y. Rows 9 and 10 both give k = 5, whose block rows 3 to
        // 6 cover page rows 6 to 13: three rows above and four below for row 9, four above and
        // three below for row 10. The last row, 3507, would give 1754 and is held to 1753.
        const int k = std::min((y + 1) / 2, kHeight / 2 - 1);
        for (int s = 0; s < 3; ++s) {
            r.mn[s] = lo[s].row(k);
            r.mx[s] = hi[s].row(k);
            r.px[s] = planes[s].row(y);
            r.enh[s] = enh[s].data();
        }
        r.cls = cls;
        return r;
    }
};

Page& ThePage() {
    // Built on the first call, which each benchmark makes before its timed loop, and kept for the
    // rest of the run. The library may enter a benchmark function several times to settle the
    // iteration count; only the first entry pays for the drawing.
    static Page page;
    return page;
}

bool Fast(const benchmark::State& state) {
    return state.range(0) != 0;
}

void BM_SampleOfPixels(benchmark::State& state) {
    Page& page = ThePage();
    std::vector<uint8_t> out(kWidth);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            for (int s = 0; s < 3; ++s) {
                const uint8_t* src = &page.interleaved[static_cast<size_t>(y) * kWidth * 3];
                if (Fast(state))
                    SampleOfPixels(src, 3, s, out.data(), kWidth);
                else
                    SampleOfPixelsPlain(src, 3, s, out.data(), kWidth);
            }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Smooth3x3(benchmark::State& state) {
    Page& page = ThePage();
    std::vector<uint8_t> out(kWidth);
    // Scratch for the fast kernel is allocated outside the timed loop, so its figure holds no
    // allocation. The plain kernel takes none.
    std::vector<uint16_t> scratch(static_cast<size_t>(SmoothScratchWords(kWidth)));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            for (int s = 0; s < 3; ++s) {
                const uint8_t* r[5];
                // Five rows centred on y go in although the size asked for is 3. At the top edge,
                // y = 0 gives rows 0, 0, 0, 1, 2.
                for (int i = 0; i < 5; ++i)
                    r[i] = page.planes[s].row(y - 2 + i);
                if (Fast(state))
                    SmoothRow(3, r, out.data(), kWidth, scratch.data());
                else
                    SmoothRowPlain(3, r, out.data(), kWidth);
            }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_BlockAndWindowExtremes(benchmark::State& state) {
    Page& page = ThePage();
    const int hw = kWidth / 2, hh = kHeight / 2;
    // Each block row k overwrites slot k % 4, so after k = 5 the slots hold block rows 4, 5, 2, 3.
    // The window therefore gets its rows in ring order, not page order, and for the first three
    // block rows of the first iteration some slots are still zero. The results serve the timing
    // only and differ from Page's lo and hi.
    Plane<uint32_t> mn(hw, 4), mx(hw, 4);
    std::vector<std::vector<uint8_t>> out(6, std::vector<uint8_t>(hw));
    std::vector<uint32_t> scratch(static_cast<size_t>(WindowScratchWords(hw)));
    for (auto _ : state) {
        for (int k = 0; k < hh; ++k) {
            const uint8_t* r0[3] = {page.planes[0].row(2 * k), page.planes[1].row(2 * k),
                                    page.planes[2].row(2 * k)};
            const uint8_t* r1[3] = {page.planes[0].row(2 * k + 1), page.planes[1].row(2 * k + 1),
                                    page.planes[2].row(2 * k + 1)};
            // A ring of four block rows; the window reads them all (their margins are not kept up here).
            uint32_t* a = mn.row(k % 4);
            uint32_t* b = mx.row(k % 4);
            const uint32_t* ra[4] = {mn.row(0), mn.row(1), mn.row(2), mn.row(3)};
            const uint32_t* rb[4] = {mx.row(0), mx.row(1), mx.row(2), mx.row(3)};
            uint8_t* l[3] = {out[0].data(), out[1].data(), out[2].data()};
            uint8_t* h[3] = {out[3].data(), out[4].data(), out[5].data()};
            if (Fast(state)) {
                // The block kernel writes into the ring that ra and rb point to, so it has to run
                // before the window kernel. The figure is the sum of the two.
                BlockMinMaxRow(r0, r1, false, hw, a, b);
                WindowMinMaxRow(ra, rb, false, hw, l, h, scratch.data());
            } else {
                BlockMinMaxRowPlain(r0, r1, false, hw, a, b);
                WindowMinMaxRowPlain(ra, rb, false, hw, l, h);
            }
        }
        benchmark::DoNotOptimize(out[0].data());
    }
}

void BM_Classify(benchmark::State& state) {
    Page& page = ThePage();
    const ClassifyParams p = Page::Params();
    std::vector<std::vector<uint8_t>> enh(3, std::vector<uint8_t>(kWidth));
    // A row of its own, so that timing the classifier leaves the page's classes, which the filter
    // and labelling benchmarks read, untouched.
    std::vector<uint8_t> cls(kWidth);
    std::vector<int32_t> scratch(static_cast<size_t>(ClassifyScratchWords(kWidth)));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const ClassifyRows r = page.Rows(y, enh, cls.data());
            if (Fast(state))
                ClassifyRow(p, r, kWidth, scratch.data());
            else
                ClassifyRowPlain(p, r, kWidth);
        }
        benchmark::DoNotOptimize(cls.data());
    }
}

void BM_ClassFilter(benchmark::State& state) {
    Page& page = ThePage();
    std::vector<uint8_t> out(kWidth);
    std::vector<uint8_t> scratch(static_cast<size_t>(TecScratchBytes(kWidth)));
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            // The neighbours come from the page's unfiltered classes and the result goes to a
            // separate row, so no row sees an already filtered one. Above the first row and below
            // the last, the row itself stands in.
            const uint8_t* r[3] = {page.classes.row(y - 1), page.classes.row(y), page.classes.row(y + 1)};
            if (Fast(state))
                TecFilterRow(r, out.data(), kWidth, scratch.data());
            else
                TecFilterRowPlain(r, out.data(), kWidth);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// The labelling passes over the page's classes with the action table of the shipped parameter file
// (dark and light pixels join neighbours of their own class, flat ones cut): every row top to bottom,
// then bottom to top.
void BM_Labelling(benchmark::State& state) {
    Page& page = ThePage();
    static unsigned char table[256];
    for (int i = 0; i < 256; ++i) {
        // The index packs the pixel's class in bits 0 and 1, its left neighbour's in bits 2 and 3
        // and the upper one's in bits 4 and 5; the top two bits are ignored, so the table repeats
        // every 64 entries.
        const int c = i & 3, left = (i >> 2) & 3, up = (i >> 4) & 3;
        table[i] = 1;
        // Action 1 stays unless all three classes are 1 or 3. Then 5 means both neighbours match,
        // 2 only the left, 4 only the upper and 8 neither. Class 1 with left 1 and up 3 is index 1
        // + 4 + 48 = 53 and gets 2; class 3 with left 1 and up 1 is index 23 and gets 8.
        if ((c == 1 || c == 3) && (left == 1 || left == 3) && (up == 1 || up == 3))
            table[i] = static_cast<unsigned char>(left == c ? (up == c ? 5 : 2) : (up == c ? 4 : 8));
    }
    SState* ctx = SState_Create(static_cast<int>(sizeof(SState)), nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    ctx->params.T2BTECTab = table;
    ctx->params.T2BTECTabSize = 256;
    MltPRun run{};
    run.ctx = ctx;
    run.params = &ctx->params;
    run.width = kWidth;
    run.height = kHeight;
    run.enhSamples = 3;
    run.labelStride = kWidth + 4;
    std::vector<unsigned char> labels(static_cast<size_t>(kHeight) * (kWidth + 4));
    std::vector<unsigned char> linkTables(static_cast<size_t>(kHeight + 1) * 512);
    std::vector<unsigned char> enhanced(static_cast<size_t>(kHeight) * kWidth * 3);
    // A filler pattern in place of the classifier's enhanced samples, so this buffer does not show
    // the drawn page.
    for (size_t i = 0; i < enhanced.size(); ++i)
        enhanced[i] = static_cast<unsigned char>(i * 7);
    run.labels = labels.data();
    run.linkTables = linkTables.data();
    run.enhanced = enhanced.data();
    std::vector<unsigned char> above(static_cast<size_t>(kWidth) + 4), row(above.size());
    auto fill = [&](std::vector<unsigned char>& out, int y) {
        // Three cells before the pixels and one after them hold class 2. The passes get a pointer
        // to cell 3, so x = -1 and x = kWidth are readable, and a neighbour of class 2 always
        // selects action 1 in the table.
        out[0] = out[1] = out[2] = out[static_cast<size_t>(kWidth) + 3] = 2;
        std::memcpy(out.data() + 3, page.classes.row(y), kWidth);
    };
    for (auto _ : state) {
        // Clearing the link tables and resetting the notes happens inside the timed loop, as do
        // the two row copies below, so both forms carry the same extra cost.
        std::memset(linkTables.data(), 0, linkTables.size()); // unused entries are zero
        run.lastTop2BotNote = run.lastBot2TopNote = -1;
        for (int y = 0; y < kHeight; ++y) {
            fill(row, y);
            fill(above, y == 0 ? 0 : y - 1);
            if (Fast(state))
                MltP_Top2Bot(&run, y, above.data() + 3, row.data() + 3);
            else
                MltP_Top2BotPlain(&run, y, above.data() + 3, row.data() + 3);
        }
        // The second pass is handed no class rows and works from what the first left in run, so it
        // can start only after the last row.
        if (Fast(state))
            MltP_Bot2Top(&run);
        else
            MltP_Bot2TopPlain(&run);
        // Read before the blobs are freed; it puts the blob count beside the time of each form,
        // where the two can be compared.
        state.counters["blobs"] = run.list.count;
        SState_Free(ctx, run.list.blobs);
        // Cleared so that the next iteration does not start with a pointer to freed blobs.
        run.list.blobs = nullptr;
    }
    SState_Destroy(ctx);
}

} // namespace

// Results appear as name/0 for plain and name/1 for fast, in milliseconds for one whole page.
BENCHMARK(BM_SampleOfPixels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Smooth3x3)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockAndWindowExtremes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Classify)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Labelling)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
