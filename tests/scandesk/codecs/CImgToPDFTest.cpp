/*
 * Drives the PDF writer and the ASCII85 encoder against memory files and compares the bytes they
 * leave there. Most writer tests go through WritePdf, which makes the full run of calls: Attach,
 * then BeginPage, Write and EndPage for each page, then Close. Expected text is searched for in
 * the finished file, and ExpectConsistentXref then follows the byte offsets, so a change that
 * shifts any object without updating the table fails. The remaining tests call the writer or
 * encoder directly to split rows, break the call order or leave a page open.
 */
#include "scandesk/codecs/CImgToPDF.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/codecs/CASCII85Encoder.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace {

using namespace codec_test;

std::string AsText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Writes the pages with all-white rows (rows of the page's bytes per row); answers the file.
std::string WritePdf(std::vector<CImgParam> pages, CPdfOption codings) {
    // The file is declared before the writer, so it outlives it; the codings are a parameter and
    // last until Close has run.
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToPDF writer;
    writer.Attach(&codings, &file);
    for (CImgParam& page : pages) {
        writer.BeginPage(&page);
        // One write of all rows: the memory file grows by exactly each write.
        std::vector<uint8_t> rows(static_cast<size_t>(page.m_bytesPerRow) * page.m_height, 0xFF);
        writer.Write(static_cast<uint32_t>(rows.size()), rows.data());
        writer.EndPage();
    }
    writer.Close();
    return AsText(Contents(file));
}

// Kinds used here are 1 for bilevel, 2 for grey and 3 for RGB. The row length is set last because
// PackedRowLength works from the fields filled in above; 2480 bilevel pixels give 310 bytes.
CImgParam Page(int kind, int width, int height, double resolution) {
    CImgParam page;
    page.m_colourKind = kind;
    page.m_width = width;
    page.m_height = height;
    page.m_resolution = resolution;
    page.m_bytesPerRow = static_cast<int>(page.PackedRowLength());
    return page;
}

// For bilevel, 1 stores raw rows, 2 gives G3 and 3 gives G4; for grey and RGB, 1 stores raw rows.
CPdfOption Codings(int bilevel, int grey, bool ascii85) {
    CPdfOption codings;
    codings.m_bilevelCompression = bilevel;
    codings.m_greyCompression = grey;
    codings.m_ascii85 = ascii85;
    return codings;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every cross-reference line points at the "N 0 obj" line of its object.
void ExpectConsistentXref(const std::string& pdf, int size) {
    ASSERT_NE(pdf.rfind("\nxref\n"), std::string::npos);
    // The leading newline keeps the search from matching the tail of "startxref"; adding 1 steps
    // over it to the keyword itself, which is the offset startxref must give.
    const size_t xref = pdf.rfind("\nxref\n") + 1;
    const size_t startxref = pdf.find("startxref\n", xref);
    ASSERT_NE(startxref, std::string::npos);
    EXPECT_EQ(std::stoul(pdf.substr(startxref + 10)), xref);
    // The length adds up "xref\n" (5), "0 " (2), the digits of the size, a newline and one 20-byte
    // entry.
    EXPECT_EQ(pdf.substr(xref, 5 + 2 + std::to_string(size).size() + 1 + 20),
              "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n");
    // Starts at the entry for object 1, just past the free entry. Entries are exactly 20 bytes, 10
    // offset digits and 10 fixed characters, so the loop can step by 20 without parsing.
    size_t line = xref + 5 + 2 + std::to_string(size).size() + 1 + 20;
    for (int n = 1; n < size; ++n, line += 20) {
        const size_t offset = std::stoul(pdf.substr(line, 10));
        EXPECT_EQ(pdf.substr(line + 10, 10), " 00000 n \n");
        // The 7 extra characters are " 0 obj\n". Comparing from the exact offset catches an entry
        // that is off by even one byte.
        EXPECT_EQ(pdf.compare(offset, std::to_string(n).size() + 7, std::to_string(n) + " 0 obj\n"), 0)
            << "object " << n << " at " << offset;
    }
    EXPECT_TRUE(Contains(pdf, "trailer\n<<\n/Size " + std::to_string(size) + "\n/Root 1 0 R\n>>\n"));
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
}

TEST(CImgToPDFTest, EmptyAndOnePageDocuments) {
    // With no pages the file still needs a catalog and a page tree, objects 1 and 2, hence size 3
    // with the free entry.
    const std::string empty = WritePdf({}, Codings(1, 1, false));
    EXPECT_EQ(empty.substr(0, 10), "%PDF-1.2\n\n");
    EXPECT_TRUE(Contains(empty, "%catalog\n1 0 obj\n<<\n/Type /Catalog\n/Pages 2 0 R\n>>\nendobj\n"));
    EXPECT_TRUE(Contains(
        empty, "%pages\n2 0 obj\n<<\n/Kids []\n/Count 0\n/Type /Pages\n/MediaBox [ 0 0  595 842 ]\n"));
    ExpectConsistentXref(empty, 3);

    // Pixels become points by 72 / resolution: 2480 * 72 / 300 = 595.20 and 3508 * 72 / 300 =
    // 841.92. The image fills the page, so its offsets are 0.00.
    const std::string one = WritePdf({Page(1, 2480, 3508, 300)}, Codings(1, 1, false));
    EXPECT_TRUE(Contains(one, "/Kids [3 0 R ]\n/Count 1\n"));
    EXPECT_TRUE(Contains(one, "stream\nq\n595.20 0 0 841.92 0.00 0.00 cm\n/Im0 Do\nQ\nendstream\n"));
    // The 42 bytes are the drawing operators from "q" to "Q": 2 + 31 + 8 + 1. The newline before
    // endstream is not counted.
    EXPECT_TRUE(Contains(one, "%Length of Image\n6 0 obj\n42\nendobj\n"));
    EXPECT_TRUE(Contains(one, "%page\n3 0 obj\n<<\n/Type /Page\n/MediaBox [ 0.00 0.00 595.20 841.92 ]\n"
                              "/Parent 2 0 R\n/Resources 4 0 R\n/Contents 5 0 R\n>>\n"));
    EXPECT_TRUE(
        Contains(one, "4 0 obj\n<<\n/ProcSet [/PDF /ImageB /ImageC]\n/XObject << /Im0 7 0 R >>\n>>\n"));
    // Raw 1-bit rows: 310 bytes x 3508 rows in the image stream.
    EXPECT_TRUE(Contains(one, "%Image Length\n8 0 obj\n" + std::to_string(310 * 3508) + "\nendobj\n"));
    ExpectConsistentXref(one, 9);

    // Each page takes six objects, numbered on from 3: page, resources, contents, contents length,
    // image, image length. Three pages therefore start at 3, 9 and 15, and the size is 3 + 3 * 6 =
    // 21.
    const std::string three =
        WritePdf({Page(2, 80, 80, 72), Page(3, 80, 80, 72), Page(1, 80, 80, 72)}, Codings(1, 1, false));
    EXPECT_TRUE(Contains(three, "/Kids [3 0 R 9 0 R 15 0 R ]\n/Count 3\n"));
    ExpectConsistentXref(three, 21);
}

TEST(CImgToPDFTest, SmallImageIsCentredOnTheMinimumPage) {
    // 100 x 50 pixels at 300 dpi are 24 x 12 points, less than the 72-point minimum in both
    // directions. The margins are (72 - 24) / 2 = 24 and (72 - 12) / 2 = 30.
    const std::string pdf = WritePdf({Page(2, 100, 50, 300)}, Codings(1, 1, false));
    EXPECT_TRUE(Contains(pdf, "q\n24.00 0 0 12.00 24.00 30.00 cm\n/Im0 Do\nQ"));
    EXPECT_TRUE(Contains(pdf, "/MediaBox [ 0.00 0.00 72.00 72.00 ]\n"));
}

TEST(CImgToPDFTest, FilterAndDecodeParmsLines) {
    struct Case {
        const char* reason;
        CImgParam page;
        CPdfOption codings;
        std::string expected;
        std::vector<std::string> absent;
    };
    // Filters are listed in the order a reader undoes them, so ASCII85 comes before the fax
    // coding, and a null holds its place in the parameter array. The expected strings run across
    // neighbouring lines to pin their order too.
    const Case cases[] = {
        {"G4 with ASCII85: filter array and bracketed parameters",
         Page(1, 2480, 8, 300),
         Codings(3, 1, true),
         "/BitsPerComponent 1\n/Filter [ /ASCII85Decode /CCITTFaxDecode ]\n"
         "/DecodeParms [ null << /K -1 /Columns 2480 >> ]\n/ColorSpace /DeviceGray\n/Length 8 0 "
         "R\n>>\nstream\n",
         {}},
        {"G3 without ASCII85: one name with a trailing space",
         Page(1, 100, 8, 300),
         Codings(2, 1, false),
         "/Filter /CCITTFaxDecode \n/DecodeParms << /K 0 /Columns 100 >>\n/ColorSpace /DeviceGray\n",
         {}},
        {"raw grey: no filter line",
         Page(2, 10, 8, 300),
         Codings(1, 1, false),
         "/BitsPerComponent 8\n/ColorSpace /DeviceGray\n",
         {"/Filter", "/DecodeParms"}},
        {"raw RGB with ASCII85: one filter",
         Page(3, 10, 8, 300),
         Codings(3, 1, true),
         "/Filter /ASCII85Decode \n/ColorSpace /DeviceRGB\n",
         {"/DecodeParms"}},
        {"bilevel ignores the grey JPEG setting",
         Page(1, 10, 8, 300),
         Codings(1, 2, false),
         "/BitsPerComponent 1\n/ColorSpace /DeviceGray\n",
         {"/Filter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string pdf = WritePdf({c.page}, c.codings);
        EXPECT_TRUE(Contains(pdf, c.expected)) << pdf.substr(0, 1200);
        // The absent names are looked for in the whole file, not just in the image dictionary.
        for (const std::string& part : c.absent)
            EXPECT_FALSE(Contains(pdf, part)) << part;
        ExpectConsistentXref(pdf, 9);
    }
}

TEST(CImgToPDFTest, RowsWithSurplusBytesGiveTheSameFile) {
    CImgParam padded = Page(3, 5, 7, 150);
    padded.m_bytesPerRow = 16; // 15 bytes of pixels rounded up to 4
    const CImgParam tight = Page(3, 5, 7, 150);
    // Takes the page by value and feeds its rows in pieces of the given size. Pixel bytes count up
    // from 0 to 104 and never equal the 0xEE filler, so a filler byte in the output can only be a
    // surplus byte that leaked through.
    auto write = [](CImgParam page, size_t chunk) {
        CMemoryFile file;
        file.OpenAlways(3);
        CImgToPDF writer;
        writer.Attach(Keep(Codings(1, 1, false)), &file);
        writer.BeginPage(&page);
        Bytes rows;
        for (int y = 0; y < page.m_height; ++y) {
            for (int i = 0; i < page.m_bytesPerRow; ++i)
                rows.push_back(i < 15 ? static_cast<uint8_t>(y * 15 + i) : 0xEE);
        }
        for (size_t at = 0; at < rows.size(); at += chunk) {
            // The last piece may be shorter: 7 padded rows are 112 bytes, so pieces of 3 end with
            // a single byte.
            writer.Write(static_cast<uint32_t>(std::min(chunk, rows.size() - at)), &rows[at]);
        }
        writer.EndPage();
        writer.Close();
        return Contents(file);
    };
    const Bytes expected = write(tight, 1000);
    EXPECT_EQ(write(padded, 1000), expected);
    // 16-byte rows are not a multiple of 3, so pieces straddle row ends and the writer must carry
    // its position within the row from one call to the next.
    EXPECT_EQ(write(padded, 3), expected) << "writes that split rows";
    EXPECT_EQ(AsText(expected).find('\xEE'), std::string::npos);
}

TEST(CImgToPDFTest, RefusedCallsWriteNothing) {
    struct Case {
        const char* reason;
        CImgParam page;
        CPdfOption codings;
        unsigned long code;
    };
    CImgParam shortRows = Page(2, 10, 2, 72);
    // Ten grey pixels need 10 bytes, so 9 is the closest length that must be refused.
    shortRows.m_bytesPerRow = 9;
    Case cases[] = {
        {"colour kind 4 is not written", Page(4, 10, 2, 72), Codings(1, 1, false), kComErrPixelType},
        {"colour kind 0", Page(0, 10, 2, 72), Codings(1, 1, false), kComErrPixelType},
        {"zero width", Page(2, 0, 2, 72), Codings(1, 1, false), kComErrPixelType},
        {"rows shorter than the packed row", shortRows, Codings(1, 1, false), kComErrPixelType},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.reason);
        CMemoryFile file;
        file.OpenAlways(3);
        CImgToPDF writer;
        writer.Attach(&c.codings, &file);
        // Measured after Attach, so that whatever opening the document writes is not blamed on the
        // refused page.
        const size_t before = Contents(file).size();
        try {
            writer.BeginPage(&c.page);
            ADD_FAILURE() << "accepted";
        } catch (unsigned long code) {
            EXPECT_EQ(code, c.code);
        }
        EXPECT_EQ(Contents(file).size(), before);
    }
    // The same writer goes through its states here: not attached, attached without a page, and
    // closed. The order matters, since each refusal depends on the state left by the calls before
    // it.
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToPDF writer;
    const uint8_t byte = 0;
    EXPECT_THROW(writer.BeginPage(Keep(Page(2, 1, 1, 72))), unsigned long) << "page before Open";
    writer.Attach(Keep(Codings(1, 1, false)), &file);
    EXPECT_THROW(writer.Write(1, &byte), unsigned long) << "rows without a page";
    EXPECT_THROW(writer.EndPage(), unsigned long) << "end without a page";
    writer.Close();
    EXPECT_THROW(writer.BeginPage(Keep(Page(2, 1, 1, 72))), unsigned long) << "page after Close";
    EXPECT_THROW(writer.Close(), unsigned long) << "second Close";
}

TEST(CImgToPDFTest, PageLeftOpenAtCloseIsEndedSoEveryObjectExists) {
    CMemoryFile file;
    file.OpenAlways(3);
    CImgToPDF writer;
    writer.Attach(Keep(Codings(3, 1, false)), &file);
    writer.BeginPage(Keep(Page(1, 16, 4, 72)));
    // One 2-byte row of the four announced, and no EndPage. Close must finish the page itself, or
    // the image length object 8 would be missing and its table entry would point nowhere.
    const uint8_t row[2] = {0xFF, 0x00};
    writer.Write(2, row);
    writer.Close();
    const std::string pdf = AsText(Contents(file));
    EXPECT_TRUE(Contains(pdf, "%Image Length\n8 0 obj\n"));
    ExpectConsistentXref(pdf, 9);
}

// Finish must follow the last Write: it flushes a group of fewer than four bytes and adds the "~>"
// mark.
std::string Ascii85(const Bytes& data) {
    CMemoryFile file;
    file.OpenAlways(3);
    CASCII85Encoder encoder(&file);
    encoder.Write(data.data(), static_cast<uint32_t>(data.size()));
    encoder.Finish();
    return AsText(Contents(file));
}

TEST(Ascii85Test, GroupsPartialGroupsAndLines) {
    struct Case {
        const char* reason;
        Bytes data;
        std::string expected;
    };
    // A partial group of n bytes gives n + 1 characters: one zero byte gives "!!" and "sur" gives
    // the four in "F*2L". The "z" shortcut stands for a full group only.
    const Case cases[] = {
        {"four zero bytes are z", {0, 0, 0, 0}, "z~>"},
        {"one zero byte is two characters, never z", {0}, "!!~>"},
        {"a known group", {'M', 'a', 'n', ' '}, "9jqo^~>"},
        {"group then partial group of 3", {'M', 'a', 'n', ' ', 's', 'u', 'r'}, "9jqo^F*2L~>"},
        {"empty data is only the end mark", {}, "~>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(Ascii85(c.data), c.expected);
    }
    // Full lines hold 15 groups: the break follows the group that passes 71 characters.
    const std::string lines = Ascii85(Bytes(4 * 31, 0x41));
    EXPECT_EQ(lines.find('\n'), 75u);
    EXPECT_EQ(lines.find('\n', 76), 151u);
    EXPECT_EQ(lines.substr(152), "5s[e&~>");
}

} // namespace
