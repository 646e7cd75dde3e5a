#include "compactpdf/rst/pdf/RstReadPDF.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/FileInputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/RstReadPDFHeader.h"

#include "tests/compactpdf/rst/ops/FakeLineSource.h"
#include "tests/compactpdf/rst/ops/ReportRecorder.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace read_pdf_test {

using namespace pdftest;

/// Pixels of a test page: a ramp with a few sharp edges, in 1 or 3 samples.
std::vector<uint8_t> page_pixels(int width, int height, int samples) {
    std::vector<uint8_t> p(static_cast<size_t>(width * height * samples));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < samples; ++c) {
                const int v = (x * 7 + y * 3 + c * 50 + ((x / 9 + y / 5) % 2) * 90) % 256;
                p[static_cast<size_t>((y * width + x) * samples + c)] = static_cast<uint8_t>(v);
            }
        }
    }
    return p;
}

std::string pnm(int width, int height, int samples, const std::vector<uint8_t>& pixels) {
    std::string bytes =
        (samples == 3 ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes.append(pixels.begin(), pixels.end());
    return bytes;
}

/// Reads every line of page n of the PDF; the header of the reader in h.
std::vector<uint8_t> read_page(const std::string& pdf, uint32_t n, RstHeader& h) {
    FileInputStorage storage(pdf);
    RstRead* reader = nullptr;
    {
        rsttest::ReportRecorder recorder;
        reader = RstReadPDF::create(&storage, n);
        for (const auto& r : recorder.all()) {
            ADD_FAILURE() << "report " << r.status << " " << r.text;
        }
    }
    if (reader == nullptr) {
        ADD_FAILURE() << "no reader";
        return {};
    }
    h = RstHeader(reader);
    if (h.samples_per_pixel == 3 && h.color_type != RstColorType::rgb()) {
        // A JPEG page is read in the YCbCr its decoder gives; the expected pixels are RGB.
        reader = static_cast<RstRead*>(RstTransformColorTo::create(reader, RstColorType::rgb()));
        h = RstHeader(reader);
    }
    std::vector<uint8_t> out;
    for (const auto& line : rsttest::read_all(reader)) {
        out.insert(out.end(), line.begin(), line.end());
    }
    reader->release();
    return out;
}

/// 8-bit samples of a read page: 1-bit pages are expanded (black 0, white 255) by their colour type.
std::vector<uint8_t> eight_bit(const std::vector<uint8_t>& lines, const RstHeader& h) {
    if (h.bits_per_sample != 1) {
        return lines;
    }
    const size_t stride = static_cast<size_t>((h.width + 7) / 8);
    const bool setIsBlack = h.color_type == RstColorType::gray_reverse();
    std::vector<uint8_t> out;
    for (int y = 0; y < h.height; ++y) {
        for (int x = 0; x < h.width; ++x) {
            const bool set =
                (lines[static_cast<size_t>(y) * stride + static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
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
    for (int field = 0; field < 4; ++field) {
        at = bytes.find_first_not_of(" \t\r\n", at);
        at = bytes.find_first_of(" \t\r\n", at);
    }
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), bytes.end());
}

// Pages other programs wrote, read back into the pixels they hold: exactly where the data is lossless,
// and within the rounding of two JPEG decoders (ours against djpeg) where it is JPEG.
TEST(RstReadPDFTest, PagesOfOtherProgramsReadBackIntoTheirPixels) {
    const int w = 61, h = 37;
    const std::vector<uint8_t> gray = page_pixels(w, h, 1);
    const std::vector<uint8_t> rgb = page_pixels(w, h, 3);
    write_file(temp_path("gray.pgm"), pnm(w, h, 1, gray));
    write_file(temp_path("rgb.ppm"), pnm(w, h, 3, rgb));
    std::vector<uint8_t> bilevel(gray.size());
    for (size_t i = 0; i < gray.size(); ++i) {
        bilevel[i] = gray[i] < 128 ? 0 : 255;
    }
    write_file(temp_path("bilevel.pgm"), pnm(w, h, 1, bilevel));
    ASSERT_EQ(
        run_tool("cjpeg -quality 90 -outfile " + temp_path("gray.jpg") + " " + temp_path("gray.pgm")).status,
        0);
    ASSERT_EQ(run_tool("cjpeg -quality 90 -sample 1x1 -outfile " + temp_path("rgb.jpg") + " " +
                       temp_path("rgb.ppm"))
                  .status,
              0);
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

    struct Case {
        const char* reason;
        std::string command;  // writes out.pdf
        std::string expected; // netpbm file of the expected pixels
        int tolerance;
    };
    const std::string out = temp_path("out.pdf");
    const std::vector<Case> cases = {
        {"tiff2pdf, uncompressed gray", "tiff2pdf -o " + out + " " + temp_path("gray.tif"),
         temp_path("gray.pgm"), 0},
        {"tiff2pdf, G4", "tiff2pdf -o " + out + " " + temp_path("g4.tif"), temp_path("bilevel.pgm"), 0},
        {"img2pdf, gray JPEG", "img2pdf -o " + out + " " + temp_path("gray.jpg"), temp_path("gray.jpg.pgm"),
         2},
        {"img2pdf, colour JPEG", "img2pdf -o " + out + " " + temp_path("rgb.jpg"), temp_path("rgb.jpg.ppm"),
         3},
        {"img2pdf, G4 TIFF", "img2pdf -o " + out + " " + temp_path("g4.tif"), temp_path("bilevel.pgm"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const ToolResult made = run_tool(c.command);
        ASSERT_EQ(made.status, 0) << made.output;
        int samples = 0;
        const std::vector<uint8_t> expected = pnm_pixels(c.expected, samples);
        RstHeader header;
        const std::vector<uint8_t> got = eight_bit(read_page(out, 1, header), header);
        EXPECT_EQ(header.width, w);
        EXPECT_EQ(header.height, h);
        ASSERT_EQ(got.size() / static_cast<size_t>(w * h), static_cast<size_t>(samples));
        ASSERT_EQ(got.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            worst = std::max(worst, std::abs(got[i] - expected[i]));
        }
        EXPECT_LE(worst, c.tolerance)
            << "type rgb " << (header.color_type == RstColorType::rgb()) << " ycc "
            << (header.color_type == RstColorType::ycbcr()) << " got " << int(got[0]) << "," << int(got[1])
            << "," << int(got[2]) << " want " << int(expected[0]) << "," << int(expected[1]) << ","
            << int(expected[2]);
    }
}

} // namespace read_pdf_test
