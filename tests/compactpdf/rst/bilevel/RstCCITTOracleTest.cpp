/*
 * Encodes generated pages with the MH, MR and MMR line encoders and holds the result against
 * independent CCITT implementations. Each test makes a page, wraps it in a PageFedEncoder with a
 * coding option, calls init() before encode_all(), and hands the code to libtiff or to g3topbm.
 * Decoded pages are compared pixel by pixel through same_pixels(); only the MMR test also demands
 * identical bytes. Page seeds are fixed or counted up from a fixed start.
 */
#include "compactpdf/rst/bilevel/RstEncodeMHLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMMRLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMRLine.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/LineEncoderHarness.h"
#include "tests/compactpdf/rst/bilevel/TiffOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using rsttest::BilevelPage;
using rsttest::PageFedEncoder;
using rsttest::PageKind;

// One page to generate. density matters to Random pages; the other kinds are listed with 0.
struct CorpusPage {
    PageKind kind;
    int width;
    int height;
    double density;
};

std::vector<CorpusPage> corpus() {
    std::vector<CorpusPage> pages;
    // The widths sit on edges of the coding: 7, 8 and 9 lie around one byte, 63 and 64 around the
    // first make-up code, and 1728 is the longest run that a make-up code outside the extended set
    // can express.
    for (int width : {1, 7, 8, 9, 63, 64, 1728, 2480}) {
        const int height = width < 100 ? 40 : 60;
        pages.push_back({PageKind::White, width, height, 0});
        pages.push_back({PageKind::Black, width, height, 0});
        for (double density : {0.01, 0.1, 0.5, 0.95}) {
            pages.push_back({PageKind::Random, width, height, density});
        }
        // Below 63 pixels a width gets white, black and random pages only.
        if (width >= 63) {
            pages.push_back({PageKind::Text, width, width < 100 ? 80 : 200, 0});
        }
    }
    pages.push_back({PageKind::Text, 2480, 3508, 0}); // an A4 page at 300 dpi
    return pages;
}

/// Rows equal within the width (libtiff may leave padding bits as it likes).
::testing::AssertionResult same_pixels(const BilevelPage& a, const BilevelPage& b) {
    // The extent comes from a alone, so b must cover at least a's width and height. Callers pass
    // the decoded page as a.
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return ::testing::AssertionFailure() << "first difference at pixel " << x << ", line " << y;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(RstEncodeMMRLineOracle, CorpusMatchesLibtiffGroup4Bytes) {
    uint32_t seed = 1;
    for (const CorpusPage& c : corpus()) {
        const BilevelPage page = rsttest::make_page(c.kind, c.width, c.height, c.density, seed++);
        SCOPED_TRACE(rsttest::describe(c.kind, c.width, c.height, c.density));
        // The third argument, byte alignment, stays off: Group 4 lines follow each other bit by
        // bit, and padding between them would break the byte comparison below.
        PageFedEncoder<RstEncodeMMRLine> encoder(page, RstMMROption(true, false, false));
        ASSERT_TRUE(encoder.init());
        const std::vector<uint8_t> ours = encoder.encode_all();
        const std::vector<uint8_t> theirs = rsttest::libtiff_g4_strip(page);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(ours == theirs) << "MMR code differs from libtiff's Group 4 strip";
        bool ok = false;
        // Decoding is checked as well as the bytes, so when the bytes differ the log still shows
        // whether our strip is valid Group 4 code for the same page.
        const BilevelPage decoded = rsttest::libtiff_decode(ours, c.width, c.height, {4, 0}, &ok);
        EXPECT_TRUE(ok) << "libtiff refused our strip";
        EXPECT_TRUE(same_pixels(decoded, page));
    }
}

TEST(RstEncodeMHLineOracle, EveryRunLengthDecodesThroughLibtiff) {
    // One line per run length: a white run of that length, then a black run of the same length (at
    // least 1), so that every terminating, make-up and extended code of both colours occurs, with runs
    // around each multiple of 64 and beyond 2560 and 5120.
    std::vector<int> lengths;
    // 0 to 63 need a terminating code alone; from 64 on a make-up code comes first, so 130 is
    // make-up 128 plus terminating 2.
    for (int r = 0; r <= 130; ++r) {
        lengths.push_back(r);
    }
    // The last length is 64 * 82 + 63 = 5311, coded as 2560 twice, make-up 128 and terminating 63.
    // Some lengths repeat, such as 127 to 129, which only adds equal lines.
    for (int m = 2; m <= 82; ++m) {
        for (int r : {64 * m - 1, 64 * m, 64 * m + 1, 64 * m + 63}) {
            lengths.push_back(r);
        }
    }
    // Twice the longest run, 2 * 5311 = 10622, plus 3, so even the longest line ends in a short
    // white run and no black run is cut off.
    const int width = 2 * (64 * 82 + 63) + 3;
    BilevelPage page = rsttest::make_page(PageKind::White, width, static_cast<int>(lengths.size()), 0, 0);
    for (size_t y = 0; y < lengths.size(); ++y) {
        const int r = lengths[y];
        // For r = 0 this sets pixel 0 alone. The line then starts black, and the encoder has to
        // open it with a white run of length 0.
        for (int x = r; x < r + std::max(r, 1); ++x) {
            page.set(x, static_cast<int>(y));
        }
    }
    PageFedEncoder<RstEncodeMHLine> encoder(page, RstMHOption(true, false, true, false, false));
    ASSERT_TRUE(encoder.init());
    bool ok = false;
    const BilevelPage decoded =
        rsttest::libtiff_decode(encoder.encode_all(), page.width, page.height, {3, 0}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(same_pixels(decoded, page));
}

TEST(RstEncodeT4Oracle, MHAndMRFramingsDecodeThroughLibtiff) {
    // One way of framing the code, paired with the TIFF settings that tell libtiff how to read it.
    // The two halves must agree, or libtiff would look for EOLs or fill bits that are absent.
    struct Framing {
        const char* why;
        int coding; // 1 MH, 2 MR
        // Reaches the MR option only; the MH rows hold 0.
        int32_t k;
        bool fill;
        // Reaches the MH option only, since an MR option has EOLs without being asked.
        bool eol;
        rsttest::CcittFraming tiff;
    };
    // The last pair is the TIFF compression and its T4 option bits: 1 for two-dimensional coding,
    // 4 for fill bits before EOLs. MR with fill is therefore 1 + 4 = 5.
    const std::vector<Framing> framings = {
        {"MH with EOLs, no fill", 1, 0, false, true, {3, 0}},
        {"MH with EOLs and fill bits", 1, 0, true, true, {3, 4}},
        {"MH in the compression 2 framing", 1, 0, true, false, {2, 0}},
        {"MR k=1", 2, 1, false, true, {3, 1}},
        {"MR k=2", 2, 2, false, true, {3, 1}},
        {"MR k=4", 2, 4, false, true, {3, 1}},
        {"MR k=2 with fill bits", 2, 2, true, true, {3, 5}},
        {"MR k=4 with fill bits", 2, 4, true, true, {3, 5}},
    };
    // The seed runs on across framings, from 100 to 147 for 8 framings of 6 pages, so no two
    // combinations share one.
    uint32_t seed = 100;
    for (const Framing& f : framings) {
        for (const CorpusPage& c : std::vector<CorpusPage>{{PageKind::Random, 1, 30, 0.5},
                                                           {PageKind::Random, 9, 30, 0.3},
                                                           {PageKind::Random, 64, 30, 0.1},
                                                           {PageKind::Black, 63, 10, 0},
                                                           {PageKind::Text, 1728, 150, 0},
                                                           {PageKind::Random, 2480, 40, 0.05}}) {
            SCOPED_TRACE(f.why);
            SCOPED_TRACE(rsttest::describe(c.kind, c.width, c.height, c.density));
            const BilevelPage page = rsttest::make_page(c.kind, c.width, c.height, c.density, seed++);
            // Compression 2 has no EOLs and hence no end-of-data sequence built from them; its
            // lines just start on byte boundaries.
            const bool endOfData = f.tiff.compression != 2;
            std::vector<uint8_t> code;
            if (f.coding == 1) {
                PageFedEncoder<RstEncodeMHLine> encoder(page,
                                                        RstMHOption(endOfData, false, f.eol, false, f.fill));
                ASSERT_TRUE(encoder.init());
                code = encoder.encode_all();
            } else {
                PageFedEncoder<RstEncodeMRLine> encoder(page,
                                                        RstMROption(endOfData, false, false, f.fill, f.k));
                ASSERT_TRUE(encoder.init());
                code = encoder.encode_all();
            }
            bool ok = false;
            const BilevelPage decoded = rsttest::libtiff_decode(code, c.width, c.height, f.tiff, &ok);
            EXPECT_TRUE(ok) << "libtiff refused the strip";
            EXPECT_TRUE(same_pixels(decoded, page));
        }
    }
}

TEST(RstEncodeMHLineOracle, NetpbmDecodesOurGroup3Lines) {
    // g3topbm reads raw Group 3 one-dimensional code with EOLs and finds the width from the lines.
    const BilevelPage page = rsttest::make_page(PageKind::Text, 1728, 120, 0, 31);
    PageFedEncoder<RstEncodeMHLine> encoder(page, RstMHOption(true, false, true, false, false));
    ASSERT_TRUE(encoder.init());
    const std::vector<uint8_t> code = encoder.encode_all();
    const std::string dir = rsttest::make_temp_dir();
    const std::string g3 = dir + "/page.g3";
    const std::string pbm = dir + "/page.pbm";
    {
        // The inner block closes the stream, which flushes the code to disk before the command
        // reads it.
        std::ofstream out(g3, std::ios::binary);
        out.write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
    }
    // The command needs g3topbm on the search path. If it is absent the shell returns a nonzero
    // status and the assertion below fails rather than skipping the test.
    const std::string command = "g3topbm '" + g3 + "' > '" + pbm + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(pbm, std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    in >> magic >> width >> height;
    in.get(); // the single white space before the raster
    const std::vector<uint8_t> raster((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The raster is in memory by now, so the assertions below can return early without leaving the
    // directory behind.
    rsttest::remove_tree(dir);
    ASSERT_EQ(magic, "P4");
    ASSERT_EQ(width, page.width);
    ASSERT_EQ(height, page.height);
    // Equal sizes are needed before the raster can stand in for the page's bits: rows of 1728
    // pixels take 216 bytes, and 120 of them 25920.
    ASSERT_EQ(raster.size(), page.bits.size());
    // The copy supplies the dimensions; its bits are then replaced by what g3topbm produced.
    BilevelPage decoded = page;
    decoded.bits = raster;
    EXPECT_TRUE(same_pixels(decoded, page));
}

} // namespace
