/*
 * Checks the G3 and G4 fax encoders by turning their output into text of 0s and 1s and comparing
 * it with joined code words. CodeRows drives either encoder in the order Reset, Encode per row,
 * Finish, and joins what the calls return. Encode works in place: the buffer holds the row on
 * entry and the codes on return, and the answer is a byte count or -1. Bits that do not fill a
 * byte stay in the encoder for a later call.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/codecs/DEncoderG3.h"
#include "scandesk/codecs/DEncoderG4.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace {

using codec_test::BitString;
using codec_test::PadToBytes;

// Codes of ITU-T T.4 / T.6 spelled out for the expectations.
const std::string kEol = "000000000001";
// A row's codes begin with a white run, so this empty run precedes a black first pixel; it also
// closes a makeup code that leaves no remainder.
const std::string kWhite0 = "00110101";
const std::string kWhite8 = "10011";
const std::string kBlack8 = "000101";

// Codes each row with a fresh copy in a buffer of `capacity` bytes, then Finish; answers the
// whole stream as bits.
std::string CodeRows(DEncoder& encoder, int rowLength, const std::vector<std::vector<uint8_t>>& rows,
                     int capacity = 64) {
    std::string bits;
    encoder.Reset();
    std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
    for (const auto& row : rows) {
        // Encode overwrites the pixels with codes, so the row is copied in for each call;
        // `capacity` must be at least the row's size, or the copy would run past the buffer.
        std::copy(row.begin(), row.end(), buffer.begin());
        const int n = encoder.Encode(buffer.data(), rowLength, capacity);
        EXPECT_GE(n, 0);
        // An answer of -1 counts as zero bytes, because cast to size_t it would become a huge
        // length.
        bits += BitString(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
    }
    const int n = encoder.Finish(buffer.data(), 0, capacity);
    EXPECT_GE(n, 0);
    bits += BitString(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
    return bits;
}

TEST(DEncoderG3Test, RowsCodeToTheModifiedHuffmanCodes) {
    struct Case {
        const char* reason;
        int columns;
        bool blackIs1;
        std::vector<uint8_t> row;
        std::string expected; // before padding
    };
    // Runs split into makeup codes plus a terminating code below 64: 5128 is 2560 + 2560 + 8, and
    // 72 black is 64 + 8. With black as 0, 0x7F is one black pixel and seven white, hence 010 and
    // 1111 after the empty white run.
    const Case cases[] = {
        {"all-white 1728 row: makeup 1728 then terminating 0", 1728, false, std::vector<uint8_t>(216, 0xFF),
         "010011011" + kWhite0},
        {"row starting black starts with white run 0", 8, false, {0x7F}, kWhite0 + "010" + "1111"},
        {"white run of 2560 is the extended makeup then white 0", 2560, false,
         std::vector<uint8_t>(320, 0xFF), "000000011111" + kWhite0},
        {"runs beyond 2560 repeat the 2560 makeup", 5128, false, std::vector<uint8_t>(641, 0xFF),
         "000000011111000000011111" + kWhite8},
        {"black makeup plus terminating: 8 white, 72 black",
         80,
         false,
         {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         kWhite8 + "0000001111" + kBlack8},
        {"pixels past the columns are ignored", 5, false, {0xF8}, "1100"},
        {"black-is-1 treats 0 bits as white", 16, true, {0x00, 0xFF}, kWhite8 + kBlack8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        DEncoderG3 encoder(c.columns, c.blackIs1, false, false, false);
        // Codes can outgrow the pixels: alternating single pixels cost 6 bits for white and 3 for
        // black, 9 bits per 2 pixels or 4.5 times the row.
        const int capacity = static_cast<int>(c.row.size()) * 5 + 10;
        EXPECT_EQ(CodeRows(encoder, static_cast<int>(c.row.size()), {c.row}, capacity),
                  PadToBytes(c.expected));
    }
}

TEST(DEncoderG3Test, EolPlacementWithAndWithoutByteAlignment) {
    const std::vector<uint8_t> white{0xFF};
    {
        SCOPED_TRACE("EOL without alignment follows the previous row's bits directly; RTC is six EOLs");
        DEncoderG3 encoder(8, false, false, true, true);
        std::string rtc;
        for (int i = 0; i < 6; ++i)
            rtc += kEol;
        EXPECT_EQ(CodeRows(encoder, 1, {white, white}), PadToBytes(kEol + kWhite8 + kEol + kWhite8 + rtc));
    }
    {
        SCOPED_TRACE("EOL with alignment: fill bits make every EOL end a byte");
        DEncoderG3 encoder(8, false, true, true, true);
        const std::string bits = CodeRows(encoder, 1, {white, white, white});
        int eols = 0;
        // The EOL code has its single 1 at the end, so a match sits on the 11 zeros right before
        // that 1, even when fill zeros come first.
        for (size_t at = bits.find(kEol); at != std::string::npos; at = bits.find(kEol, at + 1)) {
            EXPECT_EQ((at + kEol.size()) % 8, 0u) << "EOL ending at bit " << at + kEol.size();
            ++eols;
        }
        EXPECT_EQ(eols, 3 + 6);
        // Row 1: 4 fill bits, EOL, white 8 (5 bits); row 2 needs 12 - 5 = 7 fill bits.
        EXPECT_EQ(bits.substr(0, 16 + 5 + 7 + 12), "0000" + kEol + kWhite8 + "0000000" + kEol);
    }
    {
        SCOPED_TRACE("byte alignment without EOL ends each row on a byte boundary");
        DEncoderG3 encoder(8, false, true, false, false);
        EXPECT_EQ(CodeRows(encoder, 1, {white, white}), PadToBytes(kWhite8) + PadToBytes(kWhite8));
    }
}

TEST(DEncoderG3Test, UnfinishedByteCarriesIntoTheNextCall) {
    DEncoderG3 encoder(1728, false, false, false, false);
    encoder.Reset();
    std::vector<uint8_t> row(216 * 5 + 10, 0xFF);
    // 17 bits: two bytes now, one bit pending.
    EXPECT_EQ(encoder.Encode(row.data(), 216, static_cast<int>(row.size())), 2);
    std::vector<uint8_t> tail(4);
    // Finish gets a different buffer, which shows that the pending bit is kept in the encoder and
    // not in the caller's row.
    EXPECT_EQ(encoder.Finish(tail.data(), 0, 4), 1);
    EXPECT_EQ(tail[0], 0x80); // the pending bit is the last 1 of the white 0 code
}

TEST(DEncoderG3Test, OverflowAndShortRowsAnswerMinusOne) {
    DEncoderG3 encoder(1728, false, false, false, false);
    encoder.Reset();
    std::vector<uint8_t> row(216, 0xAA); // alternating pixels: far more than 1 byte of codes
    EXPECT_EQ(encoder.Encode(row.data(), 216, 1), -1);
    std::vector<uint8_t> white(216 * 5 + 10, 0xFF);
    // This row would fit easily, so the -1 comes from the earlier overflow. The refused call must
    // also leave `white` untouched, since the same buffer has to code to two bytes after Reset.
    EXPECT_EQ(encoder.Encode(white.data(), 216, static_cast<int>(white.size())), -1) << "overflow persists";
    encoder.Reset();
    EXPECT_EQ(encoder.Encode(white.data(), 216, static_cast<int>(white.size())), 2) << "Reset clears it";
    EXPECT_EQ(encoder.Encode(white.data(), 100, static_cast<int>(white.size())), -1)
        << "a row shorter than the columns is refused, not overread";
}

TEST(DEncoderG3Test, FinishWithRowCodesItFirst) {
    DEncoderG3 encoder(8, false, false, true, true);
    encoder.Reset();
    std::vector<uint8_t> buffer(32, 0);
    buffer[0] = 0xFF;
    // The row length of 1 makes Finish code buffer[0] with its EOL before the end sequence: 12 + 5
    // + 72 = 89 bits, so 12 bytes.
    const int n = encoder.Finish(buffer.data(), 1, 32);
    std::string rtc;
    for (int i = 0; i < 6; ++i)
        rtc += kEol;
    ASSERT_GT(n, 0);
    EXPECT_EQ(BitString(buffer.data(), static_cast<size_t>(n)), PadToBytes(kEol + kWhite8 + rtc));
}

TEST(DEncoderG4Test, RowsCodeAgainstTheReferenceLine) {
    struct Case {
        const char* reason;
        int columns;
        std::vector<std::vector<uint8_t>> rows;
        std::string expected; // EOFB and padding are appended
    };
    const std::string eofb = kEol + kEol;
    // In the VR1/VL2 case the black edge lies at column 8, then 9, then 7, which gives 011 and
    // 000010; the 1 after each is V0 for the row end. In the pass case the reference is black in
    // columns 4 to 7 and the new row is white throughout, so 0001 skips that span.
    const Case cases[] = {
        {"first row of an all-white page is one V0", 16, {{0xFF, 0xFF}}, "1"},
        {"row identical to its reference: one V0 per changing element and one at the end",
         16,
         {{0xFF, 0x00}, {0xFF, 0x00}},
         "001" + kWhite8 + kBlack8 + "1" + "1"},
        {"row starting black: horizontal mode with a white run of 0",
         16,
         {{0x00, 0xFF}},
         "001" + kWhite0 + kBlack8 + "1"},
        {"edge moved right by 1 and then left by 2: VR1 then VL2",
         16,
         {{0xFF, 0x00}, {0xFF, 0x80}, {0xFE, 0x00}},
         "001" + kWhite8 + kBlack8 + "011" + "1" + "000010" + "1"},
        {"pass mode when a black span of the reference ends before a1",
         16,
         {{0xF0, 0xFF}, {0xFF, 0xFF}},
         "001" + std::string("1011") + std::string("011") + "1" + "0001" + "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        DEncoderG4 encoder(c.columns);
        // The encoder has to keep its own reference line between calls, because CodeRows passes
        // one row at a time in a buffer that gets overwritten.
        EXPECT_EQ(CodeRows(encoder, (c.columns + 7) / 8, c.rows), PadToBytes(c.expected + eofb));
    }
}

TEST(DEncoderG4Test, FinishWritesPendingBitsThenEofbThenPadding) {
    DEncoderG4 encoder(8);
    encoder.Reset();
    std::vector<uint8_t> buffer(16);
    for (int i = 0; i < 3; ++i) {
        buffer[0] = 0xFF;
        EXPECT_EQ(encoder.Encode(buffer.data(), 1, 16), 0) << "one V0 bit stays pending";
    }
    // 3 pending bits and 24 bits of EOFB make 27, and 5 zeros fill the fourth byte.
    const int n = encoder.Finish(buffer.data(), 0, 16);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(BitString(buffer.data(), 4), "111" + kEol + kEol + "00000");
    EXPECT_EQ(encoder.Finish(buffer.data(), 1, 16), -1) << "Finish takes no row";
}

TEST(DEncoderG4Test, ReleaseRestartsFromAnAllWhiteReference) {
    DEncoderG4 encoder(16);
    const std::vector<uint8_t> row{0xFF, 0x00};
    const std::string first = CodeRows(encoder, 2, {row});
    // CodeRows calls Reset next, so this covers Release followed by Reset. Were the old row still
    // the reference, the second stream would begin with V0 codes and not with the horizontal code
    // 001.
    encoder.Release();
    EXPECT_EQ(CodeRows(encoder, 2, {row}), first);
}

} // namespace
