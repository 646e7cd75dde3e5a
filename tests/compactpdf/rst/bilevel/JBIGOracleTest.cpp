#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT43.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT85.h"
#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/bilevel/RstPushWriteT43.h"
#include "compactpdf/rst/bilevel/RstPushWriteT85.h"
#include "compactpdf/rst/bilevel/RstWriteJBIGT43.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstWrite.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"
#include "tests/compactpdf/rst/bilevel/JbigCoreSupport.h"
#include "tests/compactpdf/rst/bilevel/TiffOracle.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using rsttest::BilevelPage;
using rsttest::PageKind;

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_pbm(const std::string& path, const BilevelPage& page) {
    std::ofstream out(path, std::ios::binary);
    out << "P4\n" << page.width << " " << page.height << "\n";
    out.write(reinterpret_cast<const char*>(page.bits.data()),
              static_cast<std::streamsize>(page.bits.size()));
}

/// A raw PBM as a page; an empty page when it is not one.
BilevelPage read_pbm(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    BilevelPage page;
    std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64));
    std::istringstream in(text);
    std::string magic;
    in >> magic >> page.width >> page.height;
    if (magic != "P4" || page.width <= 0 || page.height <= 0) {
        return BilevelPage();
    }
    const size_t start = static_cast<size_t>(in.tellg()) + 1;
    const size_t size = static_cast<size_t>(page.row_bytes()) * page.height;
    if (bytes.size() < start + size) {
        return BilevelPage();
    }
    page.bits.assign(bytes.begin() + start, bytes.begin() + start + size);
    return page;
}

/// A page with a horizontal period, where an encoder gains from moving the adaptive-template pixel.
BilevelPage halftone_page(int width, int height, int period) {
    BilevelPage page;
    page.width = width;
    page.height = height;
    page.bits.assign(static_cast<size_t>(page.row_bytes()) * height, 0);
    std::mt19937 rng(4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool dot = (x % period) < period / 2;
            if (dot != (rng() % 50 == 0)) {
                page.set(x, y);
            }
        }
    }
    return page;
}

/// page followed by lines more rows that repeat its last row with a black column at barX (none when
/// negative): an encoder codes such a tail in almost no bits, so a decoder makes most of it from the zero
/// bytes that follow the stripe's data.
BilevelPage with_repeated_tail(BilevelPage page, int lines, int barX) {
    const int last = page.height - 1;
    page.bits.resize(static_cast<size_t>(page.row_bytes()) * (page.height + lines));
    for (int y = page.height; y < page.height + lines; ++y) {
        std::copy(page.row(last), page.row(last) + page.row_bytes(), page.row(y));
    }
    page.height += lines;
    if (barX >= 0) {
        for (int y = last; y < page.height; ++y) {
            page.set(barX, y);
        }
    }
    return page;
}

bool has_marker(const std::vector<uint8_t>& code, uint8_t marker) {
    for (size_t i = 20; i + 1 < code.size(); ++i) {
        if (code[i] == 0xFF && code[i + 1] == marker) {
            return true;
        }
    }
    return false;
}

TEST(JBIGCoreOracle, JbigkitDecodesWhatWeWrite) {
    struct Case {
        const char* why;
        BilevelPage page;
        rsttest::JbigParams params;
    };
    const Case cases[] = {
        {"three-line template", rsttest::make_page(PageKind::Random, 1728, 100, 0.05, 3), {128, 0, 0}},
        {"two-line template with prediction",
         rsttest::make_page(PageKind::Text, 700, 90, 0, 4),
         {128, 0x48, 0}},
        {"prediction in stripes of 16", rsttest::make_page(PageKind::Text, 333, 77, 0, 5), {16, 0x08, 0}},
        {"a stripe per line", rsttest::make_page(PageKind::Random, 31, 12, 0.4, 6), {1, 0, 0}},
        {"one pixel", rsttest::make_page(PageKind::Black, 1, 1, 0, 0), {128, 0, 0}},
    };
    for (const char* tool : {"jbgtopbm85", "jbgtopbm"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tool) + ": " + c.why);
            int status = -1;
            const std::vector<uint8_t> code = rsttest::jbig_encode(c.page, c.params, &status);
            ASSERT_EQ(status, 0);
            const std::string dir = rsttest::make_temp_dir();
            write_file(dir + "/page.jbg", code);
            const std::string command =
                std::string(tool) + " '" + dir + "/page.jbg' '" + dir + "/page.pbm' 2>/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            const BilevelPage decoded = read_pbm(dir + "/page.pbm");
            rsttest::remove_tree(dir);
            ASSERT_EQ(decoded.width, c.page.width);
            ASSERT_EQ(decoded.height, c.page.height);
            EXPECT_EQ(decoded.bits, c.page.bits);
        }
    }
}

TEST(JBIGCoreOracle, WeDecodeWhatJbigkitWrites) {
    struct Case {
        const char* why;
        BilevelPage page;
        std::string command; // the encoder and its options, before the files
        uint8_t marker;      // a marker the stream must hold for the case to mean anything (0: none)
    };
    const Case cases[] = {
        {"T.85 defaults: prediction, adaptive-template moves allowed",
         rsttest::make_page(PageKind::Text, 1728, 120, 0, 8), "pbmtojbg85", 0},
        {"a halftone makes the encoder move the adaptive-template pixel", halftone_page(600, 200, 6),
         "pbmtojbg85 -s 32", 0x06},
        {"two-line template", rsttest::make_page(PageKind::Random, 500, 60, 0.1, 9), "pbmtojbg85 -p 64", 0},
        {"a comment and short stripes", rsttest::make_page(PageKind::Text, 240, 50, 0, 10),
         "pbmtojbg85 -s 7 -C note", 0x07},
        {"NEWLEN shortens the announced height", rsttest::make_page(PageKind::Text, 200, 40, 0, 11),
         "pbmtojbg85 -s 8 -Y 100 20", 0x05},
        {"stripes ended by SDRST", rsttest::make_page(PageKind::Random, 300, 70, 0.1, 12),
         "pbmtojbg -q -o 0 -p 8 -s 16 -r", 0x03},
        {"full coder, single layer, no prediction", rsttest::make_page(PageKind::Random, 129, 33, 0.3, 13),
         "pbmtojbg -q -o 0 -p 0", 0},
        // Lines past a stripe's data: the decoder copies them once they settle, which must give what
        // decoding them pixel by pixel gives.
        {"a long white bottom, with prediction",
         with_repeated_tail(rsttest::make_page(PageKind::Text, 1728, 60, 0, 14), 3000, -1),
         "pbmtojbg85 -s 4000", 0},
        {"a long white bottom, no prediction",
         with_repeated_tail(rsttest::make_page(PageKind::Text, 1728, 60, 0, 15), 3000, -1),
         "pbmtojbg -q -o 0 -p 0 -s 4000", 0},
        {"a black column down a long bottom, no prediction",
         with_repeated_tail(rsttest::make_page(PageKind::Text, 1000, 60, 0, 16), 3000, 777),
         "pbmtojbg -q -o 0 -p 0 -s 4000", 0},
        {"a black column down a long bottom, two-line template",
         with_repeated_tail(rsttest::make_page(PageKind::Text, 1000, 60, 0, 17), 3000, 5),
         "pbmtojbg -q -o 0 -p 64 -s 4000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string dir = rsttest::make_temp_dir();
        write_pbm(dir + "/page.pbm", c.page);
        const std::string command = c.command + " '" + dir + "/page.pbm' '" + dir + "/page.jbg' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<uint8_t> code = read_file(dir + "/page.jbg");
        rsttest::remove_tree(dir);
        if (c.marker != 0) {
            EXPECT_TRUE(has_marker(code, c.marker)) << "the stream lacks the marker the case is about";
        }
        int status = -1;
        const BilevelPage decoded = rsttest::jbig_decode(code, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(decoded.width, c.page.width);
        // A NEWLEN stream announces more lines than it holds: compare the lines it holds.
        BilevelPage shown = decoded;
        shown.height = std::min(decoded.height, c.page.height);
        EXPECT_EQ(rsttest::first_different_row(shown, c.page), -1);
    }
}

// Lines past a stripe's coded data are decoded from zero bytes: noise where the contexts make it (no
// prediction), white where they settle. Whatever the decoder copies instead of decoding must be what
// jbigkit decodes, pixel for pixel.
TEST(JBIGCoreOracle, LinesPastTheDataDecodeAsJbigkitDecodesThem) {
    auto stream = [](uint32_t width, uint32_t height, uint8_t options, int codeBytes, uint32_t seed) {
        std::vector<uint8_t> code = {0, 0, 1, 0};
        for (uint32_t v : {width, height, height}) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                code.push_back(static_cast<uint8_t>(v >> shift));
            }
        }
        code.insert(code.end(), {0, 0, 0, options});
        std::mt19937 rng(seed);
        for (int i = 0; i < codeBytes; ++i) {
            code.push_back(static_cast<uint8_t>(rng() % 255)); // no 0xFF
        }
        code.insert(code.end(), {0xFF, 0x02});
        return code;
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> code;
    };
    const Case cases[] = {
        {"no coded byte, no prediction: noise", stream(64, 300, 0, 0, 1)},
        {"no coded byte, prediction: white", stream(300, 200, JBIG_TPBON, 0, 2)},
        {"a few code bytes, no prediction", stream(200, 200, 0, 12, 3)},
        {"a few code bytes, prediction", stream(200, 200, JBIG_TPBON, 12, 4)},
        {"a few code bytes, two-line template", stream(100, 150, JBIG_LRLTWO, 12, 5)},
        {"a few code bytes, two-line template and prediction",
         stream(333, 150, JBIG_LRLTWO | JBIG_TPBON, 6, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string dir = rsttest::make_temp_dir();
        write_file(dir + "/page.jbg", c.code);
        const std::string command = "jbgtopbm85 '" + dir + "/page.jbg' '" + dir + "/page.pbm' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const BilevelPage expected = read_pbm(dir + "/page.pbm");
        rsttest::remove_tree(dir);
        int status = -1;
        const BilevelPage decoded = rsttest::jbig_decode(c.code, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(decoded.width, expected.width);
        EXPECT_EQ(decoded.height, expected.height);
        EXPECT_EQ(rsttest::first_different_row(decoded, expected), -1);
    }
}

// A source that ends before the announced height: where the header allows a new length, the open stripe
// is closed and NEWLEN gives the real height; without it the lines never given are coded as white, so
// that every announced stripe is there. Either way jbigkit (both its decoders) and our reader read every
// line that was written, and the short image is reported.
TEST(RstPushWriteT85Oracle, ShortImageStaysReadable) {
    struct Case {
        const char* why;
        int32_t l0;
        int32_t options;
        int height;         // announced
        int written;        // lines the source gave
        int expectedHeight; // what the decoders deliver
    };
    const Case cases[] = {
        {"VLENGTH: NEWLEN with the lines written", 128, 0x28, 40, 25, 25},
        {"one stripe without VLENGTH: the stripe is completed with white lines", 128, 0x08, 40, 25, 40},
        {"the source ends inside the last of short stripes", 16, 0x28, 40, 25, 25},
        {"the TIFF writer's defaults (stripes of 128, no options), cut at 300 of 1000: white to the end", 128,
         0, 1000, 300, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const BilevelPage page = rsttest::make_page(PageKind::Text, 300, c.height, 0, 21);
        MemoryOutputStorage out(8192);
        RstHeader h = rsttest::make_header(page.width, page.height, 1, 1);
        h.color_type = RstColorType::gray_reverse();
        const RstEncodeJBIGT85Option option(c.l0, 0, c.options);
        rsttest::DecodeReports reports;
        RstPushWriteT85* push = RstPushWriteT85::create(&out, h, &option, false);
        ASSERT_NE(push, nullptr);
        for (int y = 0; y < c.written; ++y) {
            ASSERT_GT(push->write(page.row(y)), 0);
        }
        push->end();
        ASSERT_EQ(reports.all().size(), 1u);
        EXPECT_EQ(reports.all()[0].status, REC_INVALID_HEIGHT);
        const std::vector<uint8_t> code = pipelinetest::stored_bytes(out);

        // What was written, then white lines up to the height the decoders give.
        BilevelPage expected = page;
        expected.height = c.expectedHeight;
        expected.bits.assign(static_cast<size_t>(page.row_bytes()) * c.expectedHeight, 0);
        std::copy(page.bits.begin(), page.bits.begin() + static_cast<long>(page.row_bytes()) * c.written,
                  expected.bits.begin());

        const std::string dir = rsttest::make_temp_dir();
        write_file(dir + "/short.jbg", code);
        for (const char* tool : {"jbgtopbm85", "jbgtopbm"}) {
            SCOPED_TRACE(tool);
            const std::string command =
                std::string(tool) + " '" + dir + "/short.jbg' '" + dir + "/short.pbm' 2>/dev/null";
            const int rc = std::system(command.c_str());
            EXPECT_EQ(rc, 0) << "jbigkit refuses the stream";
            const BilevelPage decoded = read_pbm(dir + "/short.pbm");
            ASSERT_EQ(decoded.width, page.width);
            ASSERT_EQ(decoded.height, c.expectedHeight);
            EXPECT_EQ(rsttest::first_different_row(decoded, expected), -1);
        }
        rsttest::remove_tree(dir);

        ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
        RstRead* reader = RstReadJBIGT85::create(&storage, nullptr);
        ASSERT_NE(reader, nullptr);
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        int lines = 0;
        while (reader->read(line.data()) > 0) {
            ++lines;
        }
        reader->release();
        EXPECT_EQ(lines, c.expectedHeight) << "our reader";
    }
}

TEST(RstReadJBIGT85Oracle, ReaderNodeDeliversJbigkitFilesLineByLine) {
    const BilevelPage page = rsttest::make_page(PageKind::Text, 1000, 150, 0, 14);
    const std::string dir = rsttest::make_temp_dir();
    write_pbm(dir + "/page.pbm", page);
    const std::string command = "pbmtojbg85 -s 40 '" + dir + "/page.pbm' '" + dir + "/page.jbg' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> code = read_file(dir + "/page.jbg");
    rsttest::remove_tree(dir);
    ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
    RstReadJBIGT85* reader = RstReadJBIGT85::create(&storage, nullptr);
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    int y = 0;
    for (int n = reader->read(line.data()); n > 0; n = reader->read(line.data()), ++y) {
        ASSERT_EQ(n, page.row_bytes());
        ASSERT_LT(y, page.height);
        ASSERT_TRUE(std::equal(line.begin(), line.begin() + n, page.row(y))) << "line " << y;
    }
    EXPECT_EQ(y, page.height);
    reader->release();
}

/// An 8-bit gray image: its width, height and one byte a pixel.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

GrayImage gray_image(int width, int height, uint32_t seed) {
    GrayImage g{width, height, {}};
    std::mt19937 rng(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            g.pixels.push_back(static_cast<uint8_t>((x * 3 + y * 2) + (rng() % 8)));
        }
    }
    return g;
}

void write_pgm(const std::string& path, const GrayImage& g) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << g.width << " " << g.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
}

/// A raw 8-bit PGM (header fields separated by any white space).
GrayImage read_pgm(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    GrayImage g;
    size_t at = 0;
    std::vector<std::string> fields;
    while (fields.size() < 4 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(bytes[at])) {
            ++at;
        }
        std::string f;
        while (at < bytes.size() && !std::isspace(bytes[at])) {
            f += static_cast<char>(bytes[at++]);
        }
        fields.push_back(f);
    }
    ++at; // the single white-space byte before the pixels
    if (fields.size() != 4 || fields[0] != "P5" || fields[3] != "255") {
        return g;
    }
    g.width = std::stoi(fields[1]);
    g.height = std::stoi(fields[2]);
    if (bytes.size() < at + static_cast<size_t>(g.width) * g.height) {
        return GrayImage();
    }
    g.pixels.assign(bytes.begin() + static_cast<long>(at),
                    bytes.begin() + static_cast<long>(at) + g.width * g.height);
    return g;
}

TEST(RstJBIGT43Oracle, JbigkitDecodesTheGrayPlanesWeWrite) {
    // The JBIG image inside our colour stream is an ordinary multi-plane image with Gray-coded planes.
    for (int options : {0x00, 0x01, 0x48}) {
        SCOPED_TRACE(options);
        const GrayImage g = gray_image(75, 41, 3);
        RstHeader h = rsttest::make_header(g.width, g.height, 8, 1);
        h.color_type = RstColorType::lstar();
        std::vector<std::vector<uint8_t>> lines;
        for (int y = 0; y < g.height; ++y) {
            lines.emplace_back(g.pixels.begin() + y * g.width, g.pixels.begin() + (y + 1) * g.width);
        }
        MemoryOutputStorage out(8192);
        const RstEncodeJBIGT43Option option(16, 0, 200, options);
        RstRoot* node =
            RstWriteJBIGT43::create(new rsttest::FakeLineSource(h, lines, g.width), &out, &option, false);
        ASSERT_NE(node, nullptr);
        while (dynamic_cast<RstWrite*>(node)->write()) {
        }
        node->release();
        const std::vector<uint8_t> code = pipelinetest::stored_bytes(out);
        // Start marker, kind-0 and kind-255 segments: 32 bytes; the end marker: 2.
        ASSERT_GT(code.size(), 34u);
        const std::vector<uint8_t> bie(code.begin() + 32, code.end() - 2);
        const std::string dir = rsttest::make_temp_dir();
        write_file(dir + "/gray.jbg", bie);
        const std::string command = "jbgtopbm '" + dir + "/gray.jbg' '" + dir + "/gray.pgm' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const GrayImage decoded = read_pgm(dir + "/gray.pgm");
        rsttest::remove_tree(dir);
        EXPECT_EQ(decoded.width, g.width);
        EXPECT_EQ(decoded.height, g.height);
        EXPECT_EQ(decoded.pixels, g.pixels);
    }
}

// jbigkit's eight Gray-coded planes of a grey image framed as a colour stream: every line as jbgtopbm
// decodes it, whatever the plane order and the marker segments between the stripes. A NEWLEN ends the
// image at its height, as jbigkit ends it, also when the header announced an unknown height (which must
// not turn into 2^32 - 1 lines read for hours).
TEST(RstJBIGT43Oracle, WeReadJbigkitGrayPlanesInAColourStream) {
    struct Case {
        const char* why;
        const char* options; // pbmtojbg's, after -q -p 8 -s 16
    };
    const Case cases[] = {
        {"planes one after the other", "-o 0"},
        {"planes one after the other, ILEAVE without SMID", "-o 2"},
        {"planes interleaved stripe by stripe", "-o 3"},
        {"SEQ alone: interleaved stripe by stripe", "-o 4"},
        {"SEQ with SMID: one after the other", "-o 5"},
        {"SEQ with ILEAVE: interleaved stripe by stripe", "-o 6"},
        {"HITOLO (one layer: no effect), one after the other", "-o 8"},
        {"HITOLO with ILEAVE and SMID, interleaved", "-o 11"},
        {"one after the other, stripes closed by SDRST", "-o 0 -r"},
        {"interleaved, stripes closed by SDRST", "-o 3 -r"},
        {"one after the other, a comment and template moves", "-o 0 -C note -c"},
        {"interleaved, a comment and template moves", "-o 3 -C note -c"},
        {"one after the other, NEWLEN from 80 to 50 inside the first plane", "-o 0 -Y 80"},
        {"interleaved, NEWLEN from 80 to 50", "-o 3 -Y 80"},
        {"one after the other, unknown height ended by NEWLEN", "-o 0 -Y 4294967295"},
        {"interleaved, unknown height ended by NEWLEN", "-o 3 -Y 4294967295"},
    };
    const GrayImage g = gray_image(120, 50, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string dir = rsttest::make_temp_dir();
        write_pgm(dir + "/gray.pgm", g);
        const std::string command = std::string("pbmtojbg -q -p 8 -s 16 ") + c.options + " '" + dir +
                                    "/gray.pgm' '" + dir + "/gray.jbg' 2>/dev/null && jbgtopbm '" + dir +
                                    "/gray.jbg' '" + dir + "/back.pgm' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<uint8_t> bie = read_file(dir + "/gray.jbg");
        const GrayImage jbigkit = read_pgm(dir + "/back.pgm");
        rsttest::remove_tree(dir);
        ASSERT_EQ(jbigkit.pixels, g.pixels) << "jbigkit reads its own file";
        // Frame it as a gray-scale (mode 32) colour stream of 8 bits.
        std::vector<uint8_t> code = {0xFF, 0xA8, 0xFF, 0xE1, 0x00, 0x12, 'G', '3', 'F', 'A', 'X',
                                     0x00, 0x07, 0xCD, 0x00, 0xC8, 0x00, 32,  8,   0,   0,   0,
                                     0xFF, 0xE1, 0x00, 0x08, 'G',  '3',  'F', 'A', 'X', 0xFF};
        code.insert(code.end(), bie.begin(), bie.end());
        code.push_back(0xFF);
        code.push_back(0xA9);
        const std::clock_t start = std::clock(); // processor time: a busy machine does not count
        rsttest::DecodeReports reports;
        ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
        RstReadJBIGT43* reader = RstReadJBIGT43::create(&storage, nullptr);
        ASSERT_NE(reader, nullptr);
        std::vector<std::vector<uint8_t>> lines;
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        // A bound far above every case: a reader that does not end fails here instead of hanging.
        while (lines.size() < 1000 && reader->read(line.data()) > 0) {
            lines.push_back(line);
        }
        reader->release();
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        EXPECT_TRUE(reports.all().empty()) << reports.all().front().text;
        EXPECT_LT(seconds, 0.5);
        ASSERT_EQ(static_cast<int>(lines.size()), g.height);
        for (int y = 0; y < g.height; ++y) {
            const std::vector<uint8_t>& l = lines[static_cast<size_t>(y)];
            ASSERT_TRUE(std::equal(l.begin(), l.end(), g.pixels.begin() + y * g.width)) << "line " << y;
        }
    }
}

/// Gray code of v (ITU-T T.43: each plane after a component's first holds its bit XOR the bit above).
uint32_t gray_of(uint32_t v) {
    return v ^ (v >> 1);
}

// Colour streams of the kinds the writer never makes, from planes jbigkit codes (binary, -b): 12-bit palette
// indexes (mode 16's 8-bit palette, 12 planes), gray scale of 4 bits and Lab of 4 bits a component (Gray-
// coded per component). Each is read as one byte a component: indexes as they are, gray and Lab samples
// scaled to 8 bits.
TEST(RstJBIGT43Oracle, WeReadPaletteIndexesOfTwelveBitsAndSamplesOfOtherDepths) {
    constexpr int kWidth = 21, kHeight = 9;
    struct Case {
        const char* why;
        uint8_t mode;
        uint8_t depths[3];
        int samples;
        const RstColorType* type;
    };
    const Case cases[] = {
        {"12-bit palette indexes", 17, {12, 0, 0}, 1, RstLABColorType::itu_instance()},
        {"gray scale of 4 bits", 32, {4, 0, 0}, 1, RstColorType::lstar()},
        {"Lab of 4 bits a component", 48, {4, 4, 4}, 3, RstLABColorType::itu_instance()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int planes = c.depths[0] + c.depths[1] + c.depths[2];
        // Component values, their plane bits as a binary PGM value, and the bytes the reader is to give.
        std::mt19937 rng(5);
        std::vector<uint32_t> pgm;
        std::vector<uint8_t> expected;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            uint32_t coded = 0;
            for (int k = 0; k < c.samples; ++k) {
                const int depth = c.depths[k];
                const uint32_t v = c.mode == 17 ? rng() % 256 : rng() % (1u << depth);
                coded = (coded << depth) | (c.mode == 17 ? v : gray_of(v));
                expected.push_back(static_cast<uint8_t>(c.mode == 17 ? v : v * 255 / ((1u << depth) - 1)));
            }
            pgm.push_back(coded);
        }
        const std::string dir = rsttest::make_temp_dir();
        {
            std::ofstream out(dir + "/planes.pgm", std::ios::binary);
            out << "P5\n" << kWidth << " " << kHeight << "\n" << (1u << planes) - 1 << "\n";
            for (uint32_t v : pgm) {
                if (planes > 8) {
                    out.put(static_cast<char>(v >> 8));
                }
                out.put(static_cast<char>(v & 0xFF));
            }
        }
        const std::string command =
            "pbmtojbg -q -b -p 8 -s 4 '" + dir + "/planes.pgm' '" + dir + "/planes.jbg'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<uint8_t> bie = read_file(dir + "/planes.jbg");
        rsttest::remove_tree(dir);
        std::vector<uint8_t> code = {0xFF, 0xA8,   0xFF,        0xE1,        0x00,        0x12, 'G',  '3',
                                     'F',  'A',    'X',         0x00,        0x07,        0xCD, 0x00, 0xC8,
                                     0x00, c.mode, c.depths[0], c.depths[1], c.depths[2], 0};
        if (c.mode == 17) {
            // A palette of 256 entries of 8-bit components: entry i is (i, 255 - i, i / 2).
            const uint32_t length = 256 * 3 + 16;
            code.insert(code.end(),
                        {0xFF, 0xE3, 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                         'G', '3', 'F', 'A', 'X', 0x03, 0, 0, 0, 0, 1, 0});
            for (int i = 0; i < 256; ++i) {
                code.insert(code.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                         static_cast<uint8_t>(i / 2)});
            }
        }
        code.insert(code.end(), {0xFF, 0xE1, 0x00, 0x08, 'G', '3', 'F', 'A', 'X', 0xFF});
        code.insert(code.end(), bie.begin(), bie.end());
        code.insert(code.end(), {0xFF, 0xA9});
        rsttest::DecodeReports reports;
        ByteArrayInputStorage storage(code.data(), static_cast<int32_t>(code.size()));
        RstReadJBIGT43* reader = RstReadJBIGT43::create(&storage, nullptr);
        ASSERT_NE(reader, nullptr);
        RstHeader h;
        reader->header(h);
        EXPECT_EQ(h.width, kWidth);
        EXPECT_EQ(h.height, kHeight);
        EXPECT_EQ(h.bits_per_sample, 8);
        EXPECT_EQ(h.samples_per_pixel, c.samples);
        EXPECT_EQ(h.color_type, c.type);
        if (c.mode == 17) {
            ASSERT_NE(h.colormap.get(), nullptr);
            EXPECT_EQ(h.colormap->entries(), 256);
        }
        const std::vector<std::vector<uint8_t>> lines = rsttest::read_all(reader);
        reader->release();
        EXPECT_TRUE(reports.all().empty());
        std::vector<uint8_t> got;
        for (const auto& l : lines) {
            got.insert(got.end(), l.begin(), l.end());
        }
        EXPECT_EQ(got, expected);
    }
}

} // namespace

// The colour writer given fewer lines than its header announces: the short image is reported and the
// JBIG image inside the colour stream stays readable by jbigkit, every written line as it was written and
// the rest of the announced height as zero samples.
TEST(RstJBIGT43Oracle, ShortImageStaysReadable) {
    const GrayImage g = gray_image(75, 41, 3);
    constexpr int kWritten = 25;
    RstHeader h = rsttest::make_header(g.width, g.height, 8, 1);
    h.color_type = RstColorType::lstar();
    MemoryOutputStorage out(8192);
    const RstEncodeJBIGT43Option option(16, 0, 200, 0x20);
    rsttest::DecodeReports reports;
    RstPushWriteT43* push = RstPushWriteT43::create(&out, h, &option, false);
    ASSERT_NE(push, nullptr);
    for (int y = 0; y < kWritten; ++y) {
        ASSERT_GT(push->write(g.pixels.data() + y * g.width), 0);
    }
    push->end();
    ASSERT_FALSE(reports.all().empty());
    EXPECT_EQ(reports.all().back().status, REC_INVALID_HEIGHT);
    const std::vector<uint8_t> code = pipelinetest::stored_bytes(out);
    ASSERT_GT(code.size(), 32u);
    std::vector<uint8_t> bie(code.begin() + 32, code.end());
    if (bie.size() >= 2 && bie[bie.size() - 2] == 0xFF && bie[bie.size() - 1] == 0xA9) {
        bie.resize(bie.size() - 2);
    }
    const std::string dir = rsttest::make_temp_dir();
    write_file(dir + "/short.jbg", bie);
    const std::string command = "jbgtopbm '" + dir + "/short.jbg' '" + dir + "/short.pgm' 2>/dev/null";
    const int rc = std::system(command.c_str());
    const GrayImage decoded = read_pgm(dir + "/short.pgm");
    rsttest::remove_tree(dir);
    EXPECT_EQ(rc, 0) << "jbigkit refuses the stream";
    ASSERT_EQ(decoded.width, g.width);
    ASSERT_EQ(decoded.height, g.height);
    EXPECT_TRUE(std::equal(g.pixels.begin(), g.pixels.begin() + kWritten * g.width, decoded.pixels.begin()));
    EXPECT_TRUE(std::all_of(decoded.pixels.begin() + kWritten * g.width, decoded.pixels.end(),
                            [](uint8_t v) { return v == 0; }));
}
