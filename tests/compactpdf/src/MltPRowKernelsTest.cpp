/*
 * Compares fast row kernels byte for byte or word for word with their plain counterparts. Each
 * test draws input from its own fixed-seed generator, hands the same rows to both versions and
 * compares the complete output vectors. The generator runs on through a test's loops, so adding a
 * width or a case changes the data of every case after it. Row and Fill supply inputs with filled
 * margins, while outputs have no margin, and scratch memory is sized by the function that belongs
 * to the fast kernel.
 */
#include "compactpdf/src/MltP_RowKernels_internal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// The fast row kernels of the segmentation against their plain versions on random rows: odd and even
// widths from 1 (2 for the block kernels) past several vector lengths, every sample value, runs of a few
// values (ties, zeros, flat areas), grey and colour. Rows carry 32 readable words on each side, as the
// scan buffers give them.

namespace {

using namespace mltp_row;

// Counted in elements, not bytes: 32 bytes beside a byte row, but 128 beside a row of 32-bit
// words.
constexpr int kMargin = 32;

// Widths around the vector lengths (16 and 32 bytes, 8 words) and a page-like one.
const int kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 67, 129, 1001, 2480};

// Any draws evenly from the full range, Few picks from six fixed values, and Zeros gives 0 at
// least two times in three.
enum class Values { Any, Few, Zeros };

struct Case {
    const char* why;
    Values values;
};

const Case kValueCases[] = {
    {"every sample value", Values::Any},
    {"a few values close together and at the ends: ties, flat blocks", Values::Few},
    {"mostly zeros: the enhanced page never holds 0", Values::Zeros},
};

// A row of w elements with kMargin more on either side. at() points at element 0, so indexes from
// -32 to w + 31 are valid. The elements live on the heap, so moving a Row leaves pointers from
// at() usable, while copying it would not carry them over.
template <class T> struct Row {
    std::vector<T> words;
    explicit Row(int w) : words(static_cast<size_t>(w) + 2 * kMargin) {}
    T* at() { return words.data() + kMargin; }
};

// Fills the whole vector, margins included when it is given a Row's words, so what a kernel reads
// beside the row is random too. maxValue is inclusive and must stay below the largest uint32_t, or
// maxValue + 1 wraps to 0 and the remainder below divides by zero.
template <class T> void Fill(std::vector<T>& v, std::mt19937& rng, Values values, uint32_t maxValue) {
    std::uniform_int_distribution<uint32_t> any(0, maxValue);
    std::uniform_int_distribution<int> pick(0, 5);
    // Three pairs of neighbours: differences of 1 occur as well as the full span of 255, and equal
    // neighbours are frequent.
    static const uint32_t kFew[] = {0, 1, 127, 128, 254, 255};
    for (T& x : v) {
        switch (values) {
        case Values::Any:
            x = static_cast<T>(any(rng));
            break;
        case Values::Few:
            // With a maximum of 255 or 0xFFFFFF the remainder changes nothing. Packed colour words
            // therefore stay at 255 or less here: only their lowest byte varies and the upper two
            // are 0.
            x = static_cast<T>(kFew[pick(rng)] % (maxValue + 1));
            break;
        case Values::Zeros:
            // pick gives 0 to 5, so four draws in six are 0 outright, and the rest can still come
            // out as 0 by chance.
            x = static_cast<T>(pick(rng) < 4 ? 0 : any(rng));
            break;
        }
    }
}

using Bytes = Row<uint8_t>;

// Returns count separate rows, their margins filled with the same kind of values as the row
// itself. Take pointers from the returned vector, which owns the samples.
std::vector<Bytes> RandomRows(int count, int w, std::mt19937& rng, Values values) {
    std::vector<Bytes> rows;
    for (int i = 0; i < count; ++i) {
        rows.emplace_back(w);
        Fill(rows.back().words, rng, values, 255);
    }
    return rows;
}

// Builds the text that a failure prints, since the loops would otherwise not tell which
// combination broke.
std::string Trace(const char* why, int w, const std::string& more = "") {
    return std::string(why) + ", width " + std::to_string(w) + (more.empty() ? "" : ", " + more);
}

TEST(MltPRowKernels, SamplesOfInterleavedPixelsMatchThePlainCopy) {
    std::mt19937 rng(10);
    for (int n = 1; n <= 4; ++n) {
        for (const int w : kWidths) {
            // The source has no margin: it ends with the last sample of the last pixel. For 3
            // samples and width 1 it is 3 bytes long, so a kernel may not load a full vector
            // there.
            std::vector<uint8_t> src(static_cast<size_t>(w) * n);
            Fill(src, rng, Values::Any, 255);
            for (int s = 0; s < n; ++s) {
                SCOPED_TRACE(Trace("every sample value", w,
                                   std::to_string(n) + " samples, sample " + std::to_string(s)));
                // The two outputs start with different bytes, so an element that neither version
                // writes shows up as a difference.
                std::vector<uint8_t> fast(static_cast<size_t>(w), 0xA5), plain(static_cast<size_t>(w), 0x5A);
                SampleOfPixels(src.data(), n, s, fast.data(), w);
                SampleOfPixelsPlain(src.data(), n, s, plain.data(), w);
                ASSERT_EQ(fast, plain);
            }
        }
    }
}

TEST(MltPRowKernels, SmoothingMatchesThePlainFilters) {
    std::mt19937 rng(11);
    for (const int filter : {2, 3, 5, 0}) {
        for (const Case& c : kValueCases) {
            for (const int w : kWidths) {
                SCOPED_TRACE(Trace(c.why, w, "filter " + std::to_string(filter)));
                // Five rows are passed whatever the filter value, so one set of pointers serves
                // all four filters.
                std::vector<Bytes> in = RandomRows(5, w, rng, c.values);
                const uint8_t* rows[5];
                for (int i = 0; i < 5; ++i)
                    rows[i] = in[i].at();
                std::vector<uint8_t> fast(static_cast<size_t>(w)), plain(static_cast<size_t>(w));
                std::vector<uint16_t> scratch(static_cast<size_t>(SmoothScratchWords(w)));
                SmoothRow(filter, rows, fast.data(), w, scratch.data());
                SmoothRowPlain(filter, rows, plain.data(), w);
                ASSERT_EQ(fast, plain);
            }
        }
    }
}

// The two kernel pairs are checked separately. The window kernels get freshly drawn words instead
// of the block kernels' results, so they also meet minima above maxima and values that the block
// step might not give.
TEST(MltPRowKernels, BlockAndWindowExtremesMatchThePlainOnes) {
    std::mt19937 rng(12);
    for (const bool gray : {false, true}) {
        for (const Case& c : kValueCases) {
            for (const int w : kWidths) {
                if (w < 2)
                    continue;
                SCOPED_TRACE(Trace(c.why, w, gray ? "grey" : "colour"));
                // One output per two pixels, rounded down: width 5 gives 2 and width 129 gives 64.
                // Width 1 would give none, which is why it is skipped above.
                const int hw = w / 2;
                std::vector<Bytes> top = RandomRows(3, w, rng, c.values),
                                   bottom = RandomRows(3, w, rng, c.values);
                const uint8_t* r0[3] = {top[0].at(), top[1].at(), top[2].at()};
                const uint8_t* r1[3] = {bottom[0].at(), bottom[1].at(), bottom[2].at()};
                std::vector<uint32_t> mnFast(hw), mxFast(hw), mnPlain(hw), mxPlain(hw);
                BlockMinMaxRow(r0, r1, gray, hw, mnFast.data(), mxFast.data());
                BlockMinMaxRowPlain(r0, r1, gray, hw, mnPlain.data(), mxPlain.data());
                ASSERT_EQ(mnFast, mnPlain);
                ASSERT_EQ(mxFast, mxPlain);

                // Four rows of block extremes as packed words (24 bits in colour, 8 in grey), margins
                // included.
                const uint32_t maxWord = gray ? 255u : 0xFFFFFFu;
                std::vector<Row<uint32_t>> mn, mx;
                const uint32_t* mnRows[4];
                const uint32_t* mxRows[4];
                for (int i = 0; i < 4; ++i) {
                    mn.emplace_back(hw);
                    mx.emplace_back(hw);
                    Fill(mn.back().words, rng, c.values, maxWord);
                    Fill(mx.back().words, rng, c.values, maxWord);
                }
                // Pointers are taken after both vectors have reached their full size, so their
                // growth cannot affect them.
                for (int i = 0; i < 4; ++i) {
                    mnRows[i] = mn[i].at();
                    mxRows[i] = mx[i].at();
                }
                // Planes 0 to 2 are the fast minima, 3 to 5 the fast maxima, and 6 to 11 the plain
                // ones in the same order, so plane i is compared with plane 6 + i. All start as
                // 0xA5: a plane that both versions leave alone in grey compares equal, and one
                // written by a single version stands out.
                std::vector<std::vector<uint8_t>> out(12,
                                                      std::vector<uint8_t>(static_cast<size_t>(hw), 0xA5));
                uint8_t* loFast[3] = {out[0].data(), out[1].data(), out[2].data()};
                uint8_t* hiFast[3] = {out[3].data(), out[4].data(), out[5].data()};
                uint8_t* loPlain[3] = {out[6].data(), out[7].data(), out[8].data()};
                uint8_t* hiPlain[3] = {out[9].data(), out[10].data(), out[11].data()};
                std::vector<uint32_t> scratch(static_cast<size_t>(WindowScratchWords(hw)));
                WindowMinMaxRow(mnRows, mxRows, gray, hw, loFast, hiFast, scratch.data());
                WindowMinMaxRowPlain(mnRows, mxRows, gray, hw, loPlain, hiPlain);
                for (int s = 0; s < 3; ++s) {
                    EXPECT_EQ(out[s], out[6 + s]) << "minimum, plane " << s;
                    EXPECT_EQ(out[3 + s], out[9 + s]) << "maximum, plane " << s;
                }
            }
        }
    }
}

// The text goes into the trace; the three numbers are passed to ClassifyParams in this order.
struct Thresholds {
    const char* why;
    int hi, lo, clr;
};

// The last entry separates division from shifting: -41 / 2 is -20 in C++, while an arithmetic
// shift right by one gives -21. A vector version that halves by shifting needs a correction for
// odd negative values.
const Thresholds kThresholds[] = {
    {"the parameter files' thresholds", 40, 16, 48},
    {"no contrast needed", -255, -255, -1},
    {"contrast never enough", 255, 255, 600},
    {"low threshold above the high one", -40, 200, 0},
    {"odd high threshold: Hi / 2 rounds toward zero", -41, 3, 10},
};

// Crosses four table setups with all thresholds, grey and colour, value kinds and widths, and
// compares the classes as well as the enhanced planes.
TEST(MltPRowKernels, ClassificationMatchesThePlainOne) {
    std::mt19937 rng(13);
    uint8_t identity[256], scrambled[256], steps[256];
    for (int i = 0; i < 256; ++i) {
        identity[i] = static_cast<uint8_t>(i);
        scrambled[i] = static_cast<uint8_t>(rng());
        // The curve has two jumps: 39 gives 0 but 40 stays 40, and 199 stays 199 but 200 gives
        // 255.
        steps[i] = static_cast<uint8_t>(i < 40 ? 0 : (i < 200 ? i : 255)); // a clipping curve
    }
    // The flag in the tables below is set by hand, so this confirms that the one table marked as
    // identity really is one.
    ASSERT_TRUE(IsIdentity(identity));
    ASSERT_FALSE(IsIdentity(steps));
    // The flag travels apart from the table, which lets the same identity table run once with the
    // flag set and once without it.
    struct Table {
        const char* why;
        const uint8_t* trc;
        bool identity;
    };
    const Table tables[] = {
        {"identity table, fast path", identity, true},
        {"identity table through the lookups", identity, false},
        {"clipping table", steps, false},
        {"table out of order: hi - lo below 0", scrambled, false},
    };
    // Counts the classes over all cases. The minimums at the end keep the comparison from passing
    // on rows that hardly leave one class.
    int classes[4] = {};
    for (const Table& table : tables) {
        for (const Thresholds& th : kThresholds) {
            for (const bool gray : {false, true}) {
                for (const Case& c : kValueCases) {
                    for (const int w : kWidths) {
                        SCOPED_TRACE(
                            Trace(c.why, w,
                                  std::string(table.why) + ", " + th.why + (gray ? ", grey" : ", colour")));
                        const ClassifyParams p{table.trc, table.identity, th.hi, th.lo, th.clr, gray};
                        // Window extremes need not be ordered here: both versions take any bytes.
                        std::vector<Bytes> in = RandomRows(9, w, rng, c.values);
                        // Rows 0 to 2 are the fast enhanced planes and 3 the fast classes; 4 to 7
                        // hold the plain results in the same order.
                        std::vector<std::vector<uint8_t>> out(
                            8, std::vector<uint8_t>(static_cast<size_t>(w), 0xA5));
                        ClassifyRows fast{}, plain{};
                        for (int s = 0; s < 3; ++s) {
                            // Both versions read the same nine input rows: three minima, three
                            // maxima, then three pixel planes.
                            fast.mn[s] = plain.mn[s] = in[s].at();
                            fast.mx[s] = plain.mx[s] = in[3 + s].at();
                            fast.px[s] = plain.px[s] = in[6 + s].at();
                            fast.enh[s] = out[s].data();
                            plain.enh[s] = out[4 + s].data();
                        }
                        fast.cls = out[3].data();
                        plain.cls = out[7].data();
                        std::vector<int32_t> scratch(static_cast<size_t>(ClassifyScratchWords(w)));
                        ClassifyRow(p, fast, w, scratch.data());
                        ClassifyRowPlain(p, plain, w);
                        ASSERT_EQ(out[3], out[7]) << "classes";
                        for (int s = 0; s < 3; ++s)
                            ASSERT_EQ(out[s], out[4 + s]) << "enhanced plane " << s;
                        // Counting the plain output is enough, as the two were just found equal.
                        // The mask keeps the index inside the four counters.
                        for (const uint8_t k : out[7])
                            ++classes[k & 3];
                    }
                }
            }
        }
    }
    // The rows reach every class.
    EXPECT_GT(classes[1], 1000);
    EXPECT_GT(classes[2], 1000);
    EXPECT_GT(classes[3], 1000);
}

TEST(MltPRowKernels, ClassFilterMatchesThePlainOne) {
    std::mt19937 rng(14);
    // The weights are relative: {0, 2, 12, 2} makes 12 of 16 pixels class 2 on average, and a
    // weight of 0 means that class is not drawn.
    struct Mix {
        const char* why;
        int weights[4]; // of classes 0 .. 3
    };
    const Mix mixes[] = {
        {"classes 1 to 3 alike", {0, 1, 1, 1}},
        {"mostly flat with dark and light specks", {0, 2, 12, 2}},
        {"dark and light only, a few flat", {0, 6, 1, 6}},
        {"class 0 too", {1, 1, 1, 1}},
    };
    int changed = 0;
    for (const Mix& mix : mixes) {
        std::discrete_distribution<int> cls(
            {static_cast<double>(mix.weights[0]), static_cast<double>(mix.weights[1]),
             static_cast<double>(mix.weights[2]), static_cast<double>(mix.weights[3])});
        for (const int w : kWidths) {
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(Trace(mix.why, w));
                std::vector<Bytes> in;
                const uint8_t* rows[3];
                for (int i = 0; i < 3; ++i) {
                    in.emplace_back(w);
                    // The margins get classes too, so neighbours read past either end of the row
                    // are valid class values.
                    for (uint8_t& v : in.back().words)
                        v = static_cast<uint8_t>(cls(rng));
                    // This pointer is taken while the vector still grows. It survives because
                    // growth moves the Row objects and their heap buffers stay in place; a Row
                    // that could only be copied would leave it dangling.
                    rows[i] = in.back().at();
                }
                std::vector<uint8_t> fast(static_cast<size_t>(w)), plain(static_cast<size_t>(w));
                std::vector<uint8_t> scratch(static_cast<size_t>(TecScratchBytes(w)));
                TecFilterRow(rows, fast.data(), w, scratch.data());
                TecFilterRowPlain(rows, plain.data(), w);
                ASSERT_EQ(fast, plain);
                for (int x = 0; x < w; ++x)
                    changed += plain[x] != rows[1][x];
            }
        }
    }
    // Counts pixels that differ from the middle input row, so two versions that merely copied that
    // row would fail here.
    EXPECT_GT(changed, 100); // the filter's rules fire on these rows
}

} // namespace
