// The PDF parser on documents written by the library's own writers (one-image pages of every coding, raw
// CMYK, MRC canvases with several images, thumbnails, linearised output, UTF-16 titles) and by other
// programs on this machine (img2pdf, Ghostscript pdfwrite, qpdf with object streams, linearised, and an
// incremental update): each page's records name the images the page paints, with their coded bytes.

#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstPDFDocumentInfo.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "tests/compactpdf/rst/pdf/parser/PdfParserTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pdftest;
using namespace pdfparsetest;
using pipelinetest::ReportLog;
using Canvas = RstMRCCanvas;

// The bytes depend on the index alone, so a test can call this again with the same size to get the
// expected data. Adding i / 13 keeps the sequence from simply repeating every 256 bytes; for
// example index 1 gives 29 and index 13 gives (377 + 1) & 0xFF = 122.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> pixels(n);
    for (size_t i = 0; i < n; ++i) {
        pixels[i] = static_cast<uint8_t>((i * 29 + i / 13) & 0xFF);
    }
    return pixels;
}

// The record holds an offset from the start of the file, so `file` must be the very bytes that
// were parsed, not another form of the same document. An offset past the end makes substr throw,
// while a length running past the end is cut short.
std::string bytes_at(const std::string& file, const Record& r) {
    return file.substr(r.word(PDF_IMT_DATA_OFFSET), r.word(PDF_IMT_DATA_LENGTH));
}

// A document of one-image pages, each written by the one-image page writer at 72 dpi.
struct ImagePage {
    RstHeader header;
    // Rows are packed to whole bytes: a 16 pixel row takes 2 bytes at 1 bit, 16 at 8 bit grey and
    // 64 in CMYK.
    std::vector<uint8_t> pixels;
    // The cases below pass 0 for raw data, 1 for MH, 3 for MMR and 4 for JPEG.
    int compression;
    bool thumbnail;
};

// The pages share one manager and are written one after another, each writer being run to its end
// and released before the next is created. The text is taken from the storage after the manager is
// destroyed, so it includes whatever that step still writes.
std::string image_document(const std::vector<ImagePage>& pages, bool linear,
                           const RstPDFDocumentInfo* info = nullptr) {
    MemoryOutputStorage storage(1 << 20);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, info, linear);
    EXPECT_NE(manager, nullptr);
    for (const ImagePage& page : pages) {
        // At 72 dpi one pixel is one point, so a 16 x 12 image makes a 16 x 12 point page, which
        // the tests' expected sizes rely on.
        const RstWritePDFOption option(page.compression, 72, page.thumbnail, 90, 0, 0);
        RstWritePDF* writer = RstWritePDF::create(raw_reader(page.header, page.pixels), manager, &option);
        EXPECT_NE(writer, nullptr);
        // A fatal ASSERT cannot be used in a function that returns a value. Leaving the loop still
        // destroys the manager and returns what was written, with the failure already recorded.
        if (writer == nullptr) {
            break;
        }
        // Each call does part of the work and returns true while more is left, so the loop needs
        // no body.
        while (writer->write()) {
        }
        writer->release();
    }
    manager->destroy();
    return text_of(storage);
}

// A 120 x 80 MRC page: two raw images, a red colour through a mask and a grey image through a mask.
std::string mrc_document(bool linear) {
    MemoryOutputStorage storage(1 << 20);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, linear);
    // Canvas boxes are given as left, right, top, bottom with both ends included: {70, 109, 50,
    // 69} holds an image of 40 x 20 pixels. The white background colour gives no record of its own
    // in the test below.
    Canvas* canvas = Canvas::create(120, 80, Canvas::ConstantColor({255, 255, 255}, RstColorType::rgb(), 8));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(
        raw_reader(make_header(60, 40, 8, 3, RstColorType::rgb()), pattern(60 * 40 * 3)), {0, 59, 0, 39}));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(
        raw_reader(make_header(40, 20, 8, 1, RstColorType::gray()), pattern(40 * 20)), {70, 109, 50, 69}));
    canvas->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({200, 0, 0}, RstColorType::rgb(), 8),
        raw_reader(make_header(40, 40, 1, 1, RstColorType::gray_reverse()), mask_bits(40, 40, 0, 19, 0, 39)),
        {70, 109, 0, 39}));
    // The masked image is added to ordinary output alone. It gives two records, its mask and its
    // image, so the four objects of the ordinary page give five records.
    if (!linear) {
        canvas->objects.push_back(Canvas::MaskedImage::create(
            raw_reader(make_header(30, 20, 8, 1, RstColorType::gray()), std::vector<uint8_t>(30 * 20, 60)),
            raw_reader(make_header(30, 20, 1, 1, RstColorType::gray_reverse()),
                       mask_bits(30, 20, 0, 14, 0, 19)),
            {10, 39, 50, 69}));
    }
    const RstWritePDFMRCOption option(72, false, 0);
    RstWritePDFMRC* writer = RstWritePDFMRC::create(canvas, manager, nullptr, &option);
    EXPECT_NE(writer, nullptr);
    if (writer != nullptr) {
        while (writer->write()) {
        }
        writer->release();
    }
    manager->destroy();
    return text_of(storage);
}

// The parser helper reads from a path. Callers that check image data keep the bytes as well, since
// the records' offsets point into them.
std::string saved(const std::string& bytes, const std::string& name) {
    const std::string path = temp_path(name);
    write_file(path, bytes);
    return path;
}

TEST(PdfParserOracleTest, OneImagePagesOfEveryCodingReadBack) {
    ReportLog log;
    const std::vector<uint8_t> grey = pattern(16 * 12);
    const std::vector<uint8_t> cmyk = pattern(16 * 12 * 4);
    const std::vector<uint8_t> bits = pattern(2 * 12);
    // The expected data is checked in one of three ways: `raw` must match in full, otherwise
    // `starts` must match the first bytes, and with both empty the data need only be non-empty.
    struct Case {
        const char* reason;
        ImagePage page;
        uint32_t kind;
        uint32_t coding;
        uint32_t colour;
        std::vector<uint8_t> raw; // the stored bytes of uncoded data, empty for coded data
        std::string starts;       // the first bytes of coded data
    };
    const std::vector<Case> cases = {
        {"raw grey", {make_header(16, 12, 8, 1, RstColorType::gray()), grey, 0, false}, 1, 1, 16, grey, ""},
        {"raw CMYK", {make_header(16, 12, 8, 4, RstColorType::cmyk()), cmyk, 0, false}, 1, 1, 48, cmyk, ""},
        {"RGB coded as JPEG (YCbCr data, as our writer makes it)",
         {make_header(16, 12, 8, 3, RstColorType::rgb()), pattern(16 * 12 * 3), 4, false},
         1,
         32,
         38,
         {},
         "\xFF\xD8"},
        {"bilevel coded MMR",
         {make_header(16, 12, 1, 1, RstColorType::gray()), bits, 3, false},
         7,
         17,
         16,
         {},
         ""},
        {"bilevel coded MH",
         {make_header(16, 12, 1, 1, RstColorType::gray_reverse()), bits, 1, false},
         7,
         16,
         16,
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string pdf = image_document({c.page}, false);
        const Parsed p = parse_file(saved(pdf, "own.pdf"));
        ASSERT_EQ(p.page, 0);
        EXPECT_EQ(p.version, 13);
        // Sizes are in 1/600 inch: 16 points x 600 / 72 = 133.33, held in the page head as the
        // whole number 133.
        EXPECT_EQ(p.head[2], 133u) << "16 points";
        ASSERT_EQ(p.records.size(), 1u);
        const Record& r = p.records[0];
        EXPECT_EQ(r.kind(), c.kind);
        EXPECT_EQ(r.word(PDF_IMT_CODING), c.coding);
        EXPECT_EQ(r.word(PDF_IMT_COLOUR), c.colour);
        EXPECT_EQ(r.word(PDF_IMT_WIDTH), 16u);
        EXPECT_EQ(r.word(PDF_IMT_HEIGHT), 12u);
        // The matrix keeps the fraction, so the width is 133.33. The height is 12 x 600 / 72 = 100
        // and negative, because the records count downwards from the top of the page while the
        // image's own axis runs up. Its origin, the bottom left corner, is therefore at 0, 100.
        EXPECT_NEAR(r.real(PDF_IMT_A), 133.33f, 0.01f);
        EXPECT_NEAR(r.real(PDF_IMT_A + 3), -100.0f, 0.01f);
        EXPECT_EQ(r.integer(PDF_IMT_E), 0);
        EXPECT_EQ(r.integer(PDF_IMT_E + 1), 100);
        const std::string data = bytes_at(pdf, r);
        if (!c.raw.empty()) {
            EXPECT_EQ(data, std::string(c.raw.begin(), c.raw.end()));
        } else if (!c.starts.empty()) {
            EXPECT_EQ(data.substr(0, c.starts.size()), c.starts);
        } else {
            EXPECT_GT(data.size(), 0u);
        }
    }
}

TEST(PdfParserOracleTest, MrcPagesListEveryObjectInPaintingOrder) {
    ReportLog log;
    const std::string pdf = mrc_document(false);
    const Parsed p = parse_file(saved(pdf, "mrc.pdf"));
    ASSERT_EQ(p.page, 0);
    std::vector<uint32_t> kinds;
    for (const Record& r : p.records) {
        kinds.push_back(r.kind());
        EXPECT_GT(r.word(PDF_IMT_DATA_LENGTH), 0u);
    }
    // The two plain images are of kind 1 each, the colour through a mask is one record of kind 3,
    // and the masked image is a mask of kind 2 followed by its image of kind 1.
    EXPECT_EQ(kinds, (std::vector<uint32_t>{1, 1, 3, 2, 1}));
    ASSERT_EQ(p.records.size(), 5u);
    // Places in 1/600 inch: the canvas is at 72 dpi, so one pixel is 8.333 units.
    const Record& second = p.records[1];
    // The image is 40 pixels wide, or 333.3 units. The two 70s below differ in meaning: the first
    // is the left edge, pixel 70, and the second is the bottom edge, one past the last row, 69.
    // Both come to 583.3, and the tolerance of 1 allows for their being stored as whole numbers.
    EXPECT_NEAR(second.real(PDF_IMT_A), 40 * 8.3333f, 0.1f);
    EXPECT_NEAR(second.integer(PDF_IMT_E), 70 * 8.3333f, 1.0f);
    EXPECT_NEAR(second.integer(PDF_IMT_E + 1), 70 * 8.3333f, 1.0f);
    // The colour is (200, 0, 0), so a fill word of 200 shows that red sits in the lowest byte.
    EXPECT_EQ(p.records[2].word(PDF_IMT_FILL), 200u);
    EXPECT_EQ(p.records[3].integer(PDF_IMT_E), p.records[4].integer(PDF_IMT_E)) << "a mask sits on its image";
}

TEST(PdfParserOracleTest, LinearisedDocumentsReadLikeTheOrdinaryOnes) {
    ReportLog log;
    const std::vector<ImagePage> pages = {
        {make_header(16, 12, 8, 1, RstColorType::gray()), pattern(16 * 12), 0, true},
        {make_header(16, 12, 8, 3, RstColorType::rgb()), pattern(16 * 12 * 3), 4, false},
        {make_header(24, 12, 1, 1, RstColorType::gray()), pattern(3 * 12), 3, false},
    };
    const std::string plain = image_document(pages, false);
    const std::string linear = image_document(pages, true);
    // Without this check the comparison below could pass on two ordinary documents.
    ASSERT_NE(linear.find("/Linearized"), std::string::npos);
    const std::string plain_path = saved(plain, "plain.pdf");
    const std::string linear_path = saved(linear, "linear.pdf");
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        const Parsed a = parse_file(plain_path, n);
        const Parsed b = parse_file(linear_path, n);
        ASSERT_EQ(a.page, 0);
        ASSERT_EQ(b.page, 0);
        EXPECT_EQ(b.page_count, 3);
        EXPECT_EQ(a.head, b.head);
        ASSERT_EQ(a.records.size(), b.records.size());
        for (size_t i = 0; i < a.records.size(); ++i) {
            EXPECT_EQ(a.records[i].kind(), b.records[i].kind());
            EXPECT_EQ(a.records[i].word(PDF_IMT_CODING), b.records[i].word(PDF_IMT_CODING));
            EXPECT_EQ(a.records[i].word(PDF_IMT_COLOUR), b.records[i].word(PDF_IMT_COLOUR));
            // The data lies at different places in the two files, so each record is looked up in
            // its own file and the bytes are compared, not the offsets.
            EXPECT_EQ(bytes_at(plain, a.records[i]), bytes_at(linear, b.records[i]));
        }
    }
    EXPECT_EQ(parse_file(plain_path, 1).records.front().kind(), 6u) << "the thumbnail comes first";
}

TEST(PdfParserOracleTest, OurUtf16TitlesReadBackUnchanged) {
    ReportLog log;
    RstPDFDocumentInfo info;
    // U+0108 has the low byte 0x08, U+0D0A the bytes CR LF, U+2829 the two parentheses, U+005C a backslash.
    info.title = "\u0108\u0D0A\u2829\\\u0808";
    const std::string pdf = image_document(
        {{make_header(8, 8, 8, 1, RstColorType::gray()), pattern(64), 0, false}}, false, &info);
    // The writer escapes every byte a reader could change: no raw backspace, CR or LF in the text.
    const size_t title = pdf.find("/Title (\xFE\xFF");
    ASSERT_NE(title, std::string::npos);
    // The cut ends before the closing parenthesis, so the line feed that the writer puts after the
    // string is not taken for part of the title.
    const std::string written = pdf.substr(title, pdf.find(") \n", title) - title);
    EXPECT_EQ(written.find_first_of("\b\r\n"), std::string::npos) << written;
    // The backspace byte must be there in its escaped form, which rules out a writer that passes
    // the check above by dropping it.
    EXPECT_NE(written.find("\\b"), std::string::npos) << written;
    const Parsed p = parse_file(saved(pdf, "title.pdf"), 0);
    ASSERT_EQ(p.document, 0);
    ASSERT_TRUE(p.has_title);
    // Two bytes of byte order mark and five characters of two bytes each make 12. The length must
    // be given, as the zero byte before the backslash would otherwise end the string there.
    EXPECT_EQ(p.title, std::string("\xFE\xFF\x01\x08\x0D\x0A\x28\x29\x00\x5C\x08\x08", 12));
}

// ---------------------------------------------------------------------------------------------------
// Documents of other programs

std::string ppm_of(int width, int height) {
    // A binary PPM is a short text header followed by three bytes for each pixel. At 64 x 48 the
    // first two channels stay below 256, while the third wraps: (63 + 47) * 3 = 330 is stored as
    // 74.
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            ppm.push_back(static_cast<char>(x * 4));
            ppm.push_back(static_cast<char>(y * 5));
            ppm.push_back(static_cast<char>((x + y) * 3));
        }
    }
    return ppm;
}

TEST(PdfParserOracleTest, DocumentsOfOtherProgramsGiveTheirImages) {
    const std::string ppm = saved(ppm_of(64, 48), "in.ppm");
    const std::string jpg = temp_path("in.jpg");
    const std::string png = temp_path("in.png");
    const std::string tif = temp_path("in.tif");
    ASSERT_EQ(run_tool("cjpeg -outfile " + jpg + " " + ppm).status, 0);
    // ImageMagick makes the PNG and TIFF inputs (its policy here forbids writing PDF itself).
    ASSERT_EQ(run_tool("convert " + ppm + " " + png).status, 0);
    ASSERT_EQ(run_tool("convert " + ppm + " -compress lzw " + tif).status, 0);
    struct Case {
        const char* reason;
        std::string command; // makes out.pdf
        // JPEG data is expected to be passed on as it is, coding 32; the PNG and TIFF inputs are
        // expected to be reported as decoded.
        uint32_t coding;
    };
    const std::string out = temp_path("out.pdf");
    const std::string mid = temp_path("mid.pdf");
    // The string ends in "-o ", so the output path must follow it directly. The commands are
    // joined by &&, so a failing step fails the whole case.
    const std::string gs = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o ";
    const std::vector<Case> cases = {
        {"img2pdf of a JPEG", "img2pdf " + jpg + " -o " + out, 32},
        {"img2pdf of a PNG", "img2pdf " + png + " -o " + out, kPdfImtCodingDecoded},
        {"img2pdf of a TIFF", "img2pdf " + tif + " -o " + out, kPdfImtCodingDecoded},
        {"Ghostscript pdfwrite of a scanned JPEG page",
         "img2pdf " + jpg + " -o " + mid + " && " + gs + out + " " + mid, 32},
        {"Ghostscript pdfwrite of a PNG page",
         "img2pdf " + png + " -o " + mid + " && " + gs + out + " " + mid, kPdfImtCodingDecoded},
        {"qpdf with object streams",
         "img2pdf " + png + " -o " + mid + " && " + gs + mid + ".gs " + mid +
             " && qpdf --object-streams=generate " + mid + ".gs " + out,
         kPdfImtCodingDecoded},
        {"qpdf linearised", "img2pdf " + jpg + " -o " + mid + " && qpdf --linearize " + mid + " " + out, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Every case writes to the same path. Removing the file first keeps the result of the case
        // before from being read as this one's; on the first case there may be nothing to remove,
        // and the result is ignored.
        std::remove(out.c_str());
        const ToolResult made = run_tool(c.command);
        ASSERT_EQ(made.status, 0) << made.output;
        const std::string pdf = read_file(out);
        const Parsed p = parse_file(out);
        ASSERT_EQ(p.page, 0);
        EXPECT_EQ(p.end, 0);
        ASSERT_EQ(p.records.size(), 1u);
        const Record& r = p.records[0];
        EXPECT_EQ(r.kind(), 1u);
        EXPECT_EQ(r.word(PDF_IMT_WIDTH), 64u);
        EXPECT_EQ(r.word(PDF_IMT_HEIGHT), 48u);
        EXPECT_EQ(r.word(PDF_IMT_CODING), c.coding);
        // RGB; JPEG data of it is coded as YCbCr by each of these programs.
        EXPECT_EQ(r.word(PDF_IMT_COLOUR), c.coding == 32 ? 38u : 32u);
        if (c.coding == 32) {
            EXPECT_EQ(bytes_at(pdf, r).substr(0, 2), "\xFF\xD8");
        }
        // The image fills the page: its placement spans the page box.
        EXPECT_NEAR(r.real(PDF_IMT_A), static_cast<float>(p.head[2]), 2.0f);
        EXPECT_NEAR(-r.real(PDF_IMT_A + 3), static_cast<float>(p.head[3]), 2.0f);
    }
}

TEST(PdfParserOracleTest, ManyPagesInObjectStreams) {
    // Every page dictionary of a long document sits in an object stream; the page tree is read in the
    // root region, so reading the pages may not keep each object stream's decoder behind.
    ReportLog log;
    const int pages = 800;
    std::vector<ImagePage> list(
        pages, ImagePage{make_header(8, 8, 8, 1, RstColorType::gray()), pattern(64), 0, false});
    const std::string plain = saved(image_document(list, false), "long.pdf");
    const std::string packed = temp_path("long-objstm.pdf");
    ASSERT_EQ(
        run_tool("qpdf --object-streams=generate --stream-data=preserve " + plain + " " + packed).status, 0);
    // The last page is asked for, so that the reader has to get through the whole page tree.
    const Parsed p = parse_file(packed, pages);
    ASSERT_EQ(p.document, 0);
    EXPECT_EQ(p.page_count, pages);
    ASSERT_EQ(p.page, 0);
    ASSERT_EQ(p.records.size(), 1u);
    const std::vector<uint8_t> pixels = pattern(64);
    // The expected bytes are the raw pixels, because qpdf was told to preserve stream data. The
    // offset belongs to the packed file, so that one is read here.
    EXPECT_EQ(bytes_at(read_file(packed), p.records[0]), std::string(pixels.begin(), pixels.end()));
}

TEST(PdfParserOracleTest, AnIncrementalUpdateOfAnotherProgramsFile) {
    // qpdf writes the file; the test appends an update that replaces the page's contents stream with one
    // that paints the image twice, and frees nothing else.
    const std::string ppm = saved(ppm_of(32, 32), "upd.ppm");
    const std::string jpg = temp_path("upd.jpg");
    const std::string base = temp_path("base.pdf");
    // With object streams disabled the dictionaries and the trailer are plain text, which the
    // searches for /Contents, /Im, /Root and /Size below depend on.
    ASSERT_EQ(run_tool("cjpeg -outfile " + jpg + " " + ppm + " && img2pdf " + jpg + " -o " + base +
                       ".i && qpdf " + "--object-streams=disable " + base + ".i " + base)
                  .status,
              0);
    std::string file = read_file(base);
    const Parsed before = parse_file(base);
    ASSERT_EQ(before.page, 0);
    ASSERT_EQ(before.records.size(), 1u);
    // Find the page's contents object number from the file: "/Contents N 0 R".
    const size_t at = file.find("/Contents ");
    ASSERT_NE(at, std::string::npos);
    // "/Contents " is 10 characters long, and atoi stops at the space after the object number.
    const int contents = std::atoi(file.c_str() + at + 10);
    // Which name the image has in the resources: the first "/Im" name.
    const size_t im = file.find("/Im");
    ASSERT_NE(im, std::string::npos);
    // The name keeps its leading slash, as the content stream needs it: "/Im0 5 0 R" gives "/Im0".
    // The search for the end starts one character later so as not to stop at that slash.
    const std::string name = file.substr(im, file.find_first_of(" /\n", im + 1) - im);
    const size_t startxref = file.rfind("startxref");
    const long prev = std::atol(file.c_str() + startxref + 10);
    // The new object begins where the old file ends, so its offset must be taken before anything
    // is appended.
    const size_t object = file.size();
    const std::string content = "q 10 0 0 10 0 0 cm " + name + " Do Q q 20 0 0 20 5 5 cm " + name + " Do Q";
    // Using the same object number with generation 0 makes this stream take the place of the old
    // contents. The length counts the content alone, without the line feed before endstream.
    file += std::to_string(contents) + " 0 obj\n<< /Length " + std::to_string(content.size()) +
            " >>\nstream\n" + content + "\nendstream\nendobj\n";
    const size_t xref = file.size();
    char entry[32];
    // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space,
    // "n", and a two-byte line end, here a space and a line feed.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
    // The last trailer is still the one qpdf wrote, as the new one has not been appended yet.
    const size_t root_at = file.find("/Root ", file.rfind("trailer"));
    const int root = std::atoi(file.c_str() + root_at + 6);
    const size_t size_at = file.find("/Size ", file.rfind("trailer"));
    const int size = std::atoi(file.c_str() + size_at + 6);
    // The new section lists one object, and /Prev leads to the old table for the others. /Size
    // stays as it was because no new object number is added.
    file += "xref\n" + std::to_string(contents) + " 1\n" + entry + "trailer\n<< /Size " +
            std::to_string(size) + " /Root " + std::to_string(root) + " 0 R /Prev " + std::to_string(prev) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const std::string updated = saved(file, "updated.pdf");
    // Having qpdf accept the update first means that a failure further down is not due to a badly
    // built file.
    ASSERT_EQ(run_tool("qpdf --check " + updated).status, 0);
    const Parsed after = parse_file(updated);
    ASSERT_EQ(after.page, 0);
    ASSERT_EQ(after.records.size(), 2u);
    // The second painting is scaled to 20 points, which is 166.67 units. Both records must give
    // the same coded bytes, since the page paints one image twice.
    EXPECT_NEAR(after.records[1].real(PDF_IMT_A), 20 * 8.3333f, 0.01f);
    EXPECT_EQ(bytes_at(file, after.records[0]), bytes_at(file, after.records[1]));
}

} // namespace
