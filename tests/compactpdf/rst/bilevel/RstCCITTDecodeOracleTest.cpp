/*
 * Draws pages from fixed seeds, has outside tools code them, and compares what the CCITT decoder
 * nodes make of that code with the drawn page, bit for bit. The code does not come from the
 * library's own encoders, so an error that its encoders and decoders have in common would still
 * show. Strips from tiffcp cover MMR, MH and MR, the latter two with and without fill bits;
 * pbmtog3 output covers MH with default options. Both tests go through decode_page, which turns
 * each report into a failure, so a right picture that came with a warning fails too.
 */
#include "compactpdf/rst/bilevel/RstDecodeMH.h"
#include "compactpdf/rst/bilevel/RstDecodeMMR.h"
#include "compactpdf/rst/bilevel/RstDecodeMR.h"
#include "compactpdf/rst/framework/RstHeader.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"
#include "tests/compactpdf/rst/bilevel/TiffOracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using rsttest::BilevelPage;
using rsttest::PageKind;

struct PageCase {
    PageKind kind;
    int width;
    int height;
    double density;
};

// A black run of 2600 is longer than the largest make-up code: it takes 2560 plus a terminating
// 40, after a white run of 0.
const PageCase kPages[] = {
    {PageKind::Random, 1728, 60, 0.04}, // fax width, sparse runs
    {PageKind::Text, 512, 40, 0},       // strokes: vertical modes and passes
    {PageKind::Random, 37, 25, 0.45},   // short runs, odd width
    {PageKind::Black, 2600, 2, 0},      // extended make-up codes
    {PageKind::White, 9, 4, 0},
};

/// Decodes code with the decoder create makes and answers the page; warnings and errors fail the test.
BilevelPage decode_page(const std::function<RstRoot*(RstRoot*)>& create, const std::vector<uint8_t>& code,
                        int width, int height, int coding) {
    // Declared before the node is made, so that reports from the factory count as well as those
    // from decoding.
    rsttest::DecodeReports reports;
    RstRoot* node = create(rsttest::code_source(code, width, height, coding, 1000));
    EXPECT_NE(node, nullptr);
    // ASSERT_NE would need a void function; the empty page lets the caller's comparison fail
    // instead.
    if (node == nullptr) {
        return BilevelPage();
    }
    const BilevelPage page =
        rsttest::runs_to_page(rsttest::decode_runs(dynamic_cast<RstRead*>(node), width), width);
    node->release();
    for (const auto& r : reports.all()) {
        ADD_FAILURE() << "report " << r.status << ": " << r.text;
    }
    return page;
}

TEST(RstCCITTDecodeOracle, DecodesLibtiffStripsToTheExactBits) {
    struct Codec {
        const char* tiffcp; // tiffcp's codec argument
        std::function<RstRoot*(RstRoot*)> create;
        int coding;
    };
    // The options a TIFF reader derives from compression 3 and 4 with their T4Options.
    static const RstMHOption g3(true, false, true, false, false);
    // Static, so that the captureless lambdas below can name these options.
    static const RstMHOption g3fill(true, false, true, false, true);
    static const RstMROption g3mr(true, false, false, false, 4);
    static const RstMROption g3mrFill(true, false, false, true, 4);
    const Codec codecs[] = {
        {"g4", [](RstRoot* s) { return RstDecodeMMR::create(s, nullptr); }, RstHeader::CODING_MMR},
        {"g3:1d", [](RstRoot* s) { return RstDecodeMH::create(s, &g3); }, RstHeader::CODING_MH},
        {"g3:1d:fill", [](RstRoot* s) { return RstDecodeMH::create(s, &g3fill); }, RstHeader::CODING_MH},
        {"g3:2d", [](RstRoot* s) { return RstDecodeMR::create(s, &g3mr); }, RstHeader::CODING_MR},
        {"g3:2d:fill", [](RstRoot* s) { return RstDecodeMR::create(s, &g3mrFill); }, RstHeader::CODING_MR},
    };
    for (const Codec& codec : codecs) {
        for (const PageCase& p : kPages) {
            SCOPED_TRACE(std::string(codec.tiffcp) + ", " +
                         rsttest::describe(p.kind, p.width, p.height, p.density));
            const BilevelPage page = rsttest::make_page(p.kind, p.width, p.height, p.density, 21);
            const std::vector<uint8_t> strip = rsttest::libtiff_strip(page, codec.tiffcp);
            // An empty strip ends the whole test, not just this case.
            ASSERT_FALSE(strip.empty());
            const BilevelPage decoded = decode_page(codec.create, strip, p.width, p.height, codec.coding);
            EXPECT_EQ(rsttest::first_different_row(decoded, page), -1);
        }
    }
}

TEST(RstCCITTDecodeOracle, DecodesNetpbmGroup3Files) {
    for (const PageCase& p : kPages) {
        SCOPED_TRACE(rsttest::describe(p.kind, p.width, p.height, p.density));
        const BilevelPage page = rsttest::make_page(p.kind, p.width, p.height, p.density, 5);
        const std::string dir = rsttest::make_temp_dir();
        const std::string pbm = dir + "/page.pbm";
        const std::string g3 = dir + "/page.g3";
        {
            // The block closes the stream, which flushes the file before pbmtog3 opens it.
            std::ofstream out(pbm, std::ios::binary);
            out << "P4\n" << page.width << " " << page.height << "\n";
            // The bits go out as they stand, so the page must have the P4 layout: rows padded to
            // whole bytes, 1 for black.
            out.write(reinterpret_cast<const char*>(page.bits.data()),
                      static_cast<std::streamsize>(page.bits.size()));
        }
        // The pages are 9 to 2600 pixels wide and must keep their width to be comparable.
        const std::string command = "pbmtog3 -nofixedwidth '" + pbm + "' > '" + g3 + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(g3, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        // The code is in memory by now, so the files can go before an assertion below leaves the
        // test.
        rsttest::remove_tree(dir);
        ASSERT_FALSE(code.empty());
        // netpbm writes an EOL before every line and the RTC after the last: the default framing.
        const BilevelPage decoded = decode_page([](RstRoot* s) { return RstDecodeMH::create(s, nullptr); },
                                                code, p.width, p.height, RstHeader::CODING_MH);
        EXPECT_EQ(rsttest::first_different_row(decoded, page), -1);
    }
}

} // namespace
