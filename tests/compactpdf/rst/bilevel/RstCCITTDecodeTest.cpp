/*
 * Feeds hand-written bit strings, the library's own encoder output and random bytes to the MH, MR
 * and MMR decoder nodes, and checks the black runs and the reports that come out. A decoder is
 * built over a code source, read line by line through RstRead, then released; a DecodeReports
 * object declared beforehand collects what was reported on the way. Expected runs are compared as
 * text. The rule behind most damage tests is that a decoder still delivers each line the header
 * announces, white where nothing could be decoded, and reports one failure once instead of at each
 * line that follows.
 */
#include "compactpdf/rst/bilevel/RstDecodeMH.h"
#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/bilevel/RstDecodeMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMH.h"
#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMR.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using rsttest::bilevel_header;
using rsttest::BilevelPage;
using rsttest::BitString;
using rsttest::DecodeReports;
using rsttest::PageKind;
using rsttest::raw_source;
using Runs = std::vector<RstRLERun>;

// Eleven zeros and a one. The two variants below add the tag bit of two-dimensional T.4 code: 1
// announces a one-dimensional line, 0 a line coded against the one before it. Six in a row form
// the RTC.
const std::string kEol = "000000000001 ";
const std::string kEol1 = "0000000000011 ";
const std::string kEol0 = "0000000000010 ";

// Turns lines into one string, so that a failed comparison prints readable runs. Ends are
// inclusive: a line with pixels 2 to 4 black followed by a white line gives "[{2,4}][]".
std::string describe(const std::vector<Runs>& lines) {
    std::string s;
    for (const Runs& line : lines) {
        s += "[";
        for (const RstRLERun& r : line) {
            s += "{" + std::to_string(r.start) + "," + std::to_string(r.end) + "}";
        }
        s += "]";
    }
    return s;
}

/// Decodes code with the decoder node that create makes over a code source; the node is released.
std::vector<Runs> decode(const std::function<RstRoot*(RstRoot*)>& create, const std::vector<uint8_t>& code,
                         int width, int height, int coding, size_t chunk = 1024) {
    // The chunk argument sets how many bytes the source hands over at a time; the default of 1024
    // holds each of the short hand-written codes whole.
    RstRoot* node = create(rsttest::code_source(code, width, height, coding, chunk));
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        return {};
    }
    // The runs are copied out before the release, since the reader is the node itself.
    std::vector<Runs> lines = rsttest::decode_runs(dynamic_cast<RstRead*>(node), width);
    node->release();
    return lines;
}

// A null option selects the default framing: here an EOL before each line and an RTC after the
// last. The two functions below do the same for MR, whose EOLs carry a tag bit, and for MMR, which
// expects an EOFB.
RstRoot* mh(RstRoot* s) {
    return RstDecodeMH::create(s, nullptr);
}
RstRoot* mr(RstRoot* s) {
    return RstDecodeMR::create(s, nullptr);
}
RstRoot* mmr(RstRoot* s) {
    return RstDecodeMMR::create(s, nullptr);
}

// ---- one-dimensional lines ----------------------------------------------------------------------------

TEST(RstDecodeMH, StandardCodesDecodeToTheirRuns) {
    struct Case {
        const char* why;
        int width;
        std::string line; // code of one line, between its EOL and the RTC
        Runs runs;
    };
    // Codes alternate between white and black and begin with white. In the third case white 2
    // (0111) is followed by black 64 (0000001111) and black 4 (011): 68 black pixels from 2 to 69,
    // which fill the width of 70.
    const Case cases[] = {
        {"white 1728 as make-up 1728 plus terminating 0 fills the line", 1728, "010011011 00110101", {}},
        {"a white run of 0 starts the line with black", 5, "00110101 10 0111", {{0, 2}}},
        {"black make-up 64 plus 4", 70, "0111 0000001111 011", {{2, 69}}},
        {"black to the line's end", 6, "0111 011", {{2, 5}}},
        {"extended make-up 2560 shared by both colours", 2563, "000000011111 1000", {}},
        {"alternating single pixels", 4, "000111 010 000111 010", {{1, 1}, {3, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports recorder;
        // One EOL opens the line and the six after it are the RTC, so the code is complete and a
        // correct decoder has nothing to report.
        const std::vector<uint8_t> code = BitString().bits(kEol).bits(c.line).repeat(kEol, 6).bytes();
        const std::vector<Runs> lines = decode(mh, code, c.width, 1, RstHeader::CODING_MH);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(describe(lines), describe({c.runs}));
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(recorder.all().empty()) << recorder.all().front().text;
    }
}

// With no EOL to search for, the decoder cannot resynchronise. It keeps the five pixels it has,
// and the other fifteen of the 20 stay white.
TEST(RstDecodeMH, CodeEndingInsideALineKeepsItsRunsAndWarns) {
    DecodeReports recorder;
    // TIFF compression 2 framing: no EOL, no RTC, lines byte-aligned.
    const RstMHOption option(false, false, false, false, true);
    const std::vector<uint8_t> code = BitString().bits("0111 10").bytes(); // white 2, black 3, then nothing
    const std::vector<Runs> lines = decode([&](RstRoot* s) { return RstDecodeMH::create(s, &option); }, code,
                                           20, 1, RstHeader::CODING_MH);
    EXPECT_EQ(describe(lines), "[{2,4}]");
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, REC_INVALID_CODE);
    // The text names pixel 1 although five pixels were decoded by then, so a change in how MH
    // counts its position shows up here.
    EXPECT_EQ(recorder.all()[0].text, "RstDecodeMH::read() - unexpected EOF around 1th pixel in 1th line.");
}

TEST(RstDecodeMH, RtcBeforeTheAnnouncedHeightGivesWhiteLinesAndOneReport) {
    DecodeReports recorder;
    const std::vector<uint8_t> code =
        BitString().bits(kEol + "1011 011").bits(kEol + "10011").repeat(kEol, 6).bytes();
    const std::vector<Runs> lines = decode(mh, code, 8, 5, RstHeader::CODING_MH);
    EXPECT_EQ(describe(lines), "[{4,7}][][][][]");
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, REC_INVALID_CODE) << "bad code: the rows are not the image's";
    EXPECT_EQ(recorder.all()[0].text,
              "RstDecodeMH::read() - unexpected RTC or EOB around 1th pixel in 3th line.");
}

TEST(RstDecodeMH, DamagedLinesRecoverAtTheNextEol) {
    struct Case {
        const char* why;
        std::string damaged; // code of line 2
        int32_t status;
        const char* text;
    };
    // The lines are 8 pixels wide, so white 7 (1111) and black 2 (11) overrun by one. An EOL in
    // place of a white code is recognised as such and gets its own text; in place of a black code
    // it counts as a bad code.
    const Case cases[] = {
        {"a run past the line's end", "1111 11", REC_INVALID_CODE,
         "RstDecodeMH::read() - bad code recoverable by EOL around 1th pixel in 2th line."},
        {"bits that start no white code", "0000001 0101", REC_INVALID_CODE,
         "RstDecodeMH::read() - bad code recoverable by EOL around 1th pixel in 2th line."},
        {"an EOL where a white run was expected", "", REC_INVALID_CODE,
         "RstDecodeMH::read() - unexpected EOL around 1th pixel in 2th line."},
        // The black lookup consumes that EOL: the search must not skip the next line's EOL too.
        {"an EOL where a black run was expected", "0111", REC_INVALID_CODE,
         "RstDecodeMH::read() - bad code recoverable by EOL around 1th pixel in 2th line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports recorder;
        const std::vector<uint8_t> code = BitString()
                                              .bits(kEol + "1011 011")
                                              .bits(kEol + c.damaged)
                                              .bits(kEol + "0111 11 1011")
                                              .repeat(kEol, 6)
                                              .bytes();
        const std::vector<Runs> lines = decode(mh, code, 8, 3, RstHeader::CODING_MH);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(describe({lines[0]}), "[{4,7}]");
        EXPECT_EQ(describe({lines[2]}), "[{2,3}]") << "the line after the damage";
        ASSERT_EQ(recorder.all().size(), 1u) << describe(lines);
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, c.text);
    }
}

TEST(RstDecodeMH, FillBitsBeforeEolsAreNotReported) {
    DecodeReports recorder;
    const RstMHOption option(true, false, true, false, true);
    // Fill bits so that every EOL ends on a byte boundary.
    const std::vector<uint8_t> code =
        BitString().bits("0000 " + kEol + "1011 011").bits("00000 " + kEol + "0111 11 1011").bytes();
    const std::vector<Runs> lines =
        decode([&](RstRoot* s) { return RstDecodeMH::create(s, &option); }, code, 8, 2, RstHeader::CODING_MH);
    EXPECT_EQ(describe(lines), "[{4,7}][{2,3}]");
    EXPECT_TRUE(recorder.all().empty());
}

// Twelve stray bits precede the first EOL. They are dropped and the line behind them decodes
// whole, but the skip must leave one report, made by the EOL search and not by read().
TEST(RstDecodeMH, GarbageBeforeAnEolIsReportedAndSkipped) {
    DecodeReports recorder;
    const std::vector<uint8_t> code = BitString().bits("1101 0110 0111 " + kEol + "1011 011").bytes();
    const std::vector<Runs> lines = decode(mh, code, 8, 1, RstHeader::CODING_MH);
    EXPECT_EQ(describe(lines), "[{4,7}]");
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, REC_INVALID_CODE);
    EXPECT_EQ(recorder.all()[0].text,
              "RstDecodeCCITT1DLine::get_eol() - can't find eol, but try to search eol.");
}

TEST(RstDecodeMH, MissingEolAtTheEndOfTheCodeIsAnError) {
    DecodeReports recorder;
    const std::vector<uint8_t> code = BitString().bits(kEol + "1011 011").bytes();
    const std::vector<Runs> lines = decode(mh, code, 8, 2, RstHeader::CODING_MH);
    EXPECT_EQ(describe(lines), "[{4,7}][]");
    // At least one, because read() may add a report of its own after that of the EOL search; only
    // the first is compared.
    ASSERT_GE(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, IO_ERROR);
    EXPECT_EQ(recorder.all()[0].text, "RstDecodeCCITT1DLine::get_eol() - can't find eol.");
}

// ---- two-dimensional T.4 lines ------------------------------------------------------------------------

TEST(RstDecodeMR, TagBitsChooseTheLineCoding) {
    DecodeReports recorder;
    const std::vector<uint8_t> code = BitString()
                                          .bits(kEol1 + "0111 10 1000") // 1-D: white 2, black 3, white 3
                                          .bits(kEol0 + "1 1 1")        // 2-D: V0 V0 V0, the same line
                                          .bits(kEol0 + "011 1 1")      // 2-D: VR1 V0 V0
                                          .bits(kEol0 + "0001 1")       // 2-D: pass over the run, V0
                                          .repeat(kEol1, 6)
                                          .bytes();
    const std::vector<Runs> lines = decode(mr, code, 8, 4, RstHeader::CODING_MR);
    EXPECT_EQ(describe(lines), "[{2,4}][{2,4}][{3,4}][]");
    EXPECT_TRUE(recorder.all().empty());
}

// After a bad line the reference is lost, so lines with tag 0 cannot be decoded until one with tag
// 1 arrives. The search discards them without delivering a line for them.
TEST(RstDecodeMR, DamagedLineResumesAtAOneDimensionalLine) {
    DecodeReports recorder;
    const std::vector<uint8_t> code = BitString()
                                          .bits(kEol1 + "0111 10 1000")
                                          .bits(kEol0 + "0000001 1")    // extension code: bad
                                          .bits(kEol0 + "1 1 1")        // needs the lost reference: skipped
                                          .bits(kEol1 + "0111 10 1000") // decodable again
                                          .repeat(kEol1, 6)
                                          .bytes();
    const std::vector<Runs> lines = decode(mr, code, 8, 4, RstHeader::CODING_MR);
    EXPECT_EQ(describe(lines), "[{2,4}][][{2,4}][]");
    ASSERT_EQ(recorder.all().size(), 2u);
    EXPECT_EQ(recorder.all()[0].text,
              "RstDecodeMR::read() - bad code recoverable by EOL around 1th pixel in 2th line.");
    EXPECT_EQ(recorder.all()[1].status, REC_INVALID_CODE);
    EXPECT_EQ(recorder.all()[1].text,
              "RstDecodeMR::read() - unexpected RTC or EOB around 1th pixel in 4th line.");
}

// ---- T.6 ----------------------------------------------------------------------------------------------

TEST(RstDecodeMMR, EofbBeforeTheAnnouncedHeight) {
    // Line 1: horizontal white 2 black 3, V0 to the end; line 2: V0 V0 V0.
    const std::vector<uint8_t> code =
        BitString().bits("001 0111 10 1").bits("1 1 1").bits(kEol + kEol).bytes();
    {
        // The same code is decoded twice under different options. The runs must be equal both
        // times; only the text of the report differs.
        SCOPED_TRACE("with the end marker expected, one report and white lines");
        DecodeReports recorder;
        const std::vector<Runs> lines = decode(mmr, code, 8, 4, RstHeader::CODING_MMR);
        EXPECT_EQ(describe(lines), "[{2,4}][{2,4}][][]");
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, REC_INVALID_CODE) << "bad code: the rows are not the image's";
        EXPECT_EQ(recorder.all()[0].text,
                  "RstDecodeMMR::read() - unexpected RTC or EOB around 1th pixel in 3th line.");
    }
    {
        // The EOFB is then a bad code that takes no bit: the decoder would fail on it again at every
        // further line, so it reports it once and the rest is white.
        SCOPED_TRACE("without it, a bad code once, then white lines");
        DecodeReports recorder;
        // The first argument switches the end marker off, which leaves the decoder no reason to
        // recognise the EOFB.
        const RstMMROption option(false, false, false);
        const std::vector<Runs> lines = decode([&](RstRoot* s) { return RstDecodeMMR::create(s, &option); },
                                               code, 8, 4, RstHeader::CODING_MMR);
        EXPECT_EQ(describe(lines), "[{2,4}][{2,4}][][]");
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].text, "RstDecodeMMR::read() - bad code around 1th pixel in 3th line.");
        EXPECT_EQ(recorder.all()[0].status, REC_INVALID_CODE);
    }
}

// MMR counts pixels in its reports. White 99 is make-up 64 (11011) plus 35 (00010100), so the bad
// code is met after 99 pixels and reported around the 100th, counted from 1.
TEST(RstDecodeMMR, ReportNamesPixelAndLine) {
    DecodeReports recorder;
    // Nine white lines, then horizontal white 99 black 0 and the extension code, which is not decoded.
    const std::vector<uint8_t> code =
        BitString().repeat("1", 9).bits("001 11011 00010100 0000110111 0000001 000").bytes();
    const std::vector<Runs> lines = decode(mmr, code, 200, 10, RstHeader::CODING_MMR);
    // The line that failed is delivered as well, so the count still matches the header.
    ASSERT_EQ(lines.size(), 10u);
    ASSERT_EQ(recorder.all().size(), 1u);
    EXPECT_EQ(recorder.all()[0].status, REC_INVALID_CODE);
    EXPECT_EQ(recorder.all()[0].text, "RstDecodeMMR::read() - bad code around 100th pixel in 10th line.");
}

TEST(RstDecodeMMR, ByteAlignedLinesNeedTheOption) {
    const std::vector<uint8_t> code =
        BitString().bits("001 0111 10 1").align().bits("011 1 1").align().bits(kEol + kEol).bytes();
    {
        SCOPED_TRACE("aligned");
        DecodeReports recorder;
        const RstMMROption option(true, false, true);
        const std::vector<Runs> lines = decode([&](RstRoot* s) { return RstDecodeMMR::create(s, &option); },
                                               code, 8, 2, RstHeader::CODING_MMR);
        EXPECT_EQ(describe(lines), "[{2,4}][{3,4}]");
        EXPECT_TRUE(recorder.all().empty());
    }
    {
        SCOPED_TRACE("not aligned");
        DecodeReports recorder;
        const std::vector<Runs> lines = decode(mmr, code, 8, 2, RstHeader::CODING_MMR);
        // What the misread padding yields is not pinned down, only that it differs from the right
        // lines and does not go unreported.
        EXPECT_NE(describe(lines), "[{2,4}][{3,4}]");
        EXPECT_FALSE(recorder.all().empty());
    }
}

TEST(RstDecodeMMR, HorizontalModeInBlackAndPassesContinueARun) {
    DecodeReports recorder;
    // Line 1: white 1, black 2, white 2, black 2, white 1. Line 2: V0 turns black at 1; pass (b2 = 5)
    // keeps it black; horizontal black 2 white 1 ends the line.
    const std::vector<uint8_t> code = BitString()
                                          .bits("001 000111 11 001 0111 11 1")
                                          .bits("1 0001 001 11 000111")
                                          .bits(kEol + kEol)
                                          .bytes();
    const std::vector<Runs> lines = decode(mmr, code, 8, 2, RstHeader::CODING_MMR);
    EXPECT_EQ(describe(lines), "[{1,2}{5,6}][{1,6}]");
    EXPECT_TRUE(recorder.all().empty());
}

// A position left of pixel 0 must not become a run with a negative start. The line is given up and
// comes out white.
TEST(RstDecodeMMR, ChangingElementBeforeTheLineIsABadCode) {
    DecodeReports recorder;
    // Line 1: one black pixel at 1. Line 2: VL2 puts a1 at b1 - 2 = -1, before the line.
    const std::vector<uint8_t> code =
        BitString().bits("001 000111 010 1").bits("000010 1").bits(kEol + kEol).bytes();
    const std::vector<Runs> lines = decode(mmr, code, 8, 2, RstHeader::CODING_MMR);
    EXPECT_EQ(describe(lines), "[{1,1}][]");
    // Further reports may follow, so only the first one is compared.
    ASSERT_FALSE(recorder.all().empty());
    EXPECT_EQ(recorder.all()[0].status, REC_INVALID_CODE);
    EXPECT_EQ(recorder.all()[0].text, "RstDecodeMMR::read() - bad code around 1th pixel in 2th line.");
}

// ---- the nodes ----------------------------------------------------------------------------------------

TEST(RstCCITTDecoders, FactoriesRefuseWhatTheyCannotDecode) {
    // A factory that refuses its input answers null and makes one report under its own name. The
    // status separates a source that is absent (INVALID_PARAM) from one whose header does not suit
    // (INVALID_DATA).
    struct Case {
        const char* why;
        std::function<RstRoot*(RstRoot*)> create;
        int width;
        int coding;
        bool null_source;
        int32_t status;
        const char* text;
    };
    // In the last case, with one 8-byte run for every two pixels, a width of 2000000000 needs
    // about 8000000000 bytes for a line, beyond the 2147483647 a 32-bit int can hold.
    const Case cases[] = {
        {"no source", mmr, 8, RstHeader::CODING_MMR, true, INVALID_PARAM, "RstDecodeMMR::create()"},
        {"MH code given to the MMR decoder", mmr, 8, RstHeader::CODING_MH, false, INVALID_DATA,
         "RstDecodeMMR::create()"},
        {"MMR code given to the MR decoder", mr, 8, RstHeader::CODING_MMR, false, INVALID_DATA,
         "RstDecodeMR::create()"},
        {"raw lines given to the MH decoder", mh, 8, RstHeader::CODING_RAW, false, INVALID_DATA,
         "RstDecodeMH::create()"},
        {"no source for MH", mh, 8, RstHeader::CODING_MH, true, INVALID_PARAM, "RstDecodeMH::create()"},
        {"a width of 0", mh, 0, RstHeader::CODING_MH, false, INVALID_DATA, "RstDecodeMH::create()"},
        {"a width whose line buffer size overflows", mmr, 2000000000, RstHeader::CODING_MMR, false,
         INVALID_DATA, "RstDecodeMMR::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports recorder;
        // The width and the coding come from the case, so the header alone decides; the single
        // zero byte is just filler.
        RstRoot* source = c.null_source ? nullptr : rsttest::code_source({0x00}, c.width, 1, c.coding);
        EXPECT_EQ(c.create(source), nullptr);
        if (source != nullptr) {
            source->release(); // a refused input stays with its caller
        }
        ASSERT_EQ(recorder.all().size(), 1u);
        EXPECT_EQ(recorder.all()[0].status, c.status);
        EXPECT_EQ(recorder.all()[0].text, c.text);
    }
}

// The decoder replaces the coding of the source header, since it delivers runs instead of MMR
// code, and passes on the size and the colour type. The reversed gray shows that the type is taken
// over and not set to a fixed value.
TEST(RstCCITTDecoders, HeaderIsRunLinesOfTheSourceImage) {
    RstHeader h = rsttest::make_header(1001, 7, 1, 1, RstHeader::CODING_MMR);
    h.color_type = RstColorType::gray_reverse();
    RstRoot* node = RstDecodeMMR::create(new rsttest::FakeLineSource(h, {{0}}), nullptr);
    ASSERT_NE(node, nullptr);
    RstHeader out;
    node->header(out);
    EXPECT_EQ(out.width, 1001);
    EXPECT_EQ(out.height, 7);
    EXPECT_EQ(out.coding, RstHeader::CODING_RLE_BILEVEL);
    EXPECT_EQ(out.sample_format, RstHeader::SAMPLE_UNSIGNED);
    EXPECT_EQ(out.color_type, RstColorType::gray_reverse());
    // A line of 1001 pixels has at most 501 black runs, when single pixels alternate and the first
    // is black. Each run takes 8 bytes, and the buffer has 8 bytes more.
    EXPECT_EQ(dynamic_cast<RstRead*>(node)->line_bytes(), 501 * 8 + 8);
    node->release();
}

/// An encoder and the matching decoder with the same framing.
struct Codec {
    const char* name;
    // Both functions take a source and answer a node over it, so decode(encode(source)) makes a
    // chain in which the decoder pulls its code from the encoder.
    std::function<RstRoot*(RstRoot*)> encode;
    std::function<RstRoot*(RstRoot*)> decode;
};

// The options are static because the lambdas in the returned table use their addresses after this
// function has ended. Encoder and decoder of an entry share one option object, so their framing
// cannot drift apart.
std::vector<Codec> codecs() {
    static const RstMHOption mhDefault(true, false, true, false, false);
    static const RstMHOption mhTiff2(false, false, false, false, true);
    static const RstMHOption mhFill(true, false, true, false, true);
    static const RstMHOption mhBare(false, false, false, false, false);
    static const RstMROption mrK1(true, false, false, false, 1);
    static const RstMROption mrK4(true, false, false, false, 4);
    static const RstMROption mrFill(true, false, false, true, 2);
    static const RstMMROption mmrDefault(true, false, false);
    static const RstMMROption mmrNoEofb(false, false, false);
    return {
        {"MH with EOLs and RTC", [](RstRoot* s) { return RstEncodeMH::create(s, &mhDefault); },
         [](RstRoot* s) { return RstDecodeMH::create(s, &mhDefault); }},
        {"MH byte-aligned lines without EOLs", [](RstRoot* s) { return RstEncodeMH::create(s, &mhTiff2); },
         [](RstRoot* s) { return RstDecodeMH::create(s, &mhTiff2); }},
        {"MH with fill bits", [](RstRoot* s) { return RstEncodeMH::create(s, &mhFill); },
         [](RstRoot* s) { return RstDecodeMH::create(s, &mhFill); }},
        {"MH bare lines", [](RstRoot* s) { return RstEncodeMH::create(s, &mhBare); },
         [](RstRoot* s) { return RstDecodeMH::create(s, &mhBare); }},
        {"MR k 1", [](RstRoot* s) { return RstEncodeMR::create(s, &mrK1); },
         [](RstRoot* s) { return RstDecodeMR::create(s, &mrK1); }},
        {"MR k 4", [](RstRoot* s) { return RstEncodeMR::create(s, &mrK4); },
         [](RstRoot* s) { return RstDecodeMR::create(s, &mrK4); }},
        {"MR with fill bits", [](RstRoot* s) { return RstEncodeMR::create(s, &mrFill); },
         [](RstRoot* s) { return RstDecodeMR::create(s, &mrFill); }},
        {"MMR", [](RstRoot* s) { return RstEncodeMMR::create(s, &mmrDefault); },
         [](RstRoot* s) { return RstDecodeMMR::create(s, &mmrDefault); }},
        {"MMR without EOFB", [](RstRoot* s) { return RstEncodeMMR::create(s, &mmrNoEofb); },
         [](RstRoot* s) { return RstDecodeMMR::create(s, &mmrNoEofb); }},
    };
}

// Runs each framing over each page and wants the same bits back with no report. An error shared by
// encoder and decoder would pass here, so the tests with hand-written codes are needed beside it.
TEST(RstCCITTDecoders, DecodeWhatOurEncodersWrite) {
    struct PageCase {
        PageKind kind;
        int width;
        int height;
        double density;
    };
    // The black page is 2561 wide so that its run needs the make-up code 2560 and a terminating 1.
    const PageCase pages[] = {
        {PageKind::Random, 1728, 40, 0.05}, // a fax line of sparse runs
        {PageKind::Random, 13, 30, 0.5},    // short runs everywhere, odd width
        {PageKind::Text, 300, 30, 0},       // strokes: vertical modes and passes
        {PageKind::White, 7, 3, 0},         {PageKind::Black, 2561, 3, 0}, // extended make-up codes
        {PageKind::Random, 1, 9, 0.5},                                     // one-pixel lines
    };
    for (const Codec& codec : codecs()) {
        for (const PageCase& p : pages) {
            SCOPED_TRACE(std::string(codec.name) + ", " +
                         rsttest::describe(p.kind, p.width, p.height, p.density));
            DecodeReports recorder;
            const BilevelPage page = rsttest::make_page(p.kind, p.width, p.height, p.density, 7);
            // No header is written by hand here: the decoder takes size and coding from the
            // encoder node, so this also checks that the two agree on them.
            RstRoot* node = codec.decode(codec.encode(raw_source(page)));
            ASSERT_NE(node, nullptr);
            const std::vector<Runs> lines = rsttest::decode_runs(dynamic_cast<RstRead*>(node), p.width);
            node->release();
            EXPECT_EQ(rsttest::first_different_row(rsttest::runs_to_page(lines, p.width), page), -1);
            EXPECT_TRUE(recorder.all().empty()) << recorder.all().front().text;
        }
    }
}

TEST(RstCCITTDecoders, ResetAndSkipKeepTheLinesRight) {
    const BilevelPage page = rsttest::make_page(PageKind::Text, 200, 25, 0, 3);
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.name);
        RstRoot* node = codec.decode(codec.encode(raw_source(page)));
        ASSERT_NE(node, nullptr);
        auto* reader = dynamic_cast<RstRead*>(node);
        const std::vector<Runs> first = rsttest::decode_runs(reader, page.width);
        // The reset has to reach the encoder below as well, or the decoder would go on reading
        // where the code ended.
        reader->reset();
        const std::vector<Runs> again = rsttest::decode_runs(reader, page.width);
        EXPECT_EQ(describe(again), describe(first));
        reader->reset();
        EXPECT_EQ(reader->skip(10), 10);
        const std::vector<Runs> rest = rsttest::decode_runs(reader, page.width);
        ASSERT_EQ(rest.size(), first.size() - 10);
        EXPECT_EQ(describe(rest), describe(std::vector<Runs>(first.begin() + 10, first.end())))
            << "skipped lines keep the reference line current";
        node->release();
    }
}

TEST(RstCCITTDecoders, CodeSplitAcrossSmallChunksDecodes) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 500, 20, 0.1, 11);
    RstRoot* encoder = RstEncodeMMR::create(raw_source(page), nullptr);
    ASSERT_NE(encoder, nullptr);
    std::vector<uint8_t> code;
    auto* reader = dynamic_cast<RstRead*>(encoder);
    // line_bytes() is the most one read() can deliver, so the buffer fits each call.
    std::vector<uint8_t> buffer(static_cast<size_t>(reader->line_bytes()));
    // read() answers the number of bytes it wrote, which varies from call to call; 0 or less ends
    // the loop.
    for (int n = reader->read(buffer.data()); n > 0; n = reader->read(buffer.data())) {
        code.insert(code.end(), buffer.begin(), buffer.begin() + n);
    }
    encoder->release();
    // With a chunk of 1, each code that crosses a byte boundary also crosses a chunk boundary, so
    // the decoder must keep its bit position while it fetches more. 3 and 7 put the boundaries in
    // other places.
    for (size_t chunk : {1u, 3u, 7u, 64u}) {
        SCOPED_TRACE(chunk);
        const std::vector<Runs> lines =
            decode(mmr, code, page.width, page.height, RstHeader::CODING_MMR, chunk);
        EXPECT_EQ(rsttest::first_different_row(rsttest::runs_to_page(lines, page.width), page), -1);
    }
}

// A header may announce far more lines than its code holds. Once the code has run out the failure is
// reported at that line alone and every further line is white, without being decoded (and reported) again.
TEST(RstCCITTDecoders, CodeThatRunsOutIsReportedOnceAndTheRestIsWhite) {
    // Static, so that the captureless lambda in the table can use its address.
    static const RstMHOption plainMh(false, false, false, false, true);
    struct Case {
        const char* why;
        std::function<RstRoot*(RstRoot*)> create;
        int coding;
        std::string code; // one line of white 2, black 3, white 3, then nothing
        size_t reports;   // with the error of the missing EOL, where the framing has EOLs
    };
    const Case cases[] = {
        {"MMR without EOFB", mmr, RstHeader::CODING_MMR, "001 0111 10 1", 1},
        {"MH with EOLs and no RTC", mh, RstHeader::CODING_MH, kEol + "0111 10 1000", 2},
        {"MH without EOLs (TIFF compression 2)", [](RstRoot* s) { return RstDecodeMH::create(s, &plainMh); },
         RstHeader::CODING_MH, "0111 10 1000", 1},
        {"MR with EOLs and no RTC", mr, RstHeader::CODING_MR, kEol1 + "0111 10 1000", 2},
    };
    // Far more lines than the code holds, so a decoder that tried and reported again at each line
    // would be plain from the number of reports.
    const int height = 200000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DecodeReports recorder;
        const std::vector<Runs> lines =
            decode(c.create, BitString().bits(c.code).bytes(), 8, height, c.coding);
        ASSERT_EQ(lines.size(), static_cast<size_t>(height));
        EXPECT_EQ(describe({lines[0]}), "[{2,4}]");
        EXPECT_TRUE(std::all_of(lines.begin() + 1, lines.end(), [](const Runs& r) { return r.empty(); }));
        ASSERT_EQ(recorder.all().size(), c.reports);
        // Compared without the class name in front, which differs between the decoders. The report
        // of read() is the last one in each case. The padding bits of the last byte must count as
        // the end of the code here, not as a bad code.
        EXPECT_NE(recorder.all().back().text.find("unexpected EOF around 1th pixel in 2th line."),
                  std::string::npos)
            << recorder.all().back().text;
        // A reset forgets that the code ran out: the same node decodes its first line again.
        RstRoot* node = c.create(rsttest::code_source(BitString().bits(c.code).bytes(), 8, 3, c.coding));
        ASSERT_NE(node, nullptr);
        auto* reader = dynamic_cast<RstRead*>(node);
        const std::vector<Runs> before = rsttest::decode_runs(reader, 8);
        reader->reset();
        const std::vector<Runs> after = rsttest::decode_runs(reader, 8);
        node->release();
        // One decodable line and two after the end of the code, both before and after the reset.
        ASSERT_EQ(before.size(), 3u);
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(describe({after[0]}), "[{2,4}]") << "decoded again after the reset";
        EXPECT_EQ(describe(after), describe(before));
    }
}

// Nothing is said about the pixels, which are arbitrary here. What counts is that each call comes
// to an end, that 40 lines arrive and that only known statuses are reported.
TEST(RstCCITTDecoders, MalformedCodeStillGivesEveryLine) {
    // Random bytes and cut-off streams: every decoder delivers the announced lines, well formed, and ends.
    std::mt19937 rng(12345);
    // Entry i is used with entry i of codings below, and the factory refuses a coding that is not
    // its own, so both tables must be kept in the same order.
    const std::function<RstRoot*(RstRoot*)> decoders[] = {
        mh,
        mr,
        mmr,
        [](RstRoot* s) {
            static const RstMHOption o(false, false, false, false, true);
            return RstDecodeMH::create(s, &o);
        },
        [](RstRoot* s) {
            static const RstMMROption o(false, false, true);
            return RstDecodeMMR::create(s, &o);
        },
    };
    const int codings[] = {RstHeader::CODING_MH, RstHeader::CODING_MR, RstHeader::CODING_MMR,
                           RstHeader::CODING_MH, RstHeader::CODING_MMR};
    for (int round = 0; round < 60; ++round) {
        // Widths run from 1 to 300 and code lengths from 0 to 199 bytes, so empty code is among
        // the inputs. With the fixed seed and plain remainders the same inputs come up in every
        // run.
        const int width = 1 + static_cast<int>(rng() % 300);
        std::vector<uint8_t> code(rng() % 200);
        for (uint8_t& b : code) {
            // Mostly zero bits now and then, so that EOL-like patterns occur.
            b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
        }
        // The bound is the number of entries in both tables and has to grow with them.
        for (size_t d = 0; d < 5; ++d) {
            SCOPED_TRACE("round " + std::to_string(round) + " decoder " + std::to_string(d));
            DecodeReports recorder;
            // Chunks of 5 bytes make the decoders fetch more input in the middle of damaged code
            // too.
            const std::vector<Runs> lines = decode(decoders[d], code, width, 40, codings[d], 5);
            EXPECT_EQ(lines.size(), 40u);
            for (const auto& r : recorder.all()) {
                // A status outside this list fails the test, so a new kind of report for damaged
                // code has to be added here.
                EXPECT_TRUE(r.status == REC_INVALID_CODE || r.status == REC_INVALID_WIDTH ||
                            r.status == REC_INVALID_HEIGHT || r.status == IO_ERROR ||
                            r.status == INVALID_CODE)
                    << r.status << " " << r.text;
            }
        }
    }
}

} // namespace
