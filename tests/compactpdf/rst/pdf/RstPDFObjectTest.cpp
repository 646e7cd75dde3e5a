#include "compactpdf/rst/pdf/RstPDFObject.h"

#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/pdf/pdf_xref_table.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace pdftest;
using pipelinetest::raised_status;
using pipelinetest::ReportLog;

TEST(RstPDFObjectTest, ImageDictionaryPieces) {
    struct Case {
        const char* reason;
        RstHeader header;
        int resolution;
        const char* expected;
    };
    const Case cases[] = {
        {"MH: a line feed before each key, none before the closing brackets",
         make_header(1728, 10, 1, 1, RstColorType::gray(), RstHeader::CODING_MH), 200,
         "/Width 1728 /Height 10 /BitsPerComponent 1 /Length 9 0 R\n"
         "/Filter /CCITTFaxDecode /DecodeParms <<\n/K 0\n/Columns 1728>>\n/ColorSpace /DeviceGray\n"},
        {"MR above 200 dpi is K 4", make_header(8, 2, 1, 1, RstColorType::gray(), RstHeader::CODING_MR), 300,
         "/Width 8 /Height 2 /BitsPerComponent 1 /Length 9 0 R\n"
         "/Filter /CCITTFaxDecode /DecodeParms <<\n/K 4 /Columns 8>>\n/ColorSpace /DeviceGray\n"},
        {"MR at 200 dpi is K 2", make_header(8, 2, 1, 1, RstColorType::gray(), RstHeader::CODING_MR), 200,
         "/Width 8 /Height 2 /BitsPerComponent 1 /Length 9 0 R\n"
         "/Filter /CCITTFaxDecode /DecodeParms <<\n/K 2 /Columns 8>>\n/ColorSpace /DeviceGray\n"},
        {"MMR", make_header(8, 2, 1, 1, RstColorType::gray(), RstHeader::CODING_MMR), 200,
         "/Width 8 /Height 2 /BitsPerComponent 1 /Length 9 0 R\n"
         "/Filter /CCITTFaxDecode /DecodeParms <<\n/K -1 /Columns 8>>\n/ColorSpace /DeviceGray\n"},
        {"YCbCr JPEG decodes to RGB", make_header(5, 4, 8, 3, RstColorType::ycbcr(), RstHeader::CODING_JPEG),
         200,
         "/Width 5 /Height 4 /BitsPerComponent 8 /Length 9 0 R\n/Filter /DCTDecode\n/ColorSpace "
         "/DeviceRGB\n"},
        {"raw CMYK has no filter", make_header(5, 4, 8, 4, RstColorType::cmyk()), 200,
         "/Width 5 /Height 4 /BitsPerComponent 8 /Length 9 0 R\n/ColorSpace /DeviceCMYK\n"},
        {"reversed grey is still DeviceGray", make_header(5, 4, 8, 1, RstColorType::gray_reverse()), 200,
         "/Width 5 /Height 4 /BitsPerComponent 8 /Length 9 0 R\n/ColorSpace /DeviceGray\n"},
        {"plain Lab: signed a and b", make_header(5, 4, 8, 3, RstColorType::lab()), 200,
         "/Width 5 /Height 4 /BitsPerComponent 8 /Length 9 0 R\n/ColorSpace [ /Lab << /WhitePoint [0.964200 "
         "1.000000 0.824900] /Range [-128 127 -128 127] >> ]\n"},
        {"ITU Lab: range from the default T.42 record",
         make_header(5, 4, 8, 3, RstLABColorType::itu_instance()), 200,
         "/Width 5 /Height 4 /BitsPerComponent 8 /Length 9 0 R\n/ColorSpace [ /Lab << /WhitePoint [0.964200 "
         "1.000000 0.824900] /Range [-85 85 -75 125] >> ]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        MemoryOutputStorage storage(256);
        RstPDFObject writer(&storage);
        writer.resolution = c.resolution;
        writer.output_object(c.header, 9);
        writer.write_color_space(c.header);
        EXPECT_EQ(text_of(storage), c.expected);
    }
}

TEST(RstPDFObjectTest, IndexedColourSpaceAndPalette) {
    MemoryOutputStorage storage(256);
    RstPDFObject writer(&storage);
    writer.palette = 12;
    RstHeader h = make_header(4, 4, 8, 1, RstColorType::rgb());
    const uint8_t table[] = {1, 2, 3, 4, 5, 6};
    h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 2, table));
    writer.write_color_space(h);
    int number = 0, offset = 0;
    writer.write_palette_object(h, &number, &offset);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(text_of(storage),
              std::string("/ColorSpace [/Indexed /DeviceRGB 1 12 0 R\n]\n12 0 obj\n<<\n /Length 6\n"
                          ">>\nstream\n\x01\x02\x03\x04\x05\x06\nendstream\nendobj\n"));
}

TEST(RstPDFObjectTest, MaskEntries) {
    struct Case {
        const char* reason;
        int bits, samples;
        const char* expected;
    };
    const Case cases[] = {
        {"a mask or stencil", 1, 1, "/ImageMask true\n"},
        {"grey image with its mask", 8, 1, "/ColorSpace /DeviceGray /Mask 15 0 R\n"},
        {"colour image with its mask", 8, 3, "/ColorSpace /DeviceRGB /Mask 15 0 R\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        MemoryOutputStorage storage(256);
        RstPDFObject writer(&storage);
        writer.write_mask_entry(make_header(4, 4, c.bits, c.samples, RstColorType::rgb()), 15);
        EXPECT_EQ(text_of(storage), c.expected);
    }
}

// Masks and stencils are many and small: each is one object whose dictionary states its length and holds
// only what readers need (no /Type, no /BitsPerComponent for an image mask); no length object follows.
TEST(RstPDFObjectTest, MasksAndStencilsAreOneObjectOfDirectLength) {
    ReportLog log;
    struct Case {
        const char* reason;
        RstHeader header;
        std::vector<uint8_t> data;
        int resolution;
        const char* dictionary;
    };
    const Case cases[] = {
        {"G4 stencil",
         make_header(8, 2, 1, 1, RstColorType::gray_reverse(), RstHeader::CODING_MMR),
         {0x12, 0x34, 0x56},
         200,
         "<</Subtype/Image/ImageMask true/Width 8/Height 2/Length 3/Filter/CCITTFaxDecode"
         "/DecodeParms<</K -1/Columns 8>>>>\n"},
        {"MR stencil above 200 dpi is K 4",
         make_header(1728, 2, 1, 1, RstColorType::gray_reverse(), RstHeader::CODING_MR),
         {0x00, 0x01},
         300,
         "<</Subtype/Image/ImageMask true/Width 1728/Height 2/Length 2/Filter/CCITTFaxDecode"
         "/DecodeParms<</K 4/Columns 1728>>>>\n"},
        {"uncoded bits have no filter",
         make_header(8, 2, 1, 1, RstColorType::gray_reverse()),
         {0xF0, 0x0F},
         200,
         "<</Subtype/Image/ImageMask true/Width 8/Height 2/Length 2>>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        MemoryOutputStorage storage(256);
        RstPDFObject writer(&storage);
        writer.resolution = c.resolution;
        writer.set_object_numbers({}, {}, {14});
        RstRead* reader = c.header.coding == RstHeader::CODING_RAW ? raw_reader(c.header, c.data)
                                                                   : code_reader(c.header, c.data);
        int number = 0, offset = -1;
        writer.write_masked_color(reader, &number, &offset);
        EXPECT_EQ(number, 14);
        EXPECT_EQ(offset, 0);
        EXPECT_EQ(writer.masked_color_numbers.cursor, 1);
        EXPECT_EQ(text_of(storage), "14 0 obj\n" + std::string(c.dictionary) + "stream\n" +
                                        std::string(c.data.begin(), c.data.end()) + "\nendstream\nendobj\n");
    }

    // A masked image names its mask by the number after its length object: that is the mask written next.
    MemoryOutputStorage storage(1024);
    RstPDFObject writer(&storage);
    writer.set_object_numbers({}, {20, 21, 22}, {});
    int number = 0, offset = 0;
    writer.write_masked_image(raw_reader(make_header(2, 2, 8, 1, RstColorType::gray()), {1, 2, 3, 4}),
                              &number, &offset);
    EXPECT_EQ(number, 20);
    EXPECT_TRUE(writer.write_masked_length(&number, &offset));
    EXPECT_EQ(number, 21);
    const size_t maskAt = static_cast<size_t>(storage.tell());
    writer.write_image_mask(raw_reader(make_header(2, 2, 1, 1, RstColorType::gray_reverse()), {0x80, 0x40}),
                            &number, &offset);
    EXPECT_EQ(number, 22);
    EXPECT_EQ(offset, static_cast<int>(maskAt));
    const std::string text = text_of(storage);
    EXPECT_NE(text.find("/ColorSpace /DeviceGray /Mask 22 0 R\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(maskAt),
              std::string("22 0 obj\n<</Subtype/Image/ImageMask true/Width 2/Height 2/Length "
                          "2>>\nstream\n\x80\x40\nendstream\nendobj\n"));
}

TEST(RstPDFObjectTest, CodingWithoutFilterIsRefused) {
    ReportLog log;
    MemoryOutputStorage storage(256);
    RstPDFObject writer(&storage);
    EXPECT_EQ(raised_status([&] {
                  writer.output_object(
                      make_header(4, 4, 8, 1, RstColorType::gray(), RstHeader::CODING_PACKBITS), 3);
              }),
              -2);
    EXPECT_TRUE(log.has(-2, "pdf_image::output_object"));
}

TEST(RstPDFObjectTest, StreamEndingBeforeItsStartHasNoLength) {
    ReportLog log;
    MemoryOutputStorage storage(256);
    RstPDFObject writer(&storage);
    writer.stream_start = 10;
    writer.stream_end = 4;
    EXPECT_EQ(raised_status([&] { writer.write_object_len(); }), -5);
    EXPECT_TRUE(log.has(-5, "RstPDFObject::write_object_len"));
}

TEST(RstPDFObjectTest, ShortWriteIsAnIoError) {
    ReportLog log;
    pipelinetest::RecordingOutput storage;
    storage.limit = 3;
    RstPDFObject writer(&storage);
    EXPECT_EQ(raised_status([&] { writer.write_storage("endobj", true); }), -11);
    EXPECT_TRUE(log.has(-11, "RstPDFObject::write_storage()"));
}

TEST(RstPDFObjectTest, UnitsAndRealsInTheClassicLocale) {
    MemoryOutputStorage storage(256);
    RstPDFObject writer(&storage);
    writer.resolution = 200;
    EXPECT_EQ(writer.to_pixels(21000), 1653);
    EXPECT_EQ(writer.to_pixels(29700), 2338);
    EXPECT_EQ(rst_pdf_real(writer.to_points(1653), 2, 5), "595.08");
    EXPECT_EQ(rst_pdf_real(0.5, 2, 5), " 0.50") << "five characters wide";
    EXPECT_EQ(rst_pdf_real(0.0, 2, 4), "0.00");
}

TEST(RstPDFObjectTest, CrossReferenceEntriesAreTwentyBytesSortedByNumber) {
    MemoryOutputStorage storage(256);
    pdf_xref_table table;
    table.add(0, 0, 65535, 'f');
    table.add(1234, 2, 0, 'n');
    table.add(9, 1, 0, 'n');
    EXPECT_TRUE(table.set_offset(2, 77));
    EXPECT_FALSE(table.set_offset(5, 1));
    table.output(storage);
    EXPECT_EQ(text_of(storage), "0000000000 65535 f \n0000000009 00000 n \n0000000077 00000 n \n");
}

TEST(RstPDFObjectTest, FillColoursOfMaskedColours) {
    struct Case {
        const char* reason;
        RstMRCCanvas::ConstantColor color;
        const char* fill; // null: the colour has no drawable form
    };
    const Case cases[] = {
        {"RGB bytes are used directly", RstMRCCanvas::ConstantColor({255, 0, 0}, RstColorType::rgb(), 8),
         "\n1.000 0.000 0.000 rg\nq "},
        {"grey byte, five characters wide", RstMRCCanvas::ConstantColor({128}, RstColorType::gray(), 8),
         "\n 0.50 g\nq "},
        {"a 1-bit grey colour is white or black", RstMRCCanvas::ConstantColor({1}, RstColorType::gray(), 1),
         "\n 1.00 g\nq "},
        {"reversed grey is converted", RstMRCCanvas::ConstantColor({255}, RstColorType::gray_reverse(), 8),
         "\n 0.00 g\nq "},
        {"CMYK without ink converts with all four channels",
         RstMRCCanvas::ConstantColor({0, 0, 0, 0}, RstColorType::cmyk(), 8), "\n1.000 1.000 1.000 rg\nq "},
        {"two bytes have no fill operator", RstMRCCanvas::ConstantColor({1, 2}, RstColorType::gray(), 8),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ReportLog log;
        MemoryOutputStorage storage(1024);
        RstPDFObject writer(&storage);
        writer.image = 8;
        writer.contents = 5;
        writer.contents_length = 6;
        std::unique_ptr<RstMRCCanvas> canvas(RstMRCCanvas::create(16, 16, c.color));
        canvas->objects.push_back(RstMRCCanvas::MaskedColor::create(
            c.color,
            raw_reader(make_header(16, 16, 1, 1, RstColorType::gray_reverse()),
                       mask_bits(16, 16, 0, 3, 0, 3)),
            {0, 15, 0, 15}));
        int next = 10, number = 0, offset = 0;
        bool written = false;
        const int32_t status =
            raised_status([&] { written = writer.write_contents_object(*canvas, &next, &number, &offset); });
        if (c.fill != nullptr) {
            EXPECT_TRUE(written);
            EXPECT_NE(text_of(storage).find(c.fill), std::string::npos) << text_of(storage);
            EXPECT_EQ(writer.masked_color_numbers.numbers, (std::vector<int>{8}))
                << "a stencil is one object";
        } else {
            EXPECT_EQ(status, -3);
            EXPECT_TRUE(log.has(-3, "RstPDFObject::write_contents_object"));
        }
    }
}

} // namespace
