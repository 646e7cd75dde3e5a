/*
 * Round-trip tests for reading PDF pages: a page is built, read through RstReadPDF or
 * RstReadPDFToMRCCanvas, and compared with pixels known from elsewhere. Pages come from
 * command-line tools, from this library's own writers, or from PDF objects put together by hand.
 * The helpers at the top generate pixels, drain a reader into one flat byte vector and bring 1-bit
 * and YCbCr pages to a form that can be compared. The storage behind a reader has to stay alive
 * until its lines are read, and a written PDF is taken from memory only after its writer is
 * released and its manager destroyed.
 */
#include "compactpdf/rst/pdf/RstReadPDF.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/formats/RstImageInfo.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/RstImageFormat.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"
#include "compactpdf/rst/pdf/parser/PdfParser.h"
#include "compactpdf/rst/pdf/RstReadPDFThumbnailCode.h"
#include "compactpdf/rst/pdf/RstReadPDFToMRCCanvas.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/RstWritePDFMRCOption.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"
#include "compactpdf/rst/pdf/RstPDFDocumentInfo.h"
#include "compactpdf/rst/mrc/RstComposeMRCCanvas.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/jpeg/RstReadJPEG.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"

#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"
#include "tests/compactpdf/rst/pdf/parser/PdfParserTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace read_pdf_test {

using namespace pdftest;

/// Pixels of a test page: a ramp with a few sharp edges, in 1 or 3 samples.
std::vector<uint8_t> page_pixels(int width, int height, int samples) {
    // The vector is sized for interleaved samples with no row padding, so sample c of pixel (x, y)
    // sits at (y * width + x) * samples + c.
    std::vector<uint8_t> p(static_cast<size_t>(width * height * samples));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < samples; ++c) {
                // The checker term adds 90 in alternate cells of 9 x 5 pixels, which makes the
                // edges: at y = 0, c = 0, x = 8 gives 56 and x = 9 gives 63 + 90 = 153. The c * 50
                // term keeps the channels apart, so swapped channels would show up. Values past
                // 255 wrap round.
                const int v = (x * 7 + y * 3 + c * 50 + ((x / 9 + y / 5) % 2) * 90) % 256;
                p[static_cast<size_t>((y * width + x) * samples + c)] = static_cast<uint8_t>(v);
            }
        }
    }
    return p;
}

// Builds a binary netpbm file in memory. Any sample count other than 3 is labelled P5, so callers
// pass 1 or 3. For a 61 x 37 gray page the header is "P5", "61 37" and "255", each ended by a
// newline, with the samples straight after it.
std::string pnm(int width, int height, int samples, const std::vector<uint8_t>& pixels) {
    std::string bytes =
        (samples == 3 ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes.append(pixels.begin(), pixels.end());
    return bytes;
}

/// Pixels of a page reader (released); a page in YCbCr, as JPEG pages are read, is given in RGB.
std::vector<uint8_t> composed(RstRead* reader, RstHeader& h) {
    // A null reader is recorded as a failure, but the function still returns, with an empty vector
    // and h untouched, so callers go on to their own size checks.
    EXPECT_NE(reader, nullptr);
    if (reader == nullptr) {
        return {};
    }
    h = RstHeader(reader);
    // Three-sample pages in another colour type are wrapped in a converting reader. The header is
    // then taken again, because h has to describe the lines that are actually returned.
    if (h.samples_per_pixel == 3 && h.color_type != RstColorType::rgb()) {
        reader = static_cast<RstRead*>(RstTransformColorTo::create(reader, RstColorType::rgb()));
        h = RstHeader(reader);
    }
    std::vector<uint8_t> out;
    // Lines are joined without separators, so the result is height times the line length. A 1-bit
    // page therefore keeps the padding bits at the end of each row.
    for (const auto& line : rsttest::read_all(reader)) {
        out.insert(out.end(), line.begin(), line.end());
    }
    // Released only after the lines are copied out. When a colour transform was added, reader
    // points to the transform, so that is the object released.
    reader->release();
    return out;
}

/// Reads every line of page n of the PDF; the header of the reader in h.
std::vector<uint8_t> read_page(const std::string& pdf, uint32_t n, RstHeader& h) {
    // The storage is local, which works because composed() reads every line and releases the
    // reader before this function returns.
    FileInputStorage storage(pdf);
    RstRead* reader = nullptr;
    {
        // The recorder lives only in this inner block, so just the reports made while the reader
        // is created turn into failures. They are listed before composed() runs, so the cause
        // appears ahead of a null-reader failure.
        rsttest::ReportRecorder recorder;
        reader = RstReadPDF::create(&storage, n);
        for (const auto& r : recorder.all()) {
            ADD_FAILURE() << "report " << r.status << " " << r.text;
        }
    }
    return composed(reader, h);
}

/// 8-bit samples of a read page: 1-bit pages are expanded (black 0, white 255) by their colour type.
std::vector<uint8_t> eight_bit(const std::vector<uint8_t>& lines, const RstHeader& h) {
    // Anything that is not 1 bit deep passes through unchanged, so callers can apply this to every
    // page without asking for its depth first.
    if (h.bits_per_sample != 1) {
        return lines;
    }
    // Rows are padded to whole bytes: a width of 61 gives (61 + 7) / 8 = 8 bytes, the last 3 bits
    // unused. The loop over x stops at the width and so skips them.
    const size_t stride = static_cast<size_t>((h.width + 7) / 8);
    const bool setIsBlack = h.color_type == RstColorType::gray_reverse();
    std::vector<uint8_t> out;
    for (int y = 0; y < h.height; ++y) {
        for (int x = 0; x < h.width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1 of the
            // row, shifted right by 7 - 2 = 5.
            const bool set =
                (lines[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
            // With gray_reverse a set bit is black, and with the other types a clear bit is black.
            // Comparing the two flags covers both cases: equal means 0, different means 255.
            out.push_back(set == setIsBlack ? 0 : 255);
        }
    }
    return out;
}

/// Pixels of a netpbm file (P5 or P6, 8 bits).
std::vector<uint8_t> pnm_pixels(const std::string& path, int& samples) {
    const std::string bytes = read_file(path);
    samples = bytes.compare(0, 2, "P6") == 0 ? 3 : 1;
    size_t at = 0;
    // Skips the four header fields: magic, width, height and maximum value. For a "P5", "61 37",
    // "255" header the position stops at 2, 5, 8 and 12. A comment inside the header would be
    // counted as fields, so the files given here must have none.
    for (int field = 0; field < 4; ++field) {
        at = bytes.find_first_not_of(" \t\r\n", at);
        at = bytes.find_first_of(" \t\r\n", at);
    }
    // Exactly one whitespace byte follows the maximum value, so the pixels start at at + 1 (13 in
    // a 61 x 37 P5 file). Skipping more whitespace here would swallow pixels whose values happen
    // to be 9, 10, 13 or 32.
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), bytes.end());
}

// Pages other programs wrote, read back into the pixels they hold: exactly where the data is lossless,
// and within the rounding of two JPEG decoders (ours against djpeg) where it is JPEG.
TEST(RstReadPDFTest, PagesOfOtherProgramsReadBackIntoTheirPixels) {
    // 61 is not a multiple of 8, so the bilevel pages have padding bits at the end of each row,
    // and the unequal sides would reveal swapped dimensions.
    const int w = 61, h = 37;
    const std::vector<uint8_t> gray = page_pixels(w, h, 1);
    const std::vector<uint8_t> rgb = page_pixels(w, h, 3);
    write_file(temp_path("gray.pgm"), pnm(w, h, 1, gray));
    write_file(temp_path("rgb.ppm"), pnm(w, h, 3, rgb));
    std::vector<uint8_t> bilevel(gray.size());
    for (size_t i = 0; i < gray.size(); ++i) {
        // Thresholding first leaves only 0 and 255, so the later conversions to 1 bit have nothing
        // to dither and the file can serve as the exact expectation.
        bilevel[i] = gray[i] < 128 ? 0 : 255;
    }
    write_file(temp_path("bilevel.pgm"), pnm(w, h, 1, bilevel));
    ASSERT_EQ(
        run_tool("cjpeg -quality 90 -outfile " + temp_path("gray.jpg") + " " + temp_path("gray.pgm")).status,
        0);
    // Sampling 1x1 stores the chroma at full resolution. Otherwise the two decoders could also
    // differ in how they enlarge it, and the small tolerance would no longer measure rounding
    // alone.
    ASSERT_EQ(run_tool("cjpeg -quality 90 -sample 1x1 -outfile " + temp_path("rgb.jpg") + " " +
                       temp_path("rgb.ppm"))
                  .status,
              0);
    // JPEG loses data, so the JPEG cases are measured against djpeg's decoding of the same file
    // and not against the pixels that were compressed.
    ASSERT_EQ(
        run_tool("djpeg -pnm -outfile " + temp_path("gray.jpg.pgm") + " " + temp_path("gray.jpg")).status, 0);
    ASSERT_EQ(run_tool("djpeg -pnm -outfile " + temp_path("rgb.jpg.ppm") + " " + temp_path("rgb.jpg")).status,
              0);
    ASSERT_EQ(
        run_tool("convert " + temp_path("gray.pgm") + " -compress none " + temp_path("gray.tif")).status, 0);
    ASSERT_EQ(run_tool("convert " + temp_path("rgb.ppm") + " -compress none " + temp_path("rgb.tif")).status,
              0);
    ASSERT_EQ(run_tool("convert " + temp_path("bilevel.pgm") + " -monochrome -compress Group4 " +
                       temp_path("g4.tif"))
                  .status,
              0);
    // PNG files of each kind img2pdf keeps as Flate data with PNG prediction: 8-bit gray, 8-bit RGB and
    // 1-bit gray.
    ASSERT_EQ(run_tool("(pnmtopng " + temp_path("gray.pgm") + " > " + temp_path("gray.png") + ")").status, 0);
    ASSERT_EQ(run_tool("convert " + temp_path("rgb.ppm") + " PNG24:" + temp_path("rgb.png")).status, 0);
    // The -threshold option selects plain thresholding in place of the tool's dithering, so the
    // 1-bit PNG holds the same black and white pixels as bilevel.pgm.
    ASSERT_EQ(run_tool("(pamditherbw -threshold " + temp_path("bilevel.pgm") + " | pnmtopng > " +
                       temp_path("bilevel.png") + ")")
                  .status,
              0);

    // One way of making a page. The tolerance is the largest difference allowed for a single
    // sample: 0 for lossless data, 2 or 3 for JPEG.
    struct Case {
        const char* reason;
        std::string command;  // writes out.pdf
        std::string expected; // netpbm file of the expected pixels
        int tolerance;
    };
    const std::string out = temp_path("out.pdf");
    // The Ghostscript case goes through two programs. Its options force Flate for colour images
    // and switch off downsampling; without them pdfwrite could pick JPEG or reduce the resolution,
    // and tolerance 0 could not hold.
    const std::vector<Case> cases = {
        {"tiff2pdf, uncompressed gray", "tiff2pdf -o " + out + " " + temp_path("gray.tif"),
         temp_path("gray.pgm"), 0},
        {"tiff2pdf, G4", "tiff2pdf -o " + out + " " + temp_path("g4.tif"), temp_path("bilevel.pgm"), 0},
        {"img2pdf, gray JPEG", "img2pdf -o " + out + " " + temp_path("gray.jpg"), temp_path("gray.jpg.pgm"),
         2},
        {"img2pdf, colour JPEG", "img2pdf -o " + out + " " + temp_path("rgb.jpg"), temp_path("rgb.jpg.ppm"),
         3},
        {"img2pdf, G4 TIFF", "img2pdf -o " + out + " " + temp_path("g4.tif"), temp_path("bilevel.pgm"), 0},
        {"img2pdf, gray PNG", "img2pdf -o " + out + " " + temp_path("gray.png"), temp_path("gray.pgm"), 0},
        {"img2pdf, RGB PNG", "img2pdf -o " + out + " " + temp_path("rgb.png"), temp_path("rgb.ppm"), 0},
        {"img2pdf, 1-bit PNG", "img2pdf -o " + out + " " + temp_path("bilevel.png"), temp_path("bilevel.pgm"),
         0},
        {"Ghostscript pdfwrite of the RGB PNG's PDF",
         "img2pdf -o " + temp_path("for-gs.pdf") + " " + temp_path("rgb.png") +
             " && gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dAutoFilterColorImages=false "
             "-dColorImageFilter=/FlateEncode -dDownsampleColorImages=false -sOutputFile=" +
             out + " " + temp_path("for-gs.pdf"),
         temp_path("rgb.ppm"), 0},
    };
    // Each command overwrites the same out.pdf, so a case has to be made and read before the next
    // one runs. A tool that fails ends the test, since a stale file from the previous case could
    // otherwise be read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ToolResult made = run_tool(c.command);
        ASSERT_EQ(made.status, 0) << made.output;
        int samples = 0;
        const std::vector<uint8_t> expected = pnm_pixels(c.expected, samples);
        RstHeader header;
        // The header is passed to both calls by reference. read_page() finishes before the body of
        // eight_bit() starts, so eight_bit() sees the filled header.
        const std::vector<uint8_t> got = eight_bit(read_page(out, 1, header), header);
        EXPECT_EQ(header.width, w);
        EXPECT_EQ(header.height, h);
        // Checks the number of samples per pixel, so a gray page returned as RGB stops here. The
        // exact size check that follows keeps the comparison loop inside both vectors.
        ASSERT_EQ(got.size() / static_cast<size_t>(w * h), static_cast<size_t>(samples));
        ASSERT_EQ(got.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            // The bytes are promoted to int before the subtraction, so a negative difference
            // reaches std::abs() intact instead of wrapping.
            worst = std::max(worst, std::abs(got[i] - expected[i]));
        }
        EXPECT_LE(worst, c.tolerance)
            << "type rgb " << (header.color_type == RstColorType::rgb()) << " ycc "
            << (header.color_type == RstColorType::ycbcr()) << " got " << int(got[0]) << "," << int(got[1])
            << "," << int(got[2]) << " want " << int(expected[0]) << "," << int(expected[1]) << ","
            << int(expected[2]);
    }
}

/// The one strip of an LZW TIFF file libtiff wrote, put in a PDF as an LZW-coded image (TIFF LZW is the
/// PDF LZW code with early change); its predictor goes into /DecodeParms.
std::string lzw_strip_pdf(const std::string& tiff, int width, int height, const std::string& space,
                          int colours, int predictor) {
    // The strip's place in the file is taken from tiffdump's text output, so its coded bytes can
    // be copied into the PDF as they are, without decoding them.
    const ToolResult dump = run_tool("tiffdump " + tiff);
    EXPECT_EQ(dump.status, 0);
    // A line such as "StripOffsets (273) LONG (4) 1<8>": the count before '<', the value after it.
    auto value = [&](const std::string& tag) -> unsigned long {
        // If the tag is missing, at is npos, and a search from there finds nothing either, so both
        // positions can be tested together afterwards.
        const size_t at = dump.output.find(tag);
        const size_t open = dump.output.find('<', at);
        if (at == std::string::npos || open == std::string::npos) {
            ADD_FAILURE() << tag << " not found";
            return 0;
        }
        const size_t count = dump.output.rfind(' ', open);
        // Only one offset and one byte count are used. With several strips the PDF image would
        // hold just the first of them, so a count other than 1 is recorded as a failure.
        EXPECT_EQ(dump.output.substr(count + 1, open - count - 1), "1") << "one strip";
        // std::stoul() stops at the first character that is not a digit, so for "1<8>" it parses
        // "8>" and returns 8.
        return std::stoul(dump.output.substr(open + 1));
    };
    const unsigned long offset = value("StripOffsets");
    const unsigned long count = value("StripByteCounts");
    const std::string bytes = read_file(tiff);
    // Five objects make up the file: catalog, page tree, page, content stream and image. The
    // numbers have to match the references written inside the dictionaries, such as /Im1 5 0 R.
    pdfparsetest::PdfBuilder b;
    b.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                 std::to_string(height) + "] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>");
    // The matrix stretches the unit square of the image over the whole MediaBox, which is one
    // point per pixel, so the image fills the page exactly.
    b.add_stream(4, "",
                 "q " + std::to_string(width) + " 0 0 " + std::to_string(height) + " 0 0 cm /Im1 Do Q");
    std::string entries = "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) + " /ColorSpace " + space +
                          " /BitsPerComponent 8 /Filter /LZWDecode";
    // Predictor 1 means no prediction and is the PDF default, so the entry is left out. Otherwise
    // /Colors and /Columns are needed as well: they say how far back the neighbouring sample lies
    // and where a row ends.
    if (predictor != 1) {
        entries += " /DecodeParms << /Predictor " + std::to_string(predictor) + " /Colors " +
                   std::to_string(colours) + " /Columns " + std::to_string(width) + " >>";
    }
    b.add_stream(5, entries, bytes.substr(offset, count));
    return b.finish();
}

// LZW data libtiff wrote (with and without its horizontal predictor) reads back into its pixels.
TEST(RstReadPDFTest, LzwImagesReadBackIntoTheirPixels) {
    const int w = 61, h = 37;
    write_file(temp_path("lzw-gray.pgm"), pnm(w, h, 1, page_pixels(w, h, 1)));
    write_file(temp_path("lzw-rgb.ppm"), pnm(w, h, 3, page_pixels(w, h, 3)));
    struct Case {
        const char* reason;
        std::string source;
        std::string convert; // options of the TIFF written
        std::string space;
        int colours;
        int predictor;
    };
    // The tiff:predictor option and the predictor number must agree in each row. Predictor 2
    // stores differences from the pixel to the left, so data written with it but declared without
    // it would read back as those differences.
    const Case cases[] = {
        {"gray without predictor", temp_path("lzw-gray.pgm"), "-define tiff:predictor=1 -compress LZW",
         "/DeviceGray", 1, 1},
        {"RGB with the TIFF predictor", temp_path("lzw-rgb.ppm"), "-define tiff:predictor=2 -compress LZW",
         "/DeviceRGB", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const std::string tiff = temp_path("lzw.tif");
        ASSERT_EQ(run_tool("convert " + c.source + " " + c.convert + " " + tiff).status, 0);
        const std::string pdf = temp_path("lzw.pdf");
        write_file(pdf, lzw_strip_pdf(tiff, w, h, c.space, c.colours, c.predictor));
        int samples = 0;
        const std::vector<uint8_t> expected = pnm_pixels(c.source, samples);
        RstHeader header;
        // LZW is lossless, so the vectors must be equal. This line also fills the header that the
        // two checks after it look at, so it has to come first.
        EXPECT_EQ(read_page(pdf, 1, header), expected);
        EXPECT_EQ(header.width, w);
        EXPECT_EQ(header.height, h);
    }
}

using Canvas = RstMRCCanvas;

/// Our JPEG decoder over a copy of code (the storage lives as long as the test process needs it).
RstRead* decoded_jpeg(const std::vector<uint8_t>& code) {
    // The reader gets a bare pointer to its storage, so the storage must outlive this call.
    // Holding each one through a unique_ptr keeps its address fixed when the vector grows and
    // moves its elements.
    static std::vector<std::unique_ptr<ByteArrayInputStorage>> kept;
    kept.push_back(std::make_unique<ByteArrayInputStorage>(code.data(), static_cast<int32_t>(code.size())));
    return RstReadJPEG::create(kept.back().get(), nullptr, nullptr);
}

/// A 300 x 200 MRC page whose data is all coded: a JPEG background of half resolution with a gradient, a
/// red text layer through a G4-coded mask, and a JPEG photograph through its mask.
Canvas* coded_canvas(const std::vector<uint8_t>& background, const std::vector<uint8_t>& photo) {
    // Positions are given as left, right, top, bottom with both ends included: {0, 299, 0, 199}
    // covers all 300 x 200 pixels, and {200, 259, 120, 159} is 60 x 40, the size of the
    // photograph.
    Canvas* canvas = Canvas::create(300, 200, Canvas::ConstantColor({255, 255, 255}, RstColorType::rgb(), 8));
    // 150 x 100 pixels are laid over 300 x 200, so composing has to enlarge the background by 2.
    // The header says YCbCr because that is how the coded JPEG data is stored.
    canvas->objects.push_back(Canvas::UnmaskedImage::create(
        code_reader(make_header(150, 100, 8, 3, RstColorType::ycbcr(), RstHeader::CODING_JPEG), background),
        {0, 299, 0, 199}));
    canvas->objects.push_back(
        Canvas::MaskedColor::create(Canvas::ConstantColor({255, 0, 0}, RstColorType::rgb(), 8),
                                    raw_reader(make_header(100, 50, 1, 1, RstColorType::gray_reverse()),
                                               mask_bits(100, 50, 0, 49, 0, 49)),
                                    {20, 119, 30, 79}));
    canvas->objects.push_back(Canvas::MaskedImage::create(
        code_reader(make_header(60, 40, 8, 3, RstColorType::ycbcr(), RstHeader::CODING_JPEG), photo),
        raw_reader(make_header(60, 40, 1, 1, RstColorType::gray_reverse()), mask_bits(60, 40, 0, 29, 0, 39)),
        {200, 259, 120, 159}));
    return canvas;
}

// An MRC page this library wrote reads back into the canvas it was written from: composed, the page read
// from the file and the canvas it came from give the same pixels.
TEST(RstReadPDFTest, OwnMrcPageReadsBackIntoTheCanvasItWasWrittenFrom) {
    // The two JPEG streams are made once and used for both canvases below, so any difference
    // between the results comes from the trip through the file and not from compression.
    const std::vector<uint8_t> background = cjpeg_bytes(150, 100, 3, page_pixels(150, 100, 3));
    const std::vector<uint8_t> photo = cjpeg_bytes(60, 40, 3, page_pixels(60, 40, 3));
    MemoryOutputStorage storage(8192);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
    const RstWritePDFMRCOption option(100, false, 0);
    // The writer gets a canvas of its own. The comparison further down builds a second one from
    // the same bytes, because the first has been handed over and its data read by then.
    RstWritePDFMRC* writer =
        RstWritePDFMRC::create(coded_canvas(background, photo), manager, nullptr, &option);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->write());
    writer->release();
    manager->destroy();
    const std::string pdf = temp_path("own-mrc.pdf");
    write_file(pdf, text_of(storage));

    const RstScale::Linear command;
    std::unique_ptr<Canvas> original(coded_canvas(background, photo));
    RstHeader wantHeader;
    const std::vector<uint8_t> want =
        composed(RstComposeMRCCanvas::create(original.get(), 1.0, command), wantHeader);
    // The unique_ptr covers the canvas only up to the compose step. release() gives up the pointer
    // without deleting, as the canvas is the compose reader's from then on; the canvas read from
    // the file is treated the same way.
    original.release();

    FileInputStorage file(pdf);
    std::unique_ptr<Canvas> read(RstReadPDFToMRCCanvas::create(&file, 1));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->width, 300);
    EXPECT_EQ(read->height, 200);
    // Background, text and photograph must come back as three separate objects. A reader that
    // flattened the page into one image could still give matching pixels, but would fail here.
    ASSERT_EQ(read->objects.size(), 3u);
    RstHeader gotHeader;
    const std::vector<uint8_t> got =
        composed(RstComposeMRCCanvas::create(read.get(), 1.0, command), gotHeader);
    read.release();
    EXPECT_EQ(gotHeader.width, 300);
    EXPECT_EQ(gotHeader.height, 200);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(got[i] - want[i]));
    }
    EXPECT_LE(worst, 1) << "a colour's trip through the file may round once";

    // The page header: resolution of the page, its size, and a summary of its three images.
    RstPrivateHeaderPtr<RstReadPDFHeader> header(RstReadPDF::private_header(&file, 1));
    ASSERT_TRUE(header);
    // 100 is the resolution passed to the writer's option above, so it has survived the trip
    // through the page size and the canvas size.
    EXPECT_EQ(header->x_resolution(), 100u);
    EXPECT_EQ(header->rst_header().width, 300);
    EXPECT_EQ(header->rst_header().height, 200);
    // 22 is the coding reported for a page of several objects. A page with a single JPEG image
    // reports CODING_JPEG instead, as OwnImagePagesReadBackPageByPage checks.
    EXPECT_EQ(header->rst_header().coding, 22);
    EXPECT_EQ(header->rst_header().bits_per_sample, 8);
    EXPECT_EQ(header->rst_header().samples_per_pixel, 3);
    EXPECT_EQ(header->document().page_count, 1u);
    EXPECT_EQ(header->next(), nullptr);
}

// The thumbnail of a page is read as the coded bytes the writer stored; a page without one has none.
TEST(RstReadPDFTest, PageThumbnailIsReadAsItsCodedData) {
    // Both runs use the same page and the same file name; only the thumbnail flag differs, so a
    // difference in the result is due to that flag.
    for (bool thumbnail : {true, false}) {
        SCOPED_TRACE(thumbnail ? "with thumbnail" : "without thumbnail");
        MemoryOutputStorage storage(8192);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        const RstWritePDFOption option(4, 100, thumbnail, 75, 0, 0);
        RstWritePDF* writer = RstWritePDF::create(
            raw_reader(make_header(200, 120, 8, 3, RstColorType::rgb()), page_pixels(200, 120, 3)), manager,
            &option);
        ASSERT_NE(writer, nullptr);
        // write() is called until it returns false. The page is complete only then, so the writer
        // is not released earlier.
        while (writer->write()) {
        }
        writer->release();
        manager->destroy();
        const std::string pdf = temp_path("thumb.pdf");
        write_file(pdf, text_of(storage));
        FileInputStorage file(pdf);
        RstRootPtr code(RstReadPDFThumbnailCode::create(&file, 1));
        // For a page without a thumbnail the result is null, and nothing is left to read in this
        // round.
        if (!thumbnail) {
            EXPECT_FALSE(code);
            continue;
        }
        ASSERT_TRUE(code);
        std::vector<uint8_t> bytes;
        for (const auto& line : rsttest::read_all(code.get_as<RstRead>())) {
            bytes.insert(bytes.end(), line.begin(), line.end());
        }
        // The thumbnail's bytes as the file holds them: a JPEG stream.
        ASSERT_GT(bytes.size(), 4u);
        // 0xFF 0xD8 is the start-of-image marker that opens every JPEG stream.
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        const std::string text = text_of(storage);
        // Finding the whole byte sequence in the PDF shows that the reader passes on the stored
        // code and does not decode and compress it again.
        EXPECT_NE(text.find(std::string(bytes.begin(), bytes.end())), std::string::npos);
    }
}

// Pages of one image a page read back into the decoded image, and every page of a document is reached
// through the page headers.
TEST(RstReadPDFTest, OwnImagePagesReadBackPageByPage) {
    // The two pages differ in size, sample count and resolution, so a header or image taken from
    // the wrong page fails at least one check.
    const std::vector<uint8_t> gray = cjpeg_bytes(40, 30, 1, page_pixels(40, 30, 1));
    const std::vector<uint8_t> colour = cjpeg_bytes(24, 50, 3, page_pixels(24, 50, 3));
    RstPDFDocumentInfo info;
    info.title = "Round trip";
    MemoryOutputStorage storage(8192);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, &info, false);
    struct Page {
        RstHeader header;
        const std::vector<uint8_t>* code;
        int dpi;
    };
    const Page pages[] = {
        {make_header(40, 30, 8, 1, RstColorType::gray(), RstHeader::CODING_JPEG), &gray, 150},
        {make_header(24, 50, 8, 3, RstColorType::ycbcr(), RstHeader::CODING_JPEG), &colour, 300},
    };
    // One manager serves both pages, with a new writer for each. The manager is destroyed only
    // after the loop, when the last page has been written.
    for (const Page& p : pages) {
        const RstWritePDFOption option(4, p.dpi, false, 75, 0, 0);
        RstWritePDF* writer = RstWritePDF::create(code_reader(p.header, *p.code), manager, &option);
        ASSERT_NE(writer, nullptr);
        while (writer->write()) {
        }
        writer->release();
    }
    manager->destroy();
    const std::string pdf = temp_path("own-images.pdf");
    write_file(pdf, text_of(storage));

    FileInputStorage file(pdf);
    // Page 0 asks for the headers of the whole document: the result starts at page 1 and the rest
    // follow through next(). For RstReadPDF::create() page 0 is an error, as Refusals checks.
    RstPrivateHeaderPtr<RstReadPDFHeader> first(RstReadPDF::private_header(&file, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->page(), 1u);
    EXPECT_EQ(first->document().page_count, 2u);
    EXPECT_EQ(first->document().title, "Round trip");
    int index = 0;
    // The loop only borrows the headers through raw pointers; first has to stay in scope until it
    // ends.
    for (RstReadPDFHeader* h = first.get(); h != nullptr; h = h->next(), ++index) {
        SCOPED_TRACE("page " + std::to_string(index + 1));
        // Stops the test before pages[index] could be read past its end if the chain held more
        // than two headers.
        ASSERT_LT(index, 2);
        const Page& p = pages[index];
        EXPECT_EQ(h->x_resolution(), static_cast<uint32_t>(p.dpi));
        EXPECT_EQ(h->rst_header().coding, RstHeader::CODING_JPEG);
        EXPECT_EQ(h->rst_header().width, p.header.width);
        EXPECT_EQ(h->rst_header().samples_per_pixel, p.header.samples_per_pixel);
        // The page read from the file against the JPEG decoded directly.
        RstHeader gotHeader, wantHeader;
        const std::vector<uint8_t> got = composed(RstReadPDF::create_from_header(&file, h), gotHeader);
        const std::vector<uint8_t> want = composed(decoded_jpeg(*p.code), wantHeader);
        EXPECT_EQ(gotHeader.width, wantHeader.width);
        EXPECT_EQ(gotHeader.height, wantHeader.height);
        // Exact equality is possible because both sides go through this library's JPEG decoder and
        // the same conversion in composed(). Comparing with another decoder would need a
        // tolerance.
        EXPECT_EQ(got, want);
    }
    // A chain that ended early would pass every check inside the loop, so the number of pages
    // visited is checked too.
    EXPECT_EQ(index, 2);
}

// Pages this library writes without coding, and bilevel pages in G4, read back into exactly the pixels
// that were written.
TEST(RstReadPDFTest, OwnUncodedAndBilevelPagesReadBackExactly) {
    const int w = 45, h = 21;
    // 45 pixels need (45 + 7) / 8 = 6 bytes a row, leaving 3 padding bits. They start as zero and
    // are never set, which the final comparison relies on.
    std::vector<uint8_t> bits(static_cast<size_t>((w + 7) / 8 * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Gives an irregular pattern that shifts from row to row. In row 0 the pixels 0, 1, 3,
            // 4, 6 and 7 are set, so the first byte is 11011011, or 0xDB.
            if ((x * x + y * 3) % 7 < 3) {
                bits[static_cast<size_t>(y * ((w + 7) / 8) + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    struct Case {
        const char* reason;
        RstHeader header;
        std::vector<uint8_t> pixels;
        // First argument of the writer's option: 0 for the uncoded cases, 3 for the G4 case.
        int compression;
    };
    const Case cases[] = {
        {"uncoded gray", make_header(w, h, 8, 1, RstColorType::gray()), page_pixels(w, h, 1), 0},
        {"uncoded RGB", make_header(w, h, 8, 3, RstColorType::rgb()), page_pixels(w, h, 3), 0},
        {"uncoded CMYK", make_header(w, h, 8, 4, RstColorType::cmyk()), page_pixels(w, h, 4), 0},
        {"uncoded bilevel", make_header(w, h, 1, 1, RstColorType::gray_reverse()), bits, 0},
        {"bilevel in G4", make_header(w, h, 1, 1, RstColorType::gray_reverse()), bits, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        MemoryOutputStorage storage(8192);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, false);
        const RstWritePDFOption option(c.compression, 200, false, 75, 0, 0);
        RstWritePDF* writer = RstWritePDF::create(raw_reader(c.header, c.pixels), manager, &option);
        ASSERT_NE(writer, nullptr);
        while (writer->write()) {
        }
        writer->release();
        manager->destroy();
        const std::string pdf = temp_path("own-uncoded.pdf");
        write_file(pdf, text_of(storage));
        RstHeader got;
        std::vector<uint8_t> pixels = read_page(pdf, 1, got);
        EXPECT_EQ(got.width, w);
        EXPECT_EQ(got.height, h);
        ASSERT_EQ(got.bits_per_sample, c.header.bits_per_sample);
        if (c.header.samples_per_pixel == 4) {
            EXPECT_EQ(got.color_type, RstColorType::cmyk());
        }
        // The reader may return a bilevel page with either polarity. If set bits do not mean
        // black, the bytes are inverted so that they can be compared with the gray_reverse input.
        if (got.bits_per_sample == 1 && got.color_type != RstColorType::gray_reverse()) {
            for (uint8_t& b : pixels) {
                b = static_cast<uint8_t>(~b);
            }
            for (int y = 0; y < h; ++y) {
                // Bits past the width are not part of the image.
                pixels[static_cast<size_t>(y * ((w + 7) / 8) + (w + 7) / 8 - 1)] &=
                    static_cast<uint8_t>(0xFF << (8 - w % 8));
            }
        }
        EXPECT_EQ(pixels, c.pixels);
    }
}

// The format probe takes a PDF for what it is, on any of its pages, and knows its page count at once; the
// other formats still reach their own probes.
// A page whose one image has a stencil mask (/Mask of an /ImageMask stream) holds two objects, the mask's
// record before the image's: the summary counts both, so the page's coding is 22 (several objects), and
// its depth, samples and colour type are the image's, not the 1-bit mask's.
TEST(RstReadPDFTest, PageOfAMaskedImageSummarisesAsSeveralObjects) {
    // The rows differ only in colour space and sample count, so the checks show that these values
    // follow the image and are not fixed.
    const struct {
        const char* what;
        const char* space;
        int samples;
        const RstColorType* type;
    } rows[] = {
        {"colour image", "/DeviceRGB", 3, RstColorType::rgb()},
        {"grey image", "/DeviceGray", 1, RstColorType::gray()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string pixels(static_cast<size_t>(16 * 8 * row.samples), '\x80');
        const std::string mask(2 * 8, '\xF0'); // 16 x 8 bits: the left half of each row painted
        // The matrix draws the image 115.2 x 57.6 points large. At 72 points to the inch that is
        // 1.6 x 0.8 inches, so 16 x 8 pixels come to 10 dpi in both directions.
        const std::string bytes = pdfparsetest::one_page(
            "q 115.2 0 0 57.6 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
            [&](pdfparsetest::PdfBuilder& b) {
                // Object 5 refers to the mask as 6 0 R, so the number given to the second stream
                // has to stay in step with it.
                b.add_stream(5,
                             std::string("/Type /XObject /Subtype /Image /Width 16 /Height 8 /ColorSpace ") +
                                 row.space + " /BitsPerComponent 8 /Mask 6 0 R",
                             pixels);
                b.add_stream(6, "/Type /XObject /Subtype /Image /Width 16 /Height 8 /ImageMask true", mask);
            });
        const std::string pdf = temp_path("masked-image.pdf");
        write_file(pdf, bytes);
        FileInputStorage file(pdf);
        RstPrivateHeaderPtr<RstReadPDFHeader> header(RstReadPDF::private_header(&file, 1));
        ASSERT_TRUE(header);
        const RstHeader& h = header->rst_header();
        EXPECT_EQ(h.coding, 22);
        EXPECT_EQ(h.bits_per_sample, 8);
        EXPECT_EQ(h.samples_per_pixel, row.samples);
        EXPECT_EQ(h.color_type, row.type);
        EXPECT_EQ(header->x_resolution(), 10u); // 16 pixels over 1.6 inches
    }
}

// The header of a page needs its records, not its pixels: making it decodes no image, and reading the page
// through it decodes each of the page's Flate images once (decoded twice, a large page costs twice).
TEST(RstReadPDFTest, APageHeaderDecodesNoImageAndThePageDecodesEachOnce) {
    const std::string samples(static_cast<size_t>(64 * 48), '\x60');
    const std::string image = "/Type /XObject /Subtype /Image /Width 64 /Height 48 /BitsPerComponent 8 "
                              "/ColorSpace /DeviceGray /Filter /FlateDecode";
    // Two 64 x 48 images are placed side by side, the second moved right by 64 points. Together
    // they fill the 128 x 48 MediaBox at one pixel per point, so composing needs no scaling.
    const std::string bytes = pdfparsetest::one_page(
        "q 64 0 0 48 0 0 cm /Im0 Do Q q 64 0 0 48 64 0 cm /Im1 Do Q",
        "<< /XObject << /Im0 5 0 R /Im1 6 0 R >> >>",
        [&](pdfparsetest::PdfBuilder& b) {
            b.add_stream(5, image, pdfparsetest::zlib_of(samples));
            b.add_stream(6, image, pdfparsetest::zlib_of(samples));
        },
        "/MediaBox [0 0 128 48]");
    const std::string pdf = temp_path("two-flate-images.pdf");
    write_file(pdf, bytes);
    FileInputStorage file(pdf);
    // The counter may already have been raised by earlier tests in the same process, so only
    // differences from this value are checked.
    const uint64_t before = rstPDFImagesDecoded();
    RstPrivateHeaderPtr<RstReadPDFHeader> header(RstReadPDF::private_header(&file, 1));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->rst_header().width, 128);
    EXPECT_EQ(rstPDFImagesDecoded() - before, 0u) << "the header decoded images";
    RstHeader h;
    // Reads the page through the header made above. The counter is looked at only after all lines
    // are read, so decoding that happens while lines are delivered is counted as well.
    const std::vector<uint8_t> pixels = composed(RstReadPDF::create_from_header(&file, header.get()), h);
    EXPECT_EQ(rstPDFImagesDecoded() - before, 2u) << "each image is decoded once";
    ASSERT_EQ(pixels.size(), size_t{128} * 48);
    // Both images are filled with 0x60, so all 6144 pixels must have that value. A gap between the
    // images or a missing one would leave pixels of another value.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0x60), 128 * 48);
}

// Giving img2pdf the same JPEG twice makes a document of two pages. The page count must be 2
// whichever page is asked for, and the resolution must match the 150 dpi set on the command line.
TEST(RstReadPDFTest, FormatProbeKnowsPdfPages) {
    const std::vector<uint8_t> jpeg = cjpeg_bytes(32, 16, 3, page_pixels(32, 16, 3));
    write_file(temp_path("probe.jpg"), std::string(jpeg.begin(), jpeg.end()));
    ASSERT_EQ(run_tool("img2pdf -s 150dpi -o " + temp_path("probe.pdf") + " " + temp_path("probe.jpg") + " " +
                       temp_path("probe.jpg"))
                  .status,
              0);
    FileInputStorage pdf(temp_path("probe.pdf"));
    for (int page : {1, 2}) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&pdf, page));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->format.code(), RstImageFormat::PDF);
        EXPECT_EQ(info->page_count(), 2);
        EXPECT_EQ(info->x_resolution, 150);
        EXPECT_EQ(info->width, 32);
    }
    // A page past the last gives no info object at all, rather than the info of some other page.
    EXPECT_EQ(RstImageInfo::create(&pdf, 3), nullptr);
    // The same JPEG outside a PDF must still be recognised as JPEG, so the PDF probe may not claim
    // files of other formats.
    FileInputStorage plain(temp_path("probe.jpg"));
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&plain, 1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->format.code(), RstImageFormat::JPEG);
}

// Each refused call must leave a report with the right status and the name of the function that
// made it. The document has a single page, so page 2 is the first one out of range.
TEST(RstReadPDFTest, Refusals) {
    const std::vector<uint8_t> jpeg = cjpeg_bytes(16, 8, 1, page_pixels(16, 8, 1));
    write_file(temp_path("one.jpg"), std::string(jpeg.begin(), jpeg.end()));
    ASSERT_EQ(run_tool("img2pdf -o " + temp_path("one.pdf") + " " + temp_path("one.jpg")).status, 0);
    FileInputStorage file(temp_path("one.pdf"));
    struct Case {
        const char* reason;
        std::function<void()> call;
        int32_t status;
        const char* text;
    };
    // Page 0 and a missing storage are refused at the entry point itself. A page past the last is
    // reported by RstReadPDFToMRCCanvasImpl::initiate(), which shows that RstReadPDF::create()
    // reads its page through the canvas reader.
    const std::vector<Case> cases = {
        {"page 0", [&] { RstReadPDF::create(&file, 0); }, INVALID_PARAM, "RstReadPDF::create()"},
        {"no storage", [&] { RstReadPDF::create(nullptr, 1); }, INVALID_PARAM, "RstReadPDF::create()"},
        {"page past the last", [&] { RstReadPDF::create(&file, 2); }, INVALID_PAGE_NUMBER,
         "RstReadPDFToMRCCanvasImpl::initiate()"},
        {"canvas of page 0", [&] { RstReadPDFToMRCCanvas::create(&file, 0); }, INVALID_PARAM,
         "RstReadPDFToMRCCanvas::create()"},
        {"header without storage", [&] { RstReadPDF::private_header(nullptr, 1); }, INVALID_PARAM,
         "RstReadPDF::private_header()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A new recorder for each case keeps the reports of one call from being taken for those of
        // the next.
        rsttest::ReportRecorder recorder;
        c.call();
        // back() on an empty list is undefined, so a call that reports nothing ends the test here.
        // Only the last report is compared; earlier ones are allowed.
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().back().status, c.status);
        EXPECT_EQ(recorder.all().back().text, c.text);
    }
    // A page past the last has no header, and the probe says nothing of it.
    rsttest::ReportRecorder recorder;
    // The same page number that makes create() report INVALID_PAGE_NUMBER gives a silent null
    // here, so a caller can probe for a page without raising an error.
    EXPECT_EQ(RstReadPDF::private_header(&file, 2), nullptr);
    EXPECT_TRUE(recorder.all().empty());
}

} // namespace read_pdf_test
