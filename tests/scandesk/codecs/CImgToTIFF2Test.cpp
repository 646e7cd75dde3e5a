/*
 * Checks how the TIFF writer picks a compression, drops surplus row bytes, fills in its directory
 * and refuses bad calls. CompressionOf is tested directly as a plain mapping, while WritePage runs
 * a whole document through Attach, BeginPage, Write, EndPage and Close and returns its bytes. The
 * page tests compare those bytes or read the tags back through ReadIfd. The refusal test keeps one
 * writer throughout, so its steps depend on their order.
 */
#include "scandesk/codecs/CImgToTIFF2.h"

#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CImgParam.h"
#include "scandesk/codecs/CPdfOption.h"
#include "scandesk/codecs/CTiffOption.h"
#include "tests/scandesk/codecs/TiffTestSupport.h"

namespace {

using namespace codec_test;

// The row length is passed in rather than computed, so tests can make rows padded or too short.
// The default resolution has a fraction on purpose, to show that it is cut to 300.
CImgParam Page(int kind, int width, int height, int bytesPerRow, double resolution = 300.7) {
    CImgParam page;
    page.m_colourKind = kind;
    page.m_width = width;
    page.m_height = height;
    page.m_bytesPerRow = bytesPerRow;
    page.m_resolution = resolution;
    return page;
}

CPdfOption Codings(int bilevel, int grey) {
    CPdfOption codings;
    codings.m_bilevelCompression = bilevel;
    codings.m_greyCompression = grey;
    return codings;
}

TEST(CImgToTIFF2Test, CompressionFromColourKindAndCodings) {
    struct Case {
        const char* reason;
        int kind;
        int bilevel;
        int grey;
        int compression;
    };
    // Results are TIFF compression codes: 1 none, 3 G3, 4 G4, 7 JPEG. Bilevel pages look only at
    // the first coding and grey or RGB pages only at the second; unknown values fall back to 1.
    const Case cases[] = {
        {"bilevel G3", 1, 2, 1, 3},   {"bilevel G4", 1, 3, 2, 4},
        {"bilevel none", 1, 1, 2, 1}, {"bilevel unknown field value", 1, 7, 1, 1},
        {"grey JPEG", 2, 3, 2, 7},    {"RGB JPEG", 3, 1, 2, 7},
        {"grey none", 2, 3, 1, 1},    {"RGB unknown field value", 3, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const CPdfOption codings = Codings(c.bilevel, c.grey);
        EXPECT_EQ(CImgToTIFF2::CompressionOf(c.kind, &codings), c.compression);
    }
    // The TIFF save's own option: its compress flag gives lossless codings, G4 and LZW.
    const CTiffOption off(0), on(1);
    // The same function accepts either option class through the CImgOption base, and a null option
    // means no compression. Code 5 is LZW.
    const struct {
        const char* reason;
        const CImgOption* option;
        int kind;
        int compression;
    } flagCases[] = {
        {"no option", nullptr, 1, 1},    {"flag off, bilevel", &off, 1, 1}, {"flag off, RGB", &off, 3, 1},
        {"flag on, bilevel", &on, 1, 4}, {"flag on, grey", &on, 2, 5},      {"flag on, RGB", &on, 3, 5},
    };
    for (const auto& c : flagCases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(CImgToTIFF2::CompressionOf(c.kind, c.option), c.compression);
    }
}

// Writes one page whose rows carry `bytesPerRow` bytes (surplus filled with 0xEE) in chunks.
Bytes WritePage(CImgParam page, CPdfOption codings, size_t chunk) {
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToTIFF2 writer;
    writer.Attach(&codings, &file);
    writer.BeginPage(&page);
    // Bytes past the packed length are filler, so a padded page and a tight one carry the same
    // pixels and must give the same file.
    const int packed = static_cast<int>(page.PackedRowLength());
    Bytes rows;
    for (int y = 0; y < page.m_height; ++y) {
        for (int i = 0; i < page.m_bytesPerRow; ++i)
            rows.push_back(i < packed ? static_cast<uint8_t>(y * 31 + i) : 0xEE);
    }
    for (size_t at = 0; at < rows.size(); at += chunk) {
        writer.Write(static_cast<uint32_t>(std::min(chunk, rows.size() - at)), &rows[at]);
    }
    writer.EndPage();
    writer.Close();
    return Contents(file);
}

TEST(CImgToTIFF2Test, SurplusRowBytesAreDroppedWhateverTheSplit) {
    struct Case {
        const char* reason;
        int kind;
        int width;
        int paddedRow;
        int bilevel;
    };
    const Case cases[] = {
        {"RGB rows rounded up to 4 bytes", 3, 5, 16, 1},
        {"grey rows rounded up to 4 bytes", 2, 5, 8, 1},
        {"bilevel G4 rows with surplus", 1, 20, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The inner page exists only to work out the packed length; its row length of 0 is not
        // used for writing.
        const CImgParam tight =
            Page(c.kind, c.width, 9, static_cast<int>(Page(c.kind, c.width, 9, 0).PackedRowLength()));
        const CImgParam padded = Page(c.kind, c.width, 9, c.paddedRow);
        const Bytes expected = WritePage(tight, Codings(c.bilevel, 1), 1000);
        EXPECT_EQ(WritePage(padded, Codings(c.bilevel, 1), 1000), expected);
        // Seven divides none of the padded row lengths 16, 8 and 4, so writes end in the middle of
        // rows and can span two of them.
        EXPECT_EQ(WritePage(padded, Codings(c.bilevel, 1), 7), expected) << "writes that split rows";
        // The directory is expected at offset 8, right after the TIFF header.
        const Ifd ifd = ReadIfd(expected, 8);
        // Tags 282 and 283 are the X and Y resolution. Each value is a fraction of two 4-byte
        // numbers, so X sits 8 bytes before Y.
        EXPECT_EQ(ifd.entries.at(282).field, ifd.entries.at(283).field - 8);
        EXPECT_EQ(Values(expected, ifd.entries.at(282)), (std::vector<uint32_t>{300, 1}))
            << "resolution truncated";
    }
}

TEST(CImgToTIFF2Test, BilevelG4PageIsWhiteIsZero) {
    const Bytes file = WritePage(Page(1, 2480, 30, 310), Codings(3, 1), 1 << 20);
    const Ifd ifd = ReadIfd(file, 8);
    // Tag 259 is the compression, 262 the photometric meaning (0 is white) and 278 the rows per
    // strip, so 30 rows take a strip of 26 and one of 4. Tag 258, bits per sample, is left out
    // because its default is 1.
    EXPECT_EQ(ifd.entries.at(259).field, 4u);
    EXPECT_EQ(ifd.entries.at(262).field, 0u);
    EXPECT_EQ(ifd.entries.at(278).field, 26u);
    EXPECT_EQ(ifd.entries.count(258), 0u);
}

TEST(CImgToTIFF2Test, RefusalsAndTheirCodes) {
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToTIFF2 writer;
    const uint8_t byte = 0;
    EXPECT_THROW(writer.BeginPage(Keep(Page(2, 4, 4, 4))), unsigned long) << "page before Open";
    writer.Attach(Keep(Codings(1, 1)), &file);
    try {
        writer.BeginPage(Keep(Page(4, 4, 4, 4)));
        ADD_FAILURE() << "colour kind 4 accepted";
    } catch (TiffWriterError error) {
        EXPECT_EQ(error, 20000);
    }
    try {
        // Four RGB pixels need 12 bytes, so 11 is one short.
        writer.BeginPage(Keep(Page(3, 4, 4, 11)));
        ADD_FAILURE() << "short rows accepted";
    } catch (unsigned long code) {
        EXPECT_EQ(code, kComErrPixelType);
    }
    // Neither refused BeginPage may leave a page open, so rows are still rejected here.
    EXPECT_THROW(writer.Write(1, &byte), unsigned long) << "rows without a page";
    writer.Close();
    EXPECT_THROW(writer.Write(1, &byte), unsigned long) << "rows after Close";
    EXPECT_THROW(writer.EndPage(), unsigned long) << "end after Close";
}

} // namespace
