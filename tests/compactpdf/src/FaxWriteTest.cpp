#include "compactpdf/src/FaxWrite.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using nlaytest::Guarded;
using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

struct FaxWriteTest : ::testing::Test {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    ~FaxWriteTest() override {
        SState_Destroy(ctx);
        EXPECT_FALSE(errors.Contains("residue")) << errors.All();
    }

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

std::string BitString(const std::vector<unsigned char>& bytes, size_t bits) {
    std::string s;
    for (size_t i = 0; i < bits; ++i)
        s += ((bytes[i / 8] >> (7 - i % 8)) & 1) ? '1' : '0';
    return s;
}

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

    FaxWriter* other = FaxWOpen(ctx, 8, 1, 1, 2);
    EXPECT_FALSE(Guarded(ctx, [&] { FaxComp(other, rows, 1); }));
    EXPECT_TRUE(errors.Contains("ERROR: Compression 3 & 4 are only supported\n"));
    FaxWClose(other);
    errors.texts.clear();
}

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

} // namespace
