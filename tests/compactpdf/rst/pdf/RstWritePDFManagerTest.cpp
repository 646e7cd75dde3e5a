#include "compactpdf/rst/pdf/RstWritePDFManager.h"

#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace pdftest;
using pipelinetest::raised_status;
using pipelinetest::ReportLog;

const std::string kHeader = "%PDF-1.3 \n%\xFF\xFE\xFD\xFC\n";

// Writes one raw page through the one-image writer, pulling it to the end.
void write_page(RstWritePDFManager* manager, RstRead* input, const RstWritePDFOption* option) {
    RstWritePDF* writer = RstWritePDF::create(input, manager, option);
    ASSERT_NE(writer, nullptr);
    while (writer->write()) {
    }
    writer->release();
}

std::vector<uint8_t> grey_pixels(int width, int height) {
    return std::vector<uint8_t>(static_cast<size_t>(width * height), 0x80);
}

TEST(RstWritePDFManagerTest, DocumentWithoutPagesIsTheHeaderOnlyAndFinishesOnce) {
    ReportLog log;
    MemoryOutputStorage storage(1024);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    ASSERT_NE(manager, nullptr);
    manager->finish();
    manager->destroy(); // finishes again: nothing more
    EXPECT_EQ(text_of(storage), kHeader);
}

TEST(RstWritePDFManagerTest, TwoOneImagePagesTakeConsecutiveNumbers) {
    ReportLog log;
    MemoryOutputStorage storage(4096);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    ASSERT_NE(manager, nullptr);
    const RstHeader h = make_header(16, 16, 8, 1, RstColorType::gray());
    write_page(manager, raw_reader(h, grey_pixels(16, 16)), nullptr);
    EXPECT_EQ(manager->last_number, 9) << "page 4, contents 5, length 6, resources 7, image 8, length 9";
    write_page(manager, raw_reader(h, grey_pixels(16, 16)), nullptr);
    manager->destroy();
    const std::string pdf = text_of(storage);
    EXPECT_EQ(pdf.rfind(kHeader, 0), 0u);
    for (const char* piece :
         {"4 0 obj\n<<\n/Type /Page /Parent 3 0 R\n/Resources 7 0 R\n/Contents 5 0 R\n",
          "/Kids [4 0 R 10 0 R ]\n/Count 2\n", "xref\n0 16\n", "/XObject <</Imb 14 0 R\n>>",
          "/Size 16 /Root 2 0 R /Info 1 0 R", "/FitWindow true\n",
          "/Width 16 /Height 16 /BitsPerComponent 8 /Length 9 0 R\n/ColorSpace /DeviceGray\n"}) {
        EXPECT_NE(pdf.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(pdf.find("/PageMode"), std::string::npos);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    // The image length object: 256 raw bytes.
    EXPECT_NE(pdf.find("9 0 obj\n256\nendobj\n"), std::string::npos);
}

TEST(RstWritePDFManagerTest, PageBoxAndPlacement) {
    struct Case {
        const char* reason;
        int pageWidth, pageHeight, xOffset, yOffset;
        const char* box;
        const char* placement;
    };
    const Case cases[] = {
        {"the image's own size", 0, 0, 0, 0, "/MediaBox [0 0 622.08 792.00]\n",
         "\nq 622.08 0 0 792.00 0.00 0.00 cm /Imb Do Q\nendstream"},
        {"an A4 box, the image at its top", 21000, 29700, 0, 0, "/MediaBox [0 0 595.08 841.68]\n",
         "\nq 622.08 0 0 792.00 0.00 49.68 cm /Imb Do Q\nendstream"},
        {"offsets from the left and top edges", 21000, 29700, 254, 508, "/MediaBox [0 0 595.08 841.68]\n",
         "\nq 622.08 0 0 792.00 7.20 35.28 cm /Imb Do Q\nendstream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        MemoryOutputStorage storage(4096);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        RstWritePDFOption option(3, 200, false, 75, 0, 0);
        option.page_width = c.pageWidth;
        option.page_height = c.pageHeight;
        option.x_offset = c.xOffset;
        option.y_offset = c.yOffset;
        const RstHeader h = make_header(1728, 2200, 1, 1, RstColorType::gray());
        write_page(manager, raw_reader(h, std::vector<uint8_t>(216 * 2200, 0xFF)), &option);
        manager->destroy();
        const std::string pdf = text_of(storage);
        EXPECT_NE(pdf.find(c.box), std::string::npos);
        EXPECT_NE(pdf.find(c.placement), std::string::npos);
        EXPECT_NE(pdf.find("/K -1 /Columns 1728>>"), std::string::npos);
    }
}

TEST(RstWritePDFManagerTest, DocumentInformation) {
    ReportLog log;
    MemoryOutputStorage storage(4096);
    RstPDFDocumentInfo info;
    info.fit_window = 0;
    info.title = "a(b\n";
    info.creator = "scan";
    info.subject = "c\rd\b";
    info.version = 140;
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
    write_page(manager, raw_reader(make_header(16, 16, 8, 1, RstColorType::gray()), grey_pixels(16, 16)),
               nullptr);
    manager->destroy();
    const std::string pdf = text_of(storage);
    EXPECT_EQ(pdf.rfind("%PDF-1.4 \n", 0), 0u);
    EXPECT_EQ(pdf.find("/FitWindow"), std::string::npos);
    EXPECT_NE(pdf.find(std::string("/Title (\xFE\xFF\0a\0\\(\0b\0\\n) \n", 20)), std::string::npos)
        << "UTF-16BE, parenthesis escaped, line feed as \\n";
    EXPECT_NE(pdf.find(std::string("/Subject (\xFE\xFF\0c\0\\r\0d\0\\b) \n", 25)), std::string::npos)
        << "a raw CR byte as \\r (a reader would take it for a line end), backspace as \\b";
    const std::string creator = "RST3.6.3.0 - scan";
    std::string utf16;
    for (char ch : creator) {
        utf16 += '\0';
        utf16 += ch;
    }
    EXPECT_NE(pdf.find("/Creator (\xFE\xFF" + utf16 + ") \n"), std::string::npos);
    EXPECT_EQ(pdf.find("/Author"), std::string::npos) << "empty strings write no entry";
    EXPECT_NE(pdf.find("/CreationDate (D:"), std::string::npos);
}

TEST(RstWritePDFManagerTest, CreationRefusals) {
    ReportLog log;
    EXPECT_EQ(raised_status([] { RstWritePDFManager::create(nullptr, nullptr, false); }), -2);
    EXPECT_TRUE(log.has(-2, "RstWritePDFManager::create"));
}

TEST(RstWritePDFManagerTest, RotationIsKeptBelow360) {
    RstWritePDFPageOption option;
    option.set_rotation(450);
    EXPECT_EQ(option.rotation, 90u);
    option.set_rotation(360);
    EXPECT_EQ(option.rotation, 0u);
    EXPECT_EQ(RstWritePDFOption(0, 200, false, 75, 0, 630).rotation, 270u);
}

// The end of a document that no longer fits on the disk: the report of the short write leaves destroy by
// an exception, and the manager goes all the same (the leak check of the sanitizer build sees it).
TEST(RstWritePDFManagerTest, DestroyFreesTheManagerWhenTheLastWritesFail) {
    ReportLog log;
    pipelinetest::RecordingOutput storage;
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    ASSERT_NE(manager, nullptr);
    write_page(manager, raw_reader(make_header(64, 64, 8, 1, RstColorType::gray()), grey_pixels(64, 64)),
               nullptr);
    ASSERT_EQ(manager->state, RstWritePDFManager::STATE_PAGE_DONE);
    storage.limit = storage.tell() + 40; // the disk fills up within the document's end
    EXPECT_LT(raised_status([&] { manager->destroy(); }), 0);
    EXPECT_TRUE(std::any_of(log.all().begin(), log.all().end(), [](const pipelinetest::Report& r) {
        return r.status == -11;
    })) << "the short write was reported";
}

TEST(RstWritePDFTest, CreationRefusals) {
    struct Case {
        const char* reason;
        RstHeader header;
        int compression; // -1: no option
        unsigned rotation;
        int32_t status;
        bool thumbnail = false;
        const char* text = "RstWritePDF::create()";
    };
    const Case cases[] = {
        {"a page wider than 32767 pixels", make_header(32768, 8, 8, 1, RstColorType::gray()), 0, 0, -3},
        {"7 pixels at 200 dpi is under 0.04 inch", make_header(7, 8, 8, 1, RstColorType::gray()), 0, 0, -3},
        {"8 pixels at 200 dpi is accepted", make_header(8, 8, 8, 1, RstColorType::gray()), 0, 0, 1},
        {"a page 200 inches high", make_header(8, 40000, 8, 1, RstColorType::gray()), 0, 0, -3},
        {"two samples", make_header(8, 8, 8, 2, RstColorType::gray()), 0, 0, -3},
        {"raw output of an unknown colour type", make_header(8, 8, 8, 3, RstColorType::unknown()), 0, 0, -3},
        {"JPEG code written uncoded", make_header(8, 8, 8, 3, RstColorType::ycbcr(), RstHeader::CODING_JPEG),
         0, 0, -2},
        {"JPEG of a bilevel page", make_header(8, 8, 1, 1, RstColorType::gray()), 4, 0, -2},
        {"a rotation of 45 degrees", make_header(8, 8, 8, 1, RstColorType::gray()), 0, 45, -2},
        {"run lines without option",
         make_header(8, 8, 1, 1, RstColorType::gray(), RstHeader::CODING_RLE_BILEVEL), -1, 0, -2},
        {"run lines coded uncompressed",
         make_header(8, 8, 1, 1, RstColorType::gray(), RstHeader::CODING_RLE_BILEVEL), 0, 0, -3},
        {"a CMYK page with a thumbnail: the thumbnail's coder refuses four samples while the writer "
         "initiates",
         make_header(64, 48, 8, 4, RstColorType::cmyk()), 0, 0, -3, true, "RstEncodeJPEG::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        MemoryOutputStorage storage(1024);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        pipelinetest::SourceCounts counts;
        auto* source = new pipelinetest::ScriptedSource(counts, c.header.height, c.header.raw_line_bytes());
        // The scripted source answers an 8-bit grey header; relabel it as the case's.
        RstRead* input = RstReinterpret::create(source, c.header);
        if (input == nullptr) {
            FAIL() << "test header not reinterpretable";
        }
        const RstWritePDFOption option(c.compression, 200, c.thumbnail, 75, 0, c.rotation);
        RstWritePDF* writer = nullptr;
        const int32_t status = raised_status(
            [&] { writer = RstWritePDF::create(input, manager, c.compression < 0 ? nullptr : &option); });
        EXPECT_EQ(status, c.status);
        if (c.status == 1) {
            ASSERT_NE(writer, nullptr);
            writer->release();
        } else {
            EXPECT_TRUE(log.has(c.status, c.text));
        }
        // A refused input is the writer's to free, with everything built over it: the caller let go of it.
        EXPECT_TRUE(counts.destroyed);
        manager->destroy();
    }
}

} // namespace
