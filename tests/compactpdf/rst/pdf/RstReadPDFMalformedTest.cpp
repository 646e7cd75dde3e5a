// Damaged PDF files through the page reader and the page header: each ends with no reader (after a
// failure status, or silently where the probe finds no PDF it can read), never a crash, hang or leak.

#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/RstReadPDF.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"
#include "compactpdf/rst/pdf/RstReadPDFThumbnailCode.h"

#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"
#include "tests/compactpdf/rst/pdf/parser/PdfParserTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace read_pdf_malformed_test {

using pdfparsetest::PdfBuilder;
using pdfparsetest::zlib_of;
using pdftest::temp_path;
using pdftest::write_file;

// The entries promise 4 x 2 samples of 8 bits in one channel, 8 bytes in all, which is exactly
// what kPixels holds. Rows that append a filter or a /Length rely on the string ending inside the
// open dictionary, without a closing bracket.
const std::string kImage = "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
                           "/BitsPerComponent 8";
// All eight samples differ, so a swapped row, a shifted column or a repeated byte shows up when
// rows are compared.
const std::string kPixels = std::string("\x10\x20\x30\x40\x50\x60\x70\x80", 8);

/// A one-page document painting a 4 x 2 gray image; the parts a row damages are parameters.
std::string document(const std::string& pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     const std::string& imageEntries = kImage, const std::string& pixels = kPixels,
                     const std::string& resources = "<< /XObject << /Im1 5 0 R >> >>",
                     const std::string& content = "q 72 0 0 36 0 0 cm /Im1 Do Q",
                     const std::string& catalogEntries = "", const std::string& pageEntries = "") {
    // The object numbers are fixed, and the argument strings refer to them: 1 catalog, 2 page
    // tree, 3 page, 4 content, 5 image, 6 optional content group. Renumbering one means changing
    // the defaults above and the strings in the damaged cases as well.
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
    b.add(2, pages);
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 36] " + pageEntries + " /Resources " +
                 resources + " /Contents 4 0 R >>");
    b.add_stream(4, "", content);
    // Entries and data come in separately and nothing here makes them agree; that is how a caller
    // declares more pixels than it supplies, or names a filter the bytes do not follow.
    b.add_stream(5, imageEntries, pixels);
    // Written into every document but referenced only when a caller's strings name 6 0 R, so it
    // changes nothing for the default page.
    b.add(6, "<< /Type /OCG /Name (g) >>");
    return b.finish();
}

// The baseline for the damaged cases: the default document does give a reader and the right rows,
// so a refusal there comes from the damage and not from the way the document is built.
TEST(RstReadPDFMalformedTest, ValidDocumentReadsItsImage) {
    const std::string path = temp_path("valid.pdf");
    write_file(path, document());
    FileInputStorage storage(path);
    RstRead* reader = RstReadPDF::create(&storage, 1);
    ASSERT_NE(reader, nullptr);
    const std::vector<std::vector<uint8_t>> lines = rsttest::read_all(reader);
    // Reading the lines does not release the reader. It is released here, while the storage it was
    // created on is still in scope.
    reader->release();
    // The count must hold before the rows are indexed, hence an assertion that ends the test.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(lines[1], (std::vector<uint8_t>{0x50, 0x60, 0x70, 0x80}));
}

using Rows = std::vector<std::vector<uint8_t>>;

// The page is what a reader shows: its CropBox (within the MediaBox). The 4 x 2 image fills the 72 x 36
// MediaBox, 18 points a pixel (4 dpi); a smaller CropBox cuts the raster to the pixels it shows, and the
// header says the same size with the raster at the box's top-left.
TEST(RstReadPDFMalformedTest, TheCropBoxCutsThePage) {
    // PDF's y axis points up, so a box from y 18 to 36 keeps the upper half, which is the first
    // raster row. At 18 points a pixel, x from 18 to 54 starts at column 1 and spans (54 - 18) /
    // 18 = 2 columns. The box reaching x 108 is first limited to 72, leaving 36 to 72: columns 2
    // and 3.
    const struct {
        const char* why;
        std::string crop;
        Rows rows;
    } cases[] = {
        {"no CropBox: the whole image", "", {{0x10, 0x20, 0x30, 0x40}, {0x50, 0x60, 0x70, 0x80}}},
        {"the middle two columns", "/CropBox [18 0 54 36]", {{0x20, 0x30}, {0x60, 0x70}}},
        {"the top row", "/CropBox [0 18 72 36]", {{0x10, 0x20, 0x30, 0x40}}},
        {"a CropBox past the MediaBox's right edge", "/CropBox [36 0 108 36]", {{0x30, 0x40}, {0x70, 0x80}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        PdfBuilder b;
        b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        // An empty crop string leaves the key out altogether, so that row tests a page without a
        // CropBox.
        b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 36] " + c.crop +
                     " /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
        b.add_stream(4, "", "q 72 0 0 36 0 0 cm /Im1 Do Q");
        b.add_stream(5, kImage, kPixels);
        const std::string path = temp_path("cropped.pdf");
        write_file(path, b.finish());
        FileInputStorage storage(path);
        RstPrivateHeaderPtr<RstReadPDFHeader> header(RstReadPDF::private_header(&storage, 1));
        ASSERT_TRUE(header);
        // The expected size is taken from the expected rows, so each case needs at least one row.
        EXPECT_EQ(header->rst_header().width, static_cast<int32_t>(c.rows.front().size()));
        EXPECT_EQ(header->rst_header().height, static_cast<int32_t>(c.rows.size()));
        // In every case the image covers the box up to its edges, so the raster starts at the
        // box's corner even where the box itself starts at 18 or 36 points.
        EXPECT_EQ(header->content_left(), 0);
        EXPECT_EQ(header->content_top(), 0);
        EXPECT_EQ(header->page_width(), header->rst_header().width) << "the raster fills the box";
        EXPECT_EQ(header->page_height(), header->rst_header().height);
        // The reader is made from the same storage the header was just read from, so header and
        // raster are checked against the same bytes.
        RstRead* reader = RstReadPDF::create(&storage, 1);
        ASSERT_NE(reader, nullptr);
        const Rows lines = rsttest::read_all(reader);
        reader->release();
        EXPECT_EQ(lines, c.rows);
    }
}

/// The rows of page 1 of the file, read without a report; none when no reader is made.
Rows page_rows(const std::string& path) {
    FileInputStorage storage(path);
    // Set up before the reader is created, so that the check at the end covers creating it as well
    // as reading the lines.
    rsttest::ReportRecorder recorder;
    RstRead* reader = RstReadPDF::create(&storage, 1);
    // GoogleTest's ASSERT macros return without a value and cannot be used in a function that
    // returns rows; so the failure is recorded here and the null case returns by hand.
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) {
        return {};
    }
    const Rows lines = rsttest::read_all(reader);
    reader->release();
    EXPECT_TRUE(recorder.all().empty());
    return lines;
}

// Filtered image data is decoded while the page is read: the page gives the decoded rows.
TEST(RstReadPDFMalformedTest, FilteredImagesReadTheirDecodedRows) {
    // PNG Up prediction of the two rows: a tag byte before each row, the second row as differences.
    std::string up = std::string("\x02\x10\x20\x30\x40\x02", 6);
    // Up prediction stores each byte minus the one above it. The first row has zeros above it and
    // stays as it is; in the second, 0x50 - 0x10, 0x60 - 0x20 and so on all give 0x40. The data is
    // then two rows of one tag and four bytes, 10 bytes in all.
    for (int i = 0; i < 4; ++i) {
        up += static_cast<char>(0x40);
    }
    struct Case {
        const char* reason;
        std::string entries;
        std::string data;
    };
    // Each case encodes the same eight samples, so one expected result serves them all. The last
    // decodes to 22 bytes, of which the image takes the first 8.
    const std::vector<Case> cases = {
        {"Flate", kImage + " /Filter /FlateDecode", zlib_of(kPixels)},
        {"Flate in a filter array", kImage + " /Filter [/FlateDecode]", zlib_of(kPixels)},
        {"Flate with PNG prediction",
         kImage + " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>", zlib_of(up)},
        {"ASCII hex", kImage + " /Filter /ASCIIHexDecode", "1020304050607080>"},
        {"more decoded data than the rows need", kImage + " /Filter /FlateDecode",
         zlib_of(kPixels + "trailing bytes")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string path = temp_path("filtered.pdf");
        // The page tree repeats the default only because C++ arguments are positional and the
        // later ones are being set.
        write_file(path, document("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", c.entries, c.data));
        EXPECT_EQ(page_rows(path), (Rows{{0x10, 0x20, 0x30, 0x40}, {0x50, 0x60, 0x70, 0x80}}));
    }
}

// A page of a filtered image beside an uncoded one: the page's data is gathered in memory, the uncoded
// image's rows copied from the file. A filtered thumbnail has no coded data to hand on and is refused.
TEST(RstReadPDFMalformedTest, FilteredAndUncodedImagesShareAPage) {
    PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 144 36] /Thumb 7 0 R /Resources << /XObject << "
             "/Im1 5 0 R /Im2 6 0 R >> >> /Contents 4 0 R >>");
    // The second image is moved right by 72 points, its own width, so the two meet without a gap
    // on the 144 point page. Both have 18 points a pixel, giving rows of 4 + 4 = 8 samples.
    b.add_stream(4, "", "q 72 0 0 36 0 0 cm /Im1 Do Q q 72 0 0 36 72 0 cm /Im2 Do Q");
    b.add_stream(5, kImage + " /Filter /FlateDecode", zlib_of(kPixels));
    b.add_stream(6, kImage, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    b.add_stream(7, "/Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                 zlib_of(kPixels));
    const std::string path = temp_path("mixed.pdf");
    write_file(path, b.finish());
    // This also shows that the thumbnail does not disturb the page: page_rows expects a reader and
    // no report, although the same file's thumbnail is refused below.
    EXPECT_EQ(page_rows(path),
              (Rows{{0x10, 0x20, 0x30, 0x40, 1, 2, 3, 4}, {0x50, 0x60, 0x70, 0x80, 5, 6, 7, 8}}));

    FileInputStorage storage(path);
    rsttest::ReportRecorder recorder;
    EXPECT_EQ(RstReadPDFThumbnailCode::create(&storage, 1), nullptr);
    // Calling back() on an empty list is undefined, so the test stops here if nothing was
    // reported.
    ASSERT_FALSE(recorder.all().empty());
    EXPECT_EQ(recorder.all().back().status, NOT_IMPLEMENTED);
    EXPECT_EQ(recorder.all().back().text, "RstReadPDFThumbnailCode::create()");
}

TEST(RstReadPDFMalformedTest, DamagedDocumentsEndWithoutAReader) {
    const std::string valid = document();
    std::string nested = "<< /XObject << /Im1 5 0 R >> /Deep ";
    // The brackets balance, so the resources are well formed and merely deep; the case is about a
    // parser running out of stack, not about bad syntax.
    for (int i = 0; i < 20000; ++i) {
        nested += "[";
    }
    for (int i = 0; i < 20000; ++i) {
        nested += "]";
    }
    nested += " >>";
    std::string brokenXref = valid;
    // The 10 is the length of "startxref\n": everything after the last such keyword is replaced,
    // so the objects and the table stay intact and only the offset leading to them is wrong.
    brokenXref.replace(brokenXref.rfind("startxref\n") + 10, std::string::npos, "17\n%%EOF\n");
    struct Case {
        const char* reason;
        std::string bytes;
        // Rows that leave this out must give neither a reader nor a header.
        bool mayRead = false; // damage the reader need not see: reading it is as good as refusing it
    };
    // These repeat the defaults of document(), needed by rows that change only a later argument.
    const std::string pagesNode = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string plainResources = "<< /XObject << /Im1 5 0 R >> >>";
    // /g names the group in object 6; content marked "/OC /g BDC" finds it through this entry.
    const std::string optionalResources = "<< /XObject << /Im1 5 0 R >> /Properties << /g 6 0 R >> >>";
    const std::string drawing = "q 72 0 0 36 0 0 cm /Im1 Do Q";
    // Each row damages one thing. The huge sizes matter for their products: 100000 x 100000 RGB
    // pixels are 30,000,000,000 bytes, more than 32 bits hold, while the data decodes to only
    // 100000. In the /OFF row the reference resolves, but to the group's dictionary instead of an
    // array.
    const std::vector<Case> cases = {
        {"cut in half", valid.substr(0, valid.size() / 2)},
        {"cut before the trailer", valid.substr(0, valid.rfind("trailer"))},
        {"empty file", ""},
        {"startxref into the middle of an object", brokenXref},
        {"page tree whose kids are its own node", document("<< /Type /Pages /Kids [2 0 R] /Count 1 >>")},
        {"stream /Length referring to its own object", document(kImage + " /Length 5 0 R")},
        {"stream /Length far past the end of the file", document(kImage + " /Length 999999999")},
        {"negative /Length", document(kImage + " /Length -8")},
        {"image data one byte short", document(kImage, kPixels.substr(0, 7))},
        {"image of a huge declared size", document("/Type /XObject /Subtype /Image /Width 2000000000 /Height "
                                                   "2000000000 /ColorSpace /DeviceGray /BitsPerComponent 8")},
        {"Flate data damaged",
         document(kImage + " /Filter /FlateDecode", "\x78\x9c\xff\xff\xff\xff garbage")},
        {"Flate data cut short", document(kImage + " /Filter /FlateDecode", zlib_of(kPixels).substr(0, 6))},
        {"Flate data of one row too few",
         document(kImage + " /Filter /FlateDecode", zlib_of(kPixels.substr(0, 4)))},
        {"Flate image of a huge declared size",
         document("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceRGB "
                  "/BitsPerComponent 8 /Filter /FlateDecode",
                  zlib_of(std::string(100000, '\0')))},
        {"resources nested 20000 deep",
         document("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kImage, kPixels, nested), true},
        {"a UserUnit that is no number",
         document(pagesNode, kImage, kPixels, plainResources, drawing, "", "/UserUnit /A")},
        {"a UserUnit of 0", document(pagesNode, kImage, kPixels, plainResources, drawing, "", "/UserUnit 0")},
        {"a UserUnit of 1e30",
         document(pagesNode, kImage, kPixels, plainResources, drawing, "", "/UserUnit 1e30")},
        {"/OCProperties that is no dictionary",
         document(pagesNode, kImage, kPixels, optionalResources, "/OC /g BDC " + drawing + " EMC",
                  "/OCProperties 7")},
        {"an /OFF that is no array",
         document(pagesNode, kImage, kPixels, optionalResources, "/OC /g BDC " + drawing + " EMC",
                  "/OCProperties << /D << /OFF 6 0 R >> >>")},
        {"an /OC property that is no dictionary",
         document(pagesNode, kImage, kPixels, "<< /XObject << /Im1 5 0 R >> /Properties << /g 3 >> >>",
                  "/OC /g BDC " + drawing + " EMC", "/OCProperties << /D << >> >>")},
        {"an EMC more than its BDCs", document(pagesNode, kImage, kPixels, plainResources, drawing + " EMC")},
        {"a BDC without its operands",
         document(pagesNode, kImage, kPixels, plainResources, "BDC " + drawing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string path = temp_path("damaged.pdf");
        write_file(path, c.bytes);
        FileInputStorage storage(path);
        rsttest::ReportRecorder recorder;
        RstRead* reader = RstReadPDF::create(&storage, 1);
        if (!c.mayRead) {
            EXPECT_EQ(reader, nullptr);
        }
        if (reader != nullptr) {
            // A reader that is allowed must still deliver both rows of the image.
            EXPECT_EQ(rsttest::read_all(reader).size(), 2u);
            reader->release();
        }
        // A report is not required, since a file may be turned down silently; but any that is made
        // must not carry a positive status.
        for (const auto& r : recorder.all()) {
            EXPECT_LE(r.status, 0) << r.text;
        }
        // The header is asked for separately, so refusing the reader alone is not enough: both
        // ways into the file must turn the damage down. For a row that may be read, either outcome
        // passes.
        RstPrivateHeaderPtr<RstReadPDFHeader> header(RstReadPDF::private_header(&storage, 1));
        EXPECT_TRUE(!header || c.mayRead);
    }
}

} // namespace read_pdf_malformed_test
