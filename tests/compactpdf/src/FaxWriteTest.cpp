/*
 * Encodes small packed bilevel images through the fax writer and checks the exact code bits, the
 * messages of refused calls and the reuse of one writer for a second image. An image goes through
 * open, compress, finish and close, and the finished bytes belong to the caller, who frees them
 * through the context. The last test needs no context: it compares the fast search for the next
 * colour change with the plain one, which serves as the reference.
 */
#include "compactpdf/src/FaxWrite.h"
#include "compactpdf/src/FaxWrite_internal.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using nlaytest::Guarded;
using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

// The message lists are declared before the context because its initialiser uses them. The
// destructor destroys the context first and looks for a residue message afterwards, so that
// anything reported during the destruction is checked too.
struct FaxWriteTest : ::testing::Test {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    ~FaxWriteTest() override {
        SState_Destroy(ctx);
        EXPECT_FALSE(errors.Contains("residue")) << errors.All();
    }

    // Encodes a whole image in one FaxComp call, so rows must hold height rows of (width + 7) / 8
    // bytes; a width of 5 takes one byte per row. The coded bytes outlive the writer: they are
    // copied after FaxWClose and then given back to the context that allocated them.
    std::vector<unsigned char> Code(const std::vector<unsigned char>& rows, int width, int height) {
        const int lb = (width + 7) / 8;
        FaxWriter* fax = FaxWOpen(ctx, width, height, lb, 4);
        FaxComp(fax, rows.data(), height);
        unsigned char* bytes = nullptr;
        int count = 0;
        FaxCompFinish(fax, &bytes, &count);
        FaxWClose(fax);
        std::vector<unsigned char> out(bytes, bytes + count);
        SState_Free(ctx, bytes);
        return out;
    }
};

// Bits are read from the top of each byte down, so bit 0 is 0x80 of the first byte. The caller
// must not ask for more than 8 * bytes.size() bits.
std::string BitString(const std::vector<unsigned char>& bytes, size_t bits) {
    std::string s;
    for (size_t i = 0; i < bits; ++i)
        s += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

// The reference row starts white, so a white row has its change at the width in both rows and
// costs one V0 bit, whatever the width. Three rows and the 24 bits of EOFB make 27 bits, which
// fill four bytes with 5 bits of padding.
TEST_F(FaxWriteTest, WhiteRowsCodeAsV0AndEofb) {
    // 111 (three V0), then EOFB 000000000001 000000000001, padded with 0 bits.
    const std::vector<unsigned char> expected = {0xE0, 0x02, 0x00, 0x20};
    struct Row {
        const char* why;
        int width;
        unsigned char fill;
    } rows[] = {
        {"white rows of whole bytes", 16, 0x00},
        {"bits beyond the width are ignored", 5, 0x07}, // 00000111: pixels 5 to 7 set
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<unsigned char> mask(static_cast<size_t>((r.width + 7) / 8) * 3, r.fill);
        EXPECT_EQ(Code(mask, r.width, 3), expected);
    }
}

// The row is black from pixel 0 while the reference is white to its end at 3000, too far apart for
// a vertical code, so horizontal mode is used with a white run of 0 first. The black run splits as
// 3000 = 2560 + 384 + 56. Only these 47 bits are compared, not what follows the run.
TEST_F(FaxWriteTest, LongBlackRunUsesExtendedMakeupCode) {
    const int width = 3000;
    std::vector<unsigned char> row(375, 0xFF);
    const std::vector<unsigned char> out = Code(row, width, 1);
    // Horizontal mode 001, white run 0 (00110101), 2560 (000000011111), then black 384 + 56.
    EXPECT_EQ(BitString(out, 3 + 8 + 12 + 12 + 12),
              std::string("001") + "00110101" + "000000011111" + "000000110100" + "000000101000");
}

TEST_F(FaxWriteTest, FinishBeforeAllRowsFails) {
    FaxWriter* fax = FaxWOpen(ctx, 8, 4, 1, 4);
    const unsigned char rows[2] = {0, 0};
    FaxComp(fax, rows, 2);
    unsigned char* bytes = nullptr;
    int count = 0;
    EXPECT_FALSE(Guarded(ctx, [&] { FaxCompFinish(fax, &bytes, &count); }));
    EXPECT_TRUE(errors.Contains("ERROR: fax->row != fax->length in FaxCompFinish\n"));
    EXPECT_FALSE(Guarded(ctx, [&] { FaxComp(fax, rows, 3); })); // more rows than the height
    FaxWClose(fax);

    // The last argument is the compression. Opening with 2 is expected to succeed and the refusal
    // to come from FaxComp, so only that call is guarded.
    FaxWriter* other = FaxWOpen(ctx, 8, 1, 1, 2);
    EXPECT_FALSE(Guarded(ctx, [&] { FaxComp(other, rows, 1); }));
    EXPECT_TRUE(errors.Contains("ERROR: Compression 3 & 4 are only supported\n"));
    FaxWClose(other);
    // The expected messages are dropped here, which leaves the destructor's check with what the
    // context reports from now on.
    errors.texts.clear();
}

// Finish must reset both the row count and the reference row. With the old count, two more rows
// would exceed the height of 2. With the old reference, the first row of the second image would
// equal the row above it and be coded as V0 only, giving other bytes than the first time.
TEST_F(FaxWriteTest, WriterIsReadyForAnotherImageAfterFinish) {
    FaxWriter* fax = FaxWOpen(ctx, 16, 2, 2, 4);
    const unsigned char a[4] = {0xF0, 0x0F, 0xF0, 0x0F};
    std::vector<unsigned char> first, second;
    for (std::vector<unsigned char>* out : {&first, &second}) {
        FaxComp(fax, a, 2);
        unsigned char* bytes = nullptr;
        int count = 0;
        FaxCompFinish(fax, &bytes, &count);
        out->assign(bytes, bytes + count);
        SState_Free(ctx, bytes);
    }
    FaxWClose(fax);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second); // the reference row starts white again
}

// The changing-element search against the plain one, from every start of rows of every shape: the word
// steps must find the first change in the word, not past the width, and keep the colour before start.
TEST(FaxWriteNextChangeTest, FastSearchGivesThePlainChangeFromEveryStart) {
    enum class Fill { Random, LongRuns, White, Black, OneChangeLate };
    struct Row {
        const char* why;
        int width;
        Fill fill;
    };
    const Row rows[] = {
        {"one pixel", 1, Fill::Random},
        {"within one byte", 7, Fill::Random},
        {"one word exactly", 64, Fill::Random},
        {"a word and a bit", 65, Fill::LongRuns},
        {"odd width, long runs across words", 203, Fill::LongRuns},
        {"white row: the change is the width", 150, Fill::White},
        {"black row: a change only at 0", 131, Fill::Black},
        {"a single change deep in a word", 257, Fill::OneChangeLate},
        {"A4 line at 300 dpi", 2480, Fill::LongRuns},
    };
    // The fixed seed gives the same rows on every run, so a failing start can be reproduced.
    std::mt19937 random(7);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const size_t bytes = static_cast<size_t>(r.width + 7) / 8;
        // Bits past the width are set at random: they are not pixels.
        std::vector<unsigned char> row(bytes);
        for (unsigned char& b : row)
            b = static_cast<unsigned char>(random());
        int colour = 0;
        for (int x = 0; x < r.width; ++x) {
            int bit = 0;
            switch (r.fill) {
            case Fill::Random:
                bit = static_cast<int>(random() & 1);
                break;
            case Fill::LongRuns:
                // A change comes about once in 97 pixels, so many runs are longer than a 64-pixel
                // word and the search has to pass whole words without a change.
                if (random() % 97 == 0)
                    colour ^= 1;
                bit = colour;
                break;
            case Fill::White:
                bit = 0;
                break;
            case Fill::Black:
                bit = 1;
                break;
            case Fill::OneChangeLate:
                // For width 257 the only change is at 246, which is 3 * 64 + 54, so it lies deep
                // in the fourth word.
                bit = x >= r.width - 11 ? 1 : 0;
                break;
            }
            const unsigned char m = static_cast<unsigned char>(0x80 >> (x & 7));
            // Sets or clears just the bit of pixel x, leaving the random bits past the width in
            // place.
            row[x >> 3] = static_cast<unsigned char>(bit != 0 ? row[x >> 3] | m : row[x >> 3] & ~m);
        }
        // The start runs up to the width itself, where no pixel is left to search.
        for (int start = 0; start <= r.width; ++start)
            ASSERT_EQ(FaxW_NextChange(row.data(), start, r.width),
                      FaxW_NextChangePlain(row.data(), start, r.width))
                << "start " << start;
    }
}

} // namespace
