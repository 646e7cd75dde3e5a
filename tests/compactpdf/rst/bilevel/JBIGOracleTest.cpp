#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/RstReadJBIGT85.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"
#include "tests/compactpdf/rst/bilevel/CcittDecodeSupport.h"
#include "tests/compactpdf/rst/bilevel/JbigCoreSupport.h"
#include "tests/compactpdf/rst/bilevel/TiffOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
    out.write(reinterpret_cast<const char*>(page.bits.data()), static_cast<std::streamsize>(page.bits.size()));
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
        {"two-line template with prediction", rsttest::make_page(PageKind::Text, 700, 90, 0, 4), {128, 0x48, 0}},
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
        std::string command;  // the encoder and its options, before the files
        uint8_t marker;       // a marker the stream must hold for the case to mean anything (0: none)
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

}  // namespace
