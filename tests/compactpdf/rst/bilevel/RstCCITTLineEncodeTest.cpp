/*
 * Checks the MH, MR and MMR line encoders bit by bit, below the level of the nodes. A page is fed
 * to an encoder through a harness, init() has to succeed first, and the resulting bytes are turned
 * into a string of 0 and 1 that can be searched for EOLs, tags and end markers. Options decide the
 * framing around the line codes, so many cases use the same kind of page and vary only the
 * options. Malformed runs are fed by a small subclass, since a page of pixels cannot express them.
 */
#include "compactpdf/rst/bilevel/RstEncodeMHLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMMRLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMRLine.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/LineEncoderHarness.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using rsttest::BilevelPage;
using rsttest::PageFedEncoder;
using rsttest::PageKind;

// The highest bit of each byte comes first, the order in which the codes are packed, so a string
// index is also a bit position in the code.
std::string bit_string(const std::vector<uint8_t>& code) {
    std::string s;
    for (uint8_t b : code) {
        for (int i = 7; i >= 0; --i) {
            s += ((b >> i) & 1) ? '1' : '0';
        }
    }
    return s;
}

// Each row is a flat list of first and last black pixel, both included: {1, 1, 4, 6} blackens
// pixel 1 and pixels 4 to 6. An empty list leaves the row white, and the number of lists sets the
// height.
BilevelPage page_of_rows(int width, const std::vector<std::vector<int>>& blackRuns) {
    BilevelPage page = rsttest::make_page(PageKind::White, width, static_cast<int>(blackRuns.size()), 0, 0);
    for (size_t y = 0; y < blackRuns.size(); ++y) {
        for (size_t i = 0; i + 1 < blackRuns[y].size(); i += 2) {
            for (int x = blackRuns[y][i]; x <= blackRuns[y][i + 1]; ++x) {
                page.set(x, static_cast<int>(y));
            }
        }
    }
    return page;
}

// With every option off the output is the bare line code, without EOL, RTC or alignment between
// lines, so the expected strings need no framing.
const RstMHOption kPlainMH(/*end_of_data=*/false, /*uncompressed_mode=*/false, /*eol=*/false,
                           /*reserved=*/false,
                           /*byte_align=*/false);

TEST(RstEncodeMHLine, OneDimensionalCodesOfSingleLines) {
    struct Case {
        const char* why;
        int width;
        std::vector<int> black; // pairs of first, last black pixel
        std::string bits;       // the code before the final padding
    };
    const std::vector<Case> cases = {
        {"all-white 1728 is make-up 1728 then white 0",
         1728,
         {},
         "010011011"
         "00110101"},
        {"a line starting black starts with white run 0",
         8,
         {0, 1},
         "00110101"
         "11"
         "1110"},
        {"a line ending black has no trailing white code",
         8,
         {4, 7},
         "1011"
         "011"},
        {"white 6000 is 2560, 2560, make-up 832, white 48",
         6001,
         {6000, 6000},
         "000000011111"
         "000000011111"
         "011010010"
         "00001011"
         "010"},
        {"black run 64 is make-up 64 then black 0",
         70,
         {3, 66},
         "1000"
         "0000001111"
         "0000110111"
         "1000"},
        {"run 2560 of black is the extended code then black 0",
         2561,
         {1, 2560},
         "000111"
         "000000011111"
         "0000110111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const BilevelPage page = page_of_rows(c.width, {c.black});
        PageFedEncoder<RstEncodeMHLine> encoder(page, kPlainMH);
        ASSERT_TRUE(encoder.init());
        const std::string bits = bit_string(encoder.encode_all());
        ASSERT_GE(bits.size(), c.bits.size());
        EXPECT_EQ(bits.substr(0, c.bits.size()), c.bits);
        // The length is rounded up to whole bytes. For the all-white line the code is 9 + 8 = 17
        // bits and the output 24.
        EXPECT_EQ(bits.size(), (c.bits.size() + 7) / 8 * 8) << "only zero padding follows";
        // No 1 may follow the expected code, which shows that the padding is zeros and that no
        // further code was added.
        EXPECT_EQ(bits.find('1', c.bits.size()), std::string::npos);
    }
}

TEST(RstEncodeMHLine, EolsEndOnByteBoundariesUnderByteAlign) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 37, 9, 0.2, 3);
    PageFedEncoder<RstEncodeMHLine> encoder(page, RstMHOption(true, false, true, false, true));
    ASSERT_TRUE(encoder.init());
    const std::string bits = bit_string(encoder.encode_all());
    // Every line's EOL (eleven zeros and a one) must end a byte; the six EOLs of RTC follow the last
    // line without fill, as libtiff writes them too.
    int eols = 0;
    // Fill zeros in front of an EOL do not disturb the search: the match needs its 1 directly
    // after eleven zeros, so pos + 12 is the end of the EOL however much fill came before.
    for (size_t pos = bits.find("000000000001"); pos != std::string::npos;
         pos = bits.find("000000000001", pos + 1)) {
        // Only the nine line EOLs are held to the byte boundary. The EOLs of RTC are counted but
        // not checked for position.
        if (eols < 9) {
            EXPECT_EQ((pos + 12) % 8, 0u) << "EOL ending at bit " << pos + 12;
        }
        ++eols;
    }
    EXPECT_EQ(eols, 9 + 6) << "one EOL per line and the six of RTC";
}

TEST(RstEncodeMHLine, TiffCompression2FramingAlignsLinesAndOmitsRtc) {
    // Lines whose codes are 9 bits: white 1, black 1, white 2 ... each must start a new byte.
    const BilevelPage page = page_of_rows(4, {{1, 1}, {1, 1}, {1, 1}});
    PageFedEncoder<RstEncodeMHLine> encoder(page, RstMHOption(false, false, false, false, true));
    ASSERT_TRUE(encoder.init());
    // The line takes 6 + 3 + 4 = 13 bits and gets three zeros to fill two bytes. Three lines give
    // exactly six bytes, which also shows that nothing is written after the last one.
    const std::string line = std::string("000111") + "010" + "0111"; // white 1, black 1, white 2
    const std::string padded = line + std::string(16 - line.size(), '0');
    EXPECT_EQ(bit_string(encoder.encode_all()), padded + padded + padded);
}

TEST(RstEncodeMHLine, RtcOfNarrowImagesIsWrittenWhole) {
    // The largest line code of a narrow image and all of RTC must fit in one call.
    for (int width : {1, 2, 3, 7, 8, 15, 39}) {
        SCOPED_TRACE(width);
        // Row 0 stays white and row 1 alternates, starting black at pixel 0. The dense row comes
        // last, so its code and the whole RTC have to fit into the same call.
        BilevelPage page = rsttest::make_page(PageKind::White, width, 2, 0, 0);
        for (int x = 0; x < width; x += 2) {
            page.set(x, 1);
        }
        PageFedEncoder<RstEncodeMHLine> encoder(page, RstMHOption(true, false, true, false, true));
        ASSERT_TRUE(encoder.init());
        const std::string bits = bit_string(encoder.encode_all());
        EXPECT_FALSE(encoder.failed());
        const std::string eol = "000000000001";
        std::string rtc;
        for (int i = 0; i < 6; ++i) {
            rtc += eol;
        }
        // RTC ends in a 1 and only zero padding can follow, so the last 1 in the output marks its
        // end. The 72 bits before that point must be the six EOLs.
        const size_t end = bits.find_last_of('1') + 1;
        ASSERT_GE(end, rtc.size());
        EXPECT_EQ(bits.substr(end - rtc.size(), rtc.size()), rtc);
    }
}

TEST(RstEncodeMRLine, TagsFollowKAndAlignUnderByteAlign) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 50, 10, 0.1, 5);
    for (int k : {1, 2, 4}) {
        SCOPED_TRACE(k);
        // End-of-data is off, so the tags found belong to the ten lines alone and no RTC has to be
        // cut away.
        PageFedEncoder<RstEncodeMRLine> encoder(page,
                                                RstMROption(false, false, false, /*byte_align=*/true, k));
        ASSERT_TRUE(encoder.init());
        const std::string bits = bit_string(encoder.encode_all());
        std::string tags;
        for (size_t pos = bits.find("000000000001"); pos != std::string::npos;
             pos = bits.find("000000000001", pos + 13)) {
            // With byte_align the fill goes in front of the EOL in such a way that the tag, and
            // not the EOL itself, is the last bit of a byte. The line code then starts on a new
            // byte.
            EXPECT_EQ((pos + 13) % 8, 0u) << "tag bit must end a byte";
            tags += bits[pos + 12];
        }
        std::string expected;
        for (int line = 0; line < 10; ++line) {
            expected += line % k == 0 ? '1' : '0';
        }
        EXPECT_EQ(tags, expected);
    }
}

TEST(RstEncodeMRLine, KOfZeroCodesOnlyTheFirstLineOneDimensionally) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 30, 5, 0.1, 9);
    // The last argument is k. With 0 there is no repeat of the one-dimensional line, so each line
    // after the first depends on the one before it.
    PageFedEncoder<RstEncodeMRLine> encoder(page, RstMROption(true, false, false, true, 0));
    ASSERT_TRUE(encoder.init());
    const std::string bits = bit_string(encoder.encode_all());
    std::string tags;
    for (size_t pos = bits.find("000000000001"); pos != std::string::npos;
         pos = bits.find("000000000001", pos + 13)) {
        tags += bits[pos + 12];
    }
    EXPECT_EQ(tags, "10000"
                    "111111")
        << "five line tags, then RTC of six EOL+1";
}

TEST(RstEncodeMMRLine, AllWhitePageIsOneBitPerLineThenEofb) {
    const BilevelPage page = rsttest::make_page(PageKind::White, 1728, 100, 0, 0);
    PageFedEncoder<RstEncodeMMRLine> encoder(page, RstMMROption(true, false, false));
    ASSERT_TRUE(encoder.init());
    std::vector<int32_t> calls;
    const std::vector<uint8_t> code = encoder.encode_all(&calls);
    ASSERT_EQ(code.size(), 16u);
    // The 100 line bits, 24 bits of EOFB and 4 bits of padding make 128 bits, the 16 bytes checked
    // above.
    EXPECT_EQ(bit_string(code), std::string(100, '1') + "000000000001000000000001" + std::string(4, '0'));
    // There are 100 lines but only 13 entries, so calls that merely leave bits pending do not show
    // up in the list.
    EXPECT_EQ(calls, std::vector<int32_t>({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4}));
}

TEST(RstEncodeMMRLine, ByteAlignIsNotActedOn) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 77, 20, 0.15, 11);
    PageFedEncoder<RstEncodeMMRLine> plain(page, RstMMROption(true, false, false));
    PageFedEncoder<RstEncodeMMRLine> aligned(page, RstMMROption(true, false, true));
    ASSERT_TRUE(plain.init());
    ASSERT_TRUE(aligned.init());
    EXPECT_EQ(plain.encode_all(), aligned.encode_all());
}

TEST(RstEncodeMMRLine, ResetStartsTheImageAgain) {
    const BilevelPage page = rsttest::make_page(PageKind::Text, 200, 60, 0, 13);
    PageFedEncoder<RstEncodeMMRLine> encoder(page, RstMMROption(true, false, false));
    ASSERT_TRUE(encoder.init());
    std::vector<uint8_t> buffer(static_cast<size_t>(encoder.capacity));
    // Stopping at 30 of 60 lines leaves the encoder in the middle of the image, with a reference
    // line from the page. The reset has to drop such state, or the code would differ from that of
    // the fresh encoder.
    for (int i = 0; i < 30; ++i) {
        encoder.encode_line(buffer.data());
    }
    encoder.reset_lines();
    PageFedEncoder<RstEncodeMMRLine> fresh(page, RstMMROption(true, false, false));
    ASSERT_TRUE(fresh.init());
    const std::vector<uint8_t> again = encoder.encode_all();
    EXPECT_FALSE(again.empty());
    EXPECT_EQ(again, fresh.encode_all());
}

TEST(RstEncodeCCITTLines, FinishEndsTheCodeEarly) {
    // Coding stops after 3 of 5 lines: finish writes the end-of-data marker after the pending bits and
    // marks every line done.
    const BilevelPage page = rsttest::make_page(PageKind::White, 1728, 5, 0, 0);
    PageFedEncoder<RstEncodeMMRLine> mmr(page, RstMMROption(true, false, false));
    ASSERT_TRUE(mmr.init());
    std::vector<uint8_t> buffer(static_cast<size_t>(mmr.capacity));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mmr.encode_line(buffer.data()), 0) << "one V0 bit per line stays pending";
    }
    // Three pending line bits, 24 bits of EOFB and 5 bits of padding make 32 bits, so n is 4.
    const int32_t n = mmr.finish(buffer.data());
    EXPECT_TRUE(mmr.is_done());
    EXPECT_EQ(bit_string(std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)), "111"
                                                                                    "000000000001000000000001"
                                                                                    "00000");
    // After finish the two lines that were never coded count as done, so a further call stores
    // nothing.
    EXPECT_EQ(mmr.encode_line(buffer.data()), 0);

    PageFedEncoder<RstEncodeMHLine> mh(page, RstMHOption(false, false, true, false, false));
    ASSERT_TRUE(mh.init());
    mh.encode_line(buffer.data());
    // The white line costs 12 bits of EOL and 17 of run codes, 29 in all. encode_line() can store
    // three whole bytes, and the 5 bits left over are the one byte that finish stores.
    const int32_t m = mh.finish(buffer.data());
    EXPECT_EQ(m, 1) << "without end_of_data only the pending byte is stored";
    EXPECT_TRUE(mh.is_done());
}

// A run line of width 10 that feeds the given runs, for malformed-input cases.
class RunFedMMR : public RstEncodeMMRLine {
public:
    RunFedMMR(std::vector<RstRLERun> line, int height)
        : RstEncodeMMRLine(10, height, RstMMROption(true, false, false)), m_line(std::move(line)) {}
    // Hands out the same line on each call and answers its size in bytes, closing pair included.
    // An empty line answers 0, which stands for a source that delivers nothing. The line must fit
    // the run buffer that the encoder passes in.
    int32_t read_runs(void* runs) override {
        if (m_line.empty()) {
            return 0;
        }
        std::memcpy(runs, m_line.data(), m_line.size() * sizeof(RstRLERun));
        return static_cast<int32_t>(m_line.size() * sizeof(RstRLERun));
    }

private:
    std::vector<RstRLERun> m_line;
};

TEST(RstEncodeMMRLine, UncodableLineIsReportedAndEndsTheImage) {
    struct Case {
        const char* why;
        std::vector<RstRLERun> line;
        int32_t status;
    };
    // The width is 10, so the last valid pixel is 9. The first three lines arrive but hold
    // impossible runs and count as INVALID_DATA; the last never arrives and counts as IO_ERROR.
    const std::vector<Case> cases = {
        {"run beyond the width", {{8, 12}, {-1, -1}}, INVALID_DATA},
        {"runs out of order", {{5, 6}, {1, 2}, {-1, -1}}, INVALID_DATA},
        {"end before start", {{5, 3}, {-1, -1}}, INVALID_DATA},
        {"no line delivered", {}, IO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        rsttest::ReportRecorder recorder;
        // With a height of 3 the encoder would still have two lines to go, so is_done() after the
        // first call can only come from the failure.
        RunFedMMR encoder(c.line, 3);
        ASSERT_TRUE(encoder.init());
        std::vector<uint8_t> buffer(static_cast<size_t>(encoder.capacity));
        EXPECT_EQ(encoder.encode_line(buffer.data()), 0);
        EXPECT_TRUE(encoder.failed());
        EXPECT_TRUE(encoder.is_done()) << "no later line may be coded against a lost one";
        // This second call comes before the reports are counted, so the check for a single report
        // also covers it.
        EXPECT_EQ(encoder.encode_line(buffer.data()), 0);
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, "RstEncodeMMRLine::encode_line()");
    }
}

TEST(RstEncodeMMRLine, TouchingRunsAreCodedAsOneStretch) {
    // Pixels 2 to 4 and 5 to 6 leave no white between them and must be coded as black 5. Both
    // forms give 12 line bits, 001 0111 0011 1, and with a height of 1 the EOFB follows at once:
    // 36 bits, stored as 5 bytes.
    RunFedMMR touching({{2, 4}, {5, 6}, {-1, -1}}, 1);
    RunFedMMR merged({{2, 6}, {-1, -1}}, 1);
    ASSERT_TRUE(touching.init());
    ASSERT_TRUE(merged.init());
    std::vector<uint8_t> a(static_cast<size_t>(touching.capacity)), b(static_cast<size_t>(merged.capacity));
    const int32_t na = touching.encode_line(a.data());
    const int32_t nb = merged.encode_line(b.data());
    ASSERT_GT(na, 0);
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + na),
              std::vector<uint8_t>(b.begin(), b.begin() + nb));
}

TEST(RstEncodeCCITTLines, WorstCaseLinesFitTheirCapacity) {
    // Adversarial content for every width up to 130: alternating pixels under shifted references, the
    // densest codes of each coding, with the end-of-data marker on the last line.
    for (int width = 1; width <= 130; ++width) {
        SCOPED_TRACE(width);
        BilevelPage page = rsttest::make_page(PageKind::White, width, 6, 0, 0);
        for (int y = 0; y < 6; ++y) {
            // The start moves by one pixel every two rows: rows 0, 1, 4 and 5 begin at 0, rows 2
            // and 3 at 1. Even rows step by 2; odd rows step by 4 where x is a multiple of 5, so
            // row 1 is black at 0, 4, 6, 8, 10, 14. Each row thus meets a reference that partly
            // disagrees with it.
            for (int x = (y / 2) % 2; x < width; x += 2 + (y % 2) * (x % 5 == 0 ? 2 : 0)) {
                page.set(x, y);
            }
        }
        PageFedEncoder<RstEncodeMHLine> mh(page, RstMHOption(true, false, true, false, true));
        // With k = 2 the MR encoder takes turns between one- and two-dimensional lines, so both
        // kinds meet the dense rows.
        PageFedEncoder<RstEncodeMRLine> mr(page, RstMROption(true, false, false, true, 2));
        PageFedEncoder<RstEncodeMMRLine> mmr(page, RstMMROption(true, false, false));
        ASSERT_TRUE(mh.init() && mr.init() && mmr.init());
        // The bytes themselves are not compared. What counts is that no encoder reports failure at
        // any width.
        mh.encode_all();
        mr.encode_all();
        mmr.encode_all();
        EXPECT_FALSE(mh.failed());
        EXPECT_FALSE(mr.failed());
        EXPECT_FALSE(mmr.failed());
    }
}

} // namespace
