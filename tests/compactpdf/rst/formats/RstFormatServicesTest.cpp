// A program that links only the public static library of the format readers (rst_sniff) and calls its
// start-up registration: the services that lower folders take from above (LZW strips in TIFF, the Exif
// step of the JPEG probe, the stage colour types, byte run-length and PackBits in canvas composition, the
// page reader's second pass of linearised PDF documents, the IMT readers of the PDF page reader) are there
// even though nothing else of the program refers to the objects that provide them, which a linker would
// otherwise leave out.

#include "compactpdf/rst/formats/RstFormatServices.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/RstHeaderVantle.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstByteArray.h"
#include "compactpdf/rst/framework/RstReadCodeFromByteArray.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/mrc/RstComposeMRCCanvas.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstLinearPageRewrite.h"
#include "compactpdf/rst/pdf/RstReadPDFToMRCCanvasImpl.h"
#include "compactpdf/rst/pdf/RstWritePDFGetLinearInfoManager.h"
#include "compactpdf/rst/tiff/RstReadAndDecodeCodeTiles.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/tiff/RstReadTIFFHeader.h"
#include "tests/compactpdf/rst/formats/ExifTestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class RstFormatServicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // No service before the registration, whatever objects of the program might have installed on
        // their own when they were loaded: the registration is what hands each one down.
        RstWritePDFGetLinearInfoManager::set_page_rewriter(nullptr);
        RstReadPDFToMRCCanvasImpl::set_record_readers(nullptr);
        RstReadAndDecodeCodeTiles::set_lzw_reader_factory(nullptr);
        RstReadJPEG::set_exif_probe(nullptr);
        RstHeaderVantle::set_color_types(nullptr);
        RstFormatServices::install();
    }
};

// Linearised documents of JPEG pages are rewritten through the page reader, which sits above the
// linearised writer: the registration hands its second pass down.
TEST_F(RstFormatServicesTest, LinearisedWriterHasThePageReadersSecondPass) {
    EXPECT_EQ(RstWritePDFGetLinearInfoManager::page_rewriter(), &RstLinearPageRewrite::rewrite);
}

// The PDF page reader sits below the IMT readers that turn a page's records into a canvas: the
// registration hands them down.
TEST_F(RstFormatServicesTest, PdfPageReaderHasTheImtReaders) {
    const RstReadPDFToMRCCanvasImpl::RecordReaders* readers = RstReadPDFToMRCCanvasImpl::record_readers();
    ASSERT_NE(readers, nullptr);
    EXPECT_NE(readers->canvas, nullptr);
    EXPECT_NE(readers->thumbnail, nullptr);
    EXPECT_NE(readers->summary, nullptr);
}

// A TIFF page of LZW strips (written by libtiff) read through the TIFF reader directly.
TEST_F(RstFormatServicesTest, TiffReaderDecodesLzwStrips) {
    const int w = 37, h = 11;
    std::vector<uint8_t> pixels(static_cast<size_t>(w * h));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 7) % 251);
    const std::string path = testing::TempDir() + "services-lzw-" + std::to_string(getpid()) + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<uint16_t>(COMPRESSION_LZW));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(4));
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(TIFFWriteScanline(tif, &pixels[static_cast<size_t>(y * w)], static_cast<uint32_t>(y), 0),
                  1);
    TIFFClose(tif);

    FileInputStorage storage(path);
    RstPrivateHeaderPtr<RstReadTIFFHeader> page(
        RstReadTIFF::private_header(&storage, 1, RstReadTIFF::kReadFlags));
    ASSERT_TRUE(page);
    RstRootPtr reader(RstReadTIFF::create(&storage, page.get(), false));
    ASSERT_TRUE(reader);
    auto* node = static_cast<RstRead*>(reader.get());
    std::vector<uint8_t> got;
    std::vector<uint8_t> line(static_cast<size_t>(node->line_bytes()));
    while (node->read(line.data()) > 0)
        got.insert(got.end(), line.begin(), line.begin() + w);
    EXPECT_EQ(got, pixels);
    reader.reset();
    std::remove(path.c_str());
}

// The JPEG probe's Exif step gives the resolution of the Exif block.
TEST_F(RstFormatServicesTest, JpegProbeKnowsExif) {
    const std::vector<uint8_t> exif = exiftest::exif_only_jpeg(300);
    ByteArrayInputStorage storage(exif.data(), static_cast<int32_t>(exif.size()));
    RstPrivateHeaderPtr<RstReadJPEGHeader> header(RstReadJPEG::private_header(&storage));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->x_resolution(), 300);
    EXPECT_EQ(header->y_resolution(), 300);
}

// The stage adapters know the colour types of the stage pixel codes.
TEST_F(RstFormatServicesTest, StageAdaptersKnowTheColourTypes) {
    const VantleImageInfo info{5, 2, (8 << 16) | VANTLE_GRAY, VANTLE_ORDER_DEFAULT, nullptr};
    const RstHeaderVantle header(info);
    ASSERT_NE(header.color_type, nullptr);
    EXPECT_TRUE(header.color_type->is_gray());
    EXPECT_EQ(header.samples_per_pixel, 1);
    EXPECT_EQ(header.bits_per_sample, 8);
    EXPECT_EQ(RstHeaderVantle::pixel_type_of(header.color_type), VANTLE_GRAY);
}

// Canvas composition decodes byte run-length and PackBits objects with the decoders handed to it: a 4 x 2
// grey image coded either way is pasted over a white 6 x 3 background at (1, 1).
TEST_F(RstFormatServicesTest, CanvasCompositionDecodesByteRunLengthAndPackBits) {
    const std::vector<uint8_t> rows = {1, 2, 3, 4, 6, 6, 6, 6};
    const struct {
        const char* why;
        int32_t coding;
        std::vector<uint8_t> code;
    } cases[] = {
        // Bytes other than 0x80 stand for themselves; 0x80 3 6 is four bytes 6.
        {"byte run-length", RstHeader::CODING_SUN_RLE, {1, 2, 3, 4, 0x80, 0x03, 6}},
        // A literal run of four bytes (control 3), then a run of four 6s (control -3).
        {"PackBits", RstHeader::CODING_PACKBITS, {0x03, 1, 2, 3, 4, 0xFD, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        RstHeader h;
        h.width = 4;
        h.height = 2;
        h.bits_per_sample = 8;
        h.samples_per_pixel = 1;
        h.color_type = RstColorType::gray();
        h.coding = c.coding;
        RstRead* coded = RstReadCodeFromByteArray::create(
            RstByteArray{c.code.data(), static_cast<int32_t>(c.code.size())}, h, false);
        ASSERT_NE(coded, nullptr);
        std::unique_ptr<RstMRCCanvas> canvas(
            RstMRCCanvas::create(6, 3, RstMRCCanvas::ConstantColor({255}, RstColorType::gray(), 8)));
        canvas->objects.push_back(RstMRCCanvas::UnmaskedImage::create(coded, {1, 4, 1, 2}));
        const RstScale::NearestNeighbor command;
        RstRootPtr node(RstComposeMRCCanvas::create(canvas.get(), 1.0, command));
        ASSERT_TRUE(node);
        canvas.release();
        auto* reader = static_cast<RstRead*>(node.get());
        std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
        std::vector<std::vector<uint8_t>> got;
        while (reader->read(line.data()) > 0)
            got.emplace_back(line.begin(), line.begin() + 6);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], (std::vector<uint8_t>{255, 255, 255, 255, 255, 255}));
        EXPECT_EQ(got[1], (std::vector<uint8_t>{255, 1, 2, 3, 4, 255}));
        EXPECT_EQ(got[2], (std::vector<uint8_t>{255, 6, 6, 6, 6, 255}));
    }
}

// Every probe and reader factory calls the start-up registration, from whatever thread it runs on: only
// the first call hands the services down, so the tables they live in are not written again while other
// threads read them. A decoder put in place after the registration stays through any number of further
// registrations made by threads at once.
TEST_F(RstFormatServicesTest, RegistrationHappensOnceWhateverTheThreads) {
    const RstComposeMRCCanvas::CodedDecoder installed =
        RstComposeMRCCanvas::decoder(RstHeader::CODING_PACKBITS);
    ASSERT_NE(installed, nullptr);
    ASSERT_NE(RstComposeMRCCanvas::decoder(RstHeader::CODING_SUN_RLE), nullptr);
    const RstComposeMRCCanvas::CodedDecoder marker = [](RstRead*) -> RstRead* { return nullptr; };
    RstComposeMRCCanvas::set_decoder(RstHeader::CODING_PACKBITS, marker);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                RstFormatServices::install();
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(RstComposeMRCCanvas::decoder(RstHeader::CODING_PACKBITS), marker);
    RstComposeMRCCanvas::set_decoder(RstHeader::CODING_PACKBITS, installed);
}

} // namespace
