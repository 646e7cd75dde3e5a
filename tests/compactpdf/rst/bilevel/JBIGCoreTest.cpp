/*
 * Exercises the JBIG core from both ends: pages are encoded and decoded again, and streams that
 * are hand-made, cut or altered go to the decoder alone. The tests rely on one layout, a header of
 * 20 bytes followed by stripes that each close with the marker 0xFF 0x02, so offset 20 is where
 * they scan, splice and cut. Results come back as a status that keeps its first failure, which
 * lets a chain of calls be checked once at its end. Generators have fixed seeds.
 */
#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"
#include "tests/compactpdf/rst/bilevel/JbigCoreSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

using rsttest::BilevelPage;
using rsttest::JbigParams;
using rsttest::PageKind;

// Checks the written bytes as well as the pixels, since a fault shared by encoder and decoder
// could cancel out in the round trip.
TEST(JBIGCore, WhatTheEncoderWritesDecodesToTheSamePixels) {
    struct Case {
        const char* why;
        PageKind kind;
        int width;
        int height;
        double density;
        JbigParams params;
    };
    // The parameters begin with the lines per stripe and the options byte, where 0x40 selects the
    // two-line template and 0x08 typical prediction. Heights that stripes don't divide leave a
    // short last one: 30 lines in sevens end with a stripe of 2, and 9 lines in fours with a
    // stripe of 1. The width 32768 is the largest the header checks accept.
    const Case cases[] = {
        {"three-line template, one stripe", PageKind::Random, 200, 50, 0.1, {128, 0, 0}},
        {"two-line template", PageKind::Random, 200, 50, 0.1, {128, 0x40, 0}},
        {"typical prediction over repeated lines", PageKind::Text, 300, 80, 0, {128, 0x08, 0}},
        {"two-line template with typical prediction", PageKind::Text, 300, 80, 0, {128, 0x48, 0}},
        {"a stripe per line keeps the statistics", PageKind::Random, 61, 20, 0.3, {1, 0x08, 0}},
        {"stripes of 7 lines over an odd height", PageKind::Random, 13, 30, 0.5, {7, 0, 0}},
        {"all black", PageKind::Black, 100, 9, 0, {4, 0, 0}},
        {"all white", PageKind::White, 100, 9, 0, {128, 0x08, 0}},
        {"one pixel", PageKind::Black, 1, 1, 0, {128, 0, 0}},
        {"dense noise", PageKind::Random, 257, 40, 0.9, {16, 0, 0}},
        {"widest line", PageKind::Random, 32768, 3, 0.01, {128, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const BilevelPage page = rsttest::make_page(c.kind, c.width, c.height, c.density, 17);
        // Starts at a value no case expects, so a helper that never sets the status cannot pass.
        int status = -1;
        const std::vector<uint8_t> code = rsttest::jbig_encode(page, c.params, &status);
        ASSERT_EQ(status, 0);
        // Twenty header bytes and one marker are the least a stream can hold. The scan and the
        // checks of the last two bytes index on that basis, hence an assertion that ends the test.
        ASSERT_GE(code.size(), 22u);
        // Every coded 0xFF is stuffed; a stripe's data never ends in 0x00 before its marker.
        for (size_t i = 20; i + 1 < code.size(); ++i) {
            if (code[i] == 0xFF) {
                EXPECT_TRUE(code[i + 1] == 0x00 || code[i + 1] == 0x02) << "at " << i;
                if (code[i + 1] == 0x02) {
                    // Zeros at the end of a stripe carry nothing, because the decoder goes on with
                    // zero bytes once the data is used up. For a stripe with no coded byte at
                    // offset 20, the byte compared here is the header's options byte.
                    EXPECT_NE(code[i - 1], 0x00) << "zero byte before the marker at " << i;
                }
                ++i;
            }
        }
        EXPECT_EQ(code[code.size() - 2], 0xFF);
        EXPECT_EQ(code[code.size() - 1], 0x02);
        const BilevelPage decoded = rsttest::jbig_decode(code, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(decoded.width, page.width);
        // The answer -1 also means equal heights: a missing or extra row would give the shorter
        // height instead.
        EXPECT_EQ(rsttest::first_different_row(decoded, page), -1);
    }
}

TEST(JBIGCore, HeaderHoldsTheParameters) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 1000, 300, 0.1, 1);
    const std::vector<uint8_t> code = rsttest::jbig_encode(page, {64, 0x7F, 256});
    // The sizes are four bytes each, high byte first: width 1000 is 0x03E8, height 300 is 0x012C,
    // then 64 lines per stripe. The options byte comes last and must arrive unchanged.
    const std::vector<uint8_t> expected = {0,    0,    1, 0, 0, 0,  0x03, 0xE8, 0, 0,
                                           0x01, 0x2C, 0, 0, 0, 64, 0,    0,    0, 0x7F};
    ASSERT_GE(code.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(code.begin(), code.begin() + 20), expected);
    // 300 lines in stripes of 64: five SDNORM markers.
    int markers = 0;
    for (size_t i = 20; i + 1 < code.size(); ++i) {
        // Stepping one byte at a time cannot miscount here: a 0xFF within the data is followed by
        // 0x00, so only a real marker matches.
        if (code[i] == 0xFF && code[i + 1] == 0x02) {
            ++markers;
        }
    }
    // Four full stripes cover 256 lines and the fifth holds the remaining 44.
    EXPECT_EQ(markers, 5);
}

TEST(JBIGCore, TypicalPredictionCodesRepeatedLinesCheaply) {
    BilevelPage page = rsttest::make_page(PageKind::Random, 800, 1, 0.3, 5);
    // Thirty copies of one noisy line.
    const std::vector<uint8_t> row(page.bits);
    page.height = 30;
    for (int y = 1; y < 30; ++y) {
        // The source is a copy of the row because inserting a vector's own elements into itself is
        // undefined, and growth would move them.
        page.bits.insert(page.bits.end(), row.begin(), row.end());
    }
    // The single line is cut from the finished page, so both encodings start with identical pixels
    // and the difference in size is the cost of the 29 copies alone.
    BilevelPage first = page;
    first.height = 1;
    first.bits.resize(row.size());
    const size_t one = rsttest::jbig_encode(first, {128, 0x08, 0}).size();
    const size_t with = rsttest::jbig_encode(page, {128, 0x08, 0}).size();
    const size_t without = rsttest::jbig_encode(page, {128, 0, 0}).size();
    // With prediction each copy is one symbol in one context; without, every pixel is coded again.
    EXPECT_LE(with, one + 4) << with << " bytes for thirty lines, " << one << " for one";
    // The two limits leave a gap: 29 copies may add at most 4 bytes with prediction and must add
    // more than 20 without it. If the options bit had no effect, one of them would fail.
    EXPECT_GT(without, one + 20) << without << " bytes without prediction, " << one << " for one";
}

TEST(JBIGCore, HeaderChecksFailWithTheirStatus) {
    struct Case {
        const char* why;
        int profile;
        std::vector<uint8_t> bih;
        int status;
    };
    // Builds a header of exactly 20 bytes with no stripe after it. Each size is split high byte
    // first, so XD 32769 becomes 0, 0, 0x80, 1.
    auto bih = [](uint8_t dl, uint8_t d, uint8_t p, uint32_t xd, uint32_t yd, uint32_t l0, uint8_t mx,
                  uint8_t my) {
        return std::vector<uint8_t>{dl,
                                    d,
                                    p,
                                    0,
                                    static_cast<uint8_t>(xd >> 24),
                                    static_cast<uint8_t>(xd >> 16),
                                    static_cast<uint8_t>(xd >> 8),
                                    static_cast<uint8_t>(xd),
                                    static_cast<uint8_t>(yd >> 24),
                                    static_cast<uint8_t>(yd >> 16),
                                    static_cast<uint8_t>(yd >> 8),
                                    static_cast<uint8_t>(yd),
                                    static_cast<uint8_t>(l0 >> 24),
                                    static_cast<uint8_t>(l0 >> 16),
                                    static_cast<uint8_t>(l0 >> 8),
                                    static_cast<uint8_t>(l0),
                                    mx,
                                    my,
                                    0,
                                    0};
    };
    // Apart from the first case, which sets DL and D together to pin the order of the checks, and
    // the short header, each case spoils one field and leaves the others valid, so the status can
    // only come from that field.
    const Case cases[] = {
        {"DL and D both set: the first check wins", 0, bih(1, 1, 1, 8, 8, 8, 0, 0), JBIG_BAD_DL},
        {"D set", 0, bih(0, 1, 1, 8, 8, 8, 0, 0), JBIG_BAD_D},
        {"two planes in a bilevel stream", 0, bih(0, 0, 2, 8, 8, 8, 0, 0), JBIG_BAD_P},
        {"36 planes in a colour stream", 3, bih(0, 0, 36, 8, 8, 8, 0, 0), JBIG_BAD_P},
        {"XD 32769", 0, bih(0, 0, 1, 32769, 8, 8, 0, 0), JBIG_BAD_XD},
        {"XD 0", 0, bih(0, 0, 1, 0, 8, 8, 0, 0), JBIG_BAD_XD},
        {"YD 0", 0, bih(0, 0, 1, 8, 0, 8, 0, 0), JBIG_BAD_YD},
        {"L0 0", 0, bih(0, 0, 1, 8, 8, 0, 0, 0), JBIG_BAD_L0},
        {"MX 128", 0, bih(0, 0, 1, 8, 8, 8, 128, 0), JBIG_BAD_MX},
        {"MY 1", 0, bih(0, 0, 1, 8, 8, 8, 0, 1), JBIG_BAD_MY},
        {"a short header", 0, {0, 0, 1, 0, 0}, JBIG_IO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int status = 0;
        rsttest::jbig_decode(c.bih, &status, c.profile);
        EXPECT_EQ(status, c.status);
    }
    int status = 0;
    // The accepted side of two limits tested above: 36 planes and XD 32769 are refused, one less
    // of each is not. Running out of input proves that the header was passed.
    rsttest::jbig_decode(bih(0, 0, 35, 32768, 8, 8, 0, 0), &status, 3);
    EXPECT_EQ(status, JBIG_IO) << "35 planes and XD 32768 pass the checks; only the data is missing";
}

TEST(JBIGCore, EncoderRefusesCallsOutOfOrderAndStaysFailed) {
    auto c = rsttest::new_context();
    EXPECT_EQ(rstJBIGEncInit(c.get(), 0, 1, 4, sizeof(JBIGContext)), 0);
    EXPECT_EQ(rstJBIGEncSetSize(c.get(), 8, 8), 0);
    EXPECT_EQ(rstJBIGEncStart(c.get()), 0);
    // The size and start calls before this succeeded, so the refusal comes from the order alone.
    // The two calls after it must repeat this status rather than do their work.
    EXPECT_EQ(rstJBIGEncSetStripeLines(c.get(), 4), JBIG_BAD_STATE) << "a setter after start";
    const uint8_t line[1] = {0xFF};
    EXPECT_EQ(rstJBIGEncBeginImage(c.get()), JBIG_BAD_STATE) << "the first failure stays";
    EXPECT_EQ(rstJBIGEncLine(c.get(), line), JBIG_BAD_STATE);

    auto d = rsttest::new_context();
    EXPECT_EQ(rstJBIGEncInit(d.get(), 0, 1, 3, sizeof(JBIGContext)), JBIG_BAD_VERSION);

    auto e = rsttest::new_context();
    rstJBIGEncInit(e.get(), 0, 1, 4, sizeof(JBIGContext));
    rstJBIGEncSetSize(e.get(), 8, 8);
    // The setter's own answer is not checked; what the test pins is that start reports the range
    // error.
    rstJBIGEncSetMX(e.get(), 200);
    EXPECT_EQ(rstJBIGEncStart(e.get()), JBIG_BAD_MX);
    EXPECT_EQ(rstJBIGTranslateStatus(JBIG_BAD_MX), INVALID_PARAM);
}

TEST(JBIGCore, StatusTranslation) {
    struct Case {
        int core;
        int32_t library;
    };
    // Core codes are given as numbers, so the test pins the numbers themselves. Codes 2 and 20
    // translate to 0, which means that a translated 0 does not prove the core code was 0.
    const Case cases[] = {{1, INVALID_DATA},
                          {3, INVALID_DATA},
                          {4, IO_ERROR},
                          {5, IO_ERROR},
                          {6, INVALID_DATA},
                          {7, INVALID_DATA},
                          {8, INVALID_DATA},
                          {9, INVALID_DATA},
                          {10, INVALID_PARAM},
                          {17, INVALID_PARAM},
                          {19, INVALID_PARAM},
                          {2, 0},
                          {20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.core);
        EXPECT_EQ(rstJBIGTranslateStatus(c.core), c.library);
    }
}

/// Inserts bytes after the header of a stream.
std::vector<uint8_t> with_segment_before_data(const std::vector<uint8_t>& code,
                                              const std::vector<uint8_t>& seg) {
    // The stream must hold at least the 20 header bytes. The segment lands directly before the
    // first stripe's data, and the header is not adjusted to it.
    std::vector<uint8_t> out(code.begin(), code.begin() + 20);
    out.insert(out.end(), seg.begin(), seg.end());
    out.insert(out.end(), code.begin() + 20, code.end());
    return out;
}

TEST(JBIGCore, MarkerSegmentsBeforeTheFirstStripe) {
    const BilevelPage page = rsttest::make_page(PageKind::Text, 120, 40, 0, 9);
    const std::vector<uint8_t> code = rsttest::jbig_encode(page, {128, 0, 0});
    struct Case {
        const char* why;
        std::vector<uint8_t> segment;
        int status;
    };
    // A comment carries a length of four bytes, high byte first, then its content. The second case
    // hides 0xFF 0x02 in that content, so a decoder that searched for the next marker instead of
    // skipping by length would end the stripe there. The stream is coded with options 0, so NEWLEN
    // arrives without the option it needs.
    const Case cases[] = {
        {"an empty comment is skipped", {0xFF, 0x07, 0, 0, 0, 0}, 0},
        {"a comment of three bytes is skipped", {0xFF, 0x07, 0, 0, 0, 3, 0xFF, 0x02, 0x41}, 0},
        {"NEWLEN without VLENGTH", {0xFF, 0x05, 0, 0, 0, 10}, JBIG_NEWLEN_WITHOUT_VLENGTH},
        {"ATMOVE beyond MX 0", {0xFF, 0x06, 0, 0, 0, 3, 5, 0}, JBIG_BAD_AT_X},
        {"ABORT", {0xFF, 0x04}, JBIG_ABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        int status = -1;
        const BilevelPage decoded = rsttest::jbig_decode(with_segment_before_data(code, c.segment), &status);
        EXPECT_EQ(status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(rsttest::first_different_row(decoded, page), -1);
        }
    }
}

TEST(JBIGCore, TruncatedOrBrokenStripesFail) {
    const BilevelPage page = rsttest::make_page(PageKind::Random, 64, 16, 0.2, 3);
    // Sixteen lines in stripes of 8 give two stripes, so damage to the first leaves a whole one
    // behind it that must not hide the failure.
    std::vector<uint8_t> code = rsttest::jbig_encode(page, {8, 0, 0});
    {
        SCOPED_TRACE("the data ends inside the first stripe");
        int status = 0;
        // Keeps the header and four bytes after it. Only a non-zero status is required; which one
        // is left open.
        rsttest::jbig_decode(std::vector<uint8_t>(code.begin(), code.begin() + 24), &status);
        EXPECT_NE(status, 0);
    }
    {
        SCOPED_TRACE("an ABORT in place of the first stripe's end marker");
        std::vector<uint8_t> broken = code;
        for (size_t i = 20; i + 1 < broken.size(); ++i) {
            if (broken[i] == 0xFF && broken[i + 1] == 0x02) {
                // The first 0xFF 0x02 after the header is the end of the first stripe, as a 0xFF
                // in coded data is followed by 0x00. Only its second byte changes, so the data
                // before it still decodes.
                broken[i + 1] = 0x04;
                break;
            }
        }
        int status = 0;
        rsttest::jbig_decode(broken, &status);
        EXPECT_EQ(status, JBIG_ABORT);
    }
}

TEST(JBIGCore, DamagedStreamsEndWithoutHarm) {
    // Bytes of valid streams changed at random: decoding ends (with or without a status) and never reads
    // or writes out of bounds.
    std::mt19937 rng(99);
    const BilevelPage page = rsttest::make_page(PageKind::Text, 150, 60, 0, 4);
    const std::vector<uint8_t> code = rsttest::jbig_encode(page, {16, 0x08, 0});
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = code;
        const int changes = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < changes; ++i) {
            // Mostly in the stripes, now and then in the header (kept below 32768 columns by the checks).
            const size_t at = rng() % 4 == 0 ? rng() % 20 : 20 + rng() % (damaged.size() - 20);
            // A third of the changes write 0xFF, the byte that opens a marker; purely random
            // values would seldom reach the marker handling.
            damaged[at] = static_cast<uint8_t>(rng() % 3 == 0 ? 0xFF : rng());
        }
        if (rng() % 5 == 0) {
            // About one round in five is also cut, to any length from 0 up to one byte less than
            // the whole, so the input may end inside the header.
            damaged.resize(rng() % damaged.size());
        }
        SCOPED_TRACE(round);
        int status = -1;
        const BilevelPage decoded = rsttest::jbig_decode(damaged, &status);
        // Damage may still decode without complaint, so any status will do; the initial -1 shows
        // whether one was set. An access out of bounds is not seen by this check, only as a crash
        // or under a memory checker. Rounds share one generator, so a failing round is reached
        // again by running from the first.
        EXPECT_GE(status, 0);
    }
}

/// A T.85 header of width x height in one stripe with the given options, followed by body.
std::vector<uint8_t> one_stripe_stream(uint32_t width, uint32_t height, uint8_t options,
                                       const std::vector<uint8_t>& body) {
    std::vector<uint8_t> code = {0, 0, 1, 0};
    // The height goes in twice, the second time as the lines per stripe, which makes the whole
    // image one stripe. The body has to bring its own end marker.
    for (uint32_t v : {width, height, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            code.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    code.insert(code.end(), {0, 0, 0, options});
    code.insert(code.end(), body.begin(), body.end());
    return code;
}

/// Decodes code line by line into one buffer: the status, the lines decoded without failure, whether any
/// of them had a black pixel, and the processor seconds it took (a busy machine does not count).
struct LineRun {
    int status = -1;
    uint32_t lines = 0;
    bool black = false;
    double seconds = 0;
};
LineRun decode_lines(const std::vector<uint8_t>& code) {
    LineRun run;
    const std::clock_t start = std::clock();
    auto c = rsttest::new_context();
    rsttest::ByteFeed feed{&code};
    // The order matters: init prepares the context, the input must be set before the header is
    // read, and the header supplies the size used for the line buffer. The answers are not checked
    // one by one because a failure stays in the context's status, which the loop tests first.
    rstJBIGDecInit(c.get(), 0, 1, 4, sizeof(JBIGContext));
    rstJBIGDecSetInput(
        c.get(),
        [](JBIGContext* ctx, void* user) {
            auto* f = static_cast<rsttest::ByteFeed*>(user);
            if (f->at >= f->data->size()) {
                // Every value from 0 to 255 is a valid byte, so the returned 0 cannot signal the
                // end of the input; the status does.
                rstJBIGSetStatus(ctx, JBIG_IO);
                return 0;
            }
            return static_cast<int>((*f->data)[f->at++]);
        },
        &feed);
    rstJBIGDecReadHeader(c.get());
    rstJBIGDecBeginImage(c.get());
    // One buffer serves all lines. Keeping 20000 lines of 32768 pixels would take about 82 MB, so
    // black pixels are looked for as each line arrives.
    std::vector<uint8_t> line((c->xd + 7) / 8);
    while (c->status == 0 && rstJBIGCurrentLine(c.get()) < c->yd) {
        if (rstJBIGDecLine(c.get(), line.data()) == 0) {
            ++run.lines;
            run.black = run.black || std::any_of(line.begin(), line.end(), [](uint8_t b) { return b != 0; });
        }
    }
    // Finish is called only after a run without failure; otherwise the status that stopped the
    // loop is the result.
    run.status = c->status == 0 ? rstJBIGDecFinish(c.get()) : c->status;
    run.seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    return run;
}

// A stripe whose data has ended goes on with zero bytes. With typical prediction, a stripe with no coded
// byte is white: its 32768 x 20000 pixels are a marker of two bytes, and the lines that prediction copies
// are not padding to be bounded. Without prediction zero bytes decode to noise (the first context's
// exchange makes an LPS); noise past the data that never settles is damage, found within a bounded number
// of pixels instead of after decoding every made-up pixel (tens of seconds here).
TEST(JBIGCore, LinesPastAStripesDataCostOnlyTheirBytes) {
    struct Case {
        const char* why;
        std::vector<uint8_t> code;
        int status;
        uint32_t lines; // decoded without failure (at most, for a failure)
    };
    const std::vector<uint8_t> marker = {0xFF, 0x02};
    // Twenty bytes of arbitrary code (no 0xFF) before the marker.
    std::vector<uint8_t> noise;
    std::mt19937 rng(5);
    for (int i = 0; i < 20; ++i) {
        // The remainder is at most 254, so no 0xFF can appear and form a marker before the one
        // appended below.
        noise.push_back(static_cast<uint8_t>(rng() % 255));
    }
    noise.insert(noise.end(), marker.begin(), marker.end());
    // The line limits follow the width: 200 lines of 32768 pixels and 4000 lines of 1728 are both
    // between 6 and 7 million pixels, a small part of the more than 1.6 billion each header
    // announces. The last case allows more lines because copied ones don't count towards the
    // bound.
    const Case cases[] = {
        {"no coded byte, typical prediction", one_stripe_stream(32768, 20000, JBIG_TPBON, marker), 0, 20000},
        {"no coded byte, two-line template and prediction",
         one_stripe_stream(32768, 20000, JBIG_LRLTWO | JBIG_TPBON, marker), 0, 20000},
        {"no coded byte, no prediction", one_stripe_stream(32768, 50000, 0, marker), JBIG_PADDING_UNSETTLED,
         200},
        {"no coded byte, two-line template", one_stripe_stream(32768, 50000, JBIG_LRLTWO, marker),
         JBIG_PADDING_UNSETTLED, 200},
        {"noise past the data never settles", one_stripe_stream(1728, 1000000, 0, noise),
         JBIG_PADDING_UNSETTLED, 4000},
        // Lines that prediction copies cost no decoding and are not counted.
        {"noise past the data, with prediction", one_stripe_stream(1728, 1000000, JBIG_TPBON, noise),
         JBIG_PADDING_UNSETTLED, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const LineRun run = decode_lines(c.code);
        EXPECT_EQ(run.status, c.status);
        if (c.status == 0) {
            // Success requires the exact height and no black pixel at all, while a failure only
            // has to come before the limit, so the decoder's exact stopping line is not pinned.
            EXPECT_EQ(run.lines, c.lines);
            EXPECT_FALSE(run.black);
        } else {
            EXPECT_LT(run.lines, c.lines);
        }
        // Generous for a loaded machine: decoding the made-up pixels takes 15 to 40 seconds.
        EXPECT_LT(run.seconds, 5.0) << "lines past the data were decoded pixel by pixel";
    }
}

} // namespace
