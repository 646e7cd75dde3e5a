#pragma once
// Helpers of the PDF writer tests: in-memory documents, raw and coded test readers, and the Debian tools
// (qpdf, pdfimages, ghostscript, cjpeg) run on files in a temporary folder.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstByteArray.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadCodeFromByteArray.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFMRCOption.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"
#include "tests/common/ScratchFolder.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pdftest {

inline RstHeader make_header(int width, int height, int bits, int samples, const RstColorType* type,
                             int32_t coding = RstHeader::CODING_RAW) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = bits;
    h.samples_per_pixel = samples;
    h.color_type = type;
    h.coding = coding;
    return h;
}

// A raw reader over a copy of pixels (rows of (width x samples x bits + 7) / 8 bytes).
inline RstRead* raw_reader(const RstHeader& h, const std::vector<uint8_t>& pixels) {
    return RstReadRawFromByteArray::create(RstByteArray{pixels.data(), static_cast<int32_t>(pixels.size())},
                                           h, static_cast<uint32_t>(h.raw_line_bytes()), false, false);
}

// A coded reader over a copy of code.
inline RstRead* code_reader(const RstHeader& h, const std::vector<uint8_t>& code) {
    return RstReadCodeFromByteArray::create(RstByteArray{code.data(), static_cast<int32_t>(code.size())}, h,
                                            false);
}

// A 1-bit mask of width x height (1 = mask pixel) set inside [x0, x1] x [y0, y1].
inline std::vector<uint8_t> mask_bits(int width, int height, int x0, int x1, int y0, int y1) {
    const int pitch = (width + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(pitch * height), 0);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            bits[static_cast<size_t>(y * pitch + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return bits;
}

/// Writes one image page of `input` into the document of `manager`.
inline void write_image_page(RstWritePDFManager* manager, RstRead* input, const RstWritePDFOption& option) {
    RstWritePDF* writer = RstWritePDF::create(input, manager, &option);
    ASSERT_NE(writer, nullptr);
    while (writer->write()) {
    }
    writer->release();
}

/// Writes one MRC page of 120 x 80 at 72 dpi: a 60 x 40 RGB image (`rgb`) at the top left and a red
/// masked colour beside it, on white.
inline void write_canvas_page(RstWritePDFManager* manager, const std::vector<uint8_t>& rgb) {
    using Canvas = RstMRCCanvas;
    Canvas* canvas = Canvas::create(120, 80, Canvas::ConstantColor({255, 255, 255}, RstColorType::rgb(), 8));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(
        raw_reader(make_header(60, 40, 8, 3, RstColorType::rgb()), rgb), {0, 59, 0, 39}));
    canvas->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({200, 0, 0}, RstColorType::rgb(), 8),
        raw_reader(make_header(40, 40, 1, 1, RstColorType::gray_reverse()), mask_bits(40, 40, 0, 19, 0, 39)),
        {70, 109, 20, 59}));
    RstWritePDFMRCOption option(72, false, 0);
    RstWritePDFMRC* writer = RstWritePDFMRC::create(canvas, manager, nullptr, &option);
    ASSERT_NE(writer, nullptr);
    while (writer->write()) {
    }
    writer->release();
}

inline std::string text_of(OutputStorage& storage) {
    const std::vector<uint8_t> bytes = pipelinetest::stored_bytes(storage);
    return std::string(bytes.begin(), bytes.end());
}

// A file of this process's scratch folder, which goes with everything in it when the process ends.
inline std::string temp_path(const std::string& name) {
    static const sdtest::ScratchFolder dir("rstpdf");
    return dir.file(name);
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ToolResult {
    int status;
    std::string output;
};

// Runs a shell command, its standard output and error collected.
inline ToolResult run_tool(const std::string& command) {
    const std::string out = temp_path("tool.out");
    const int status = std::system((command + " >" + out + " 2>&1").c_str());
    return ToolResult{status, read_file(out)};
}

// JPEG bytes made by cjpeg from a PPM (3 samples) or PGM (1 sample) of the given pixels.
/// Every page of a PDF rendered by Ghostscript at 36 dpi, one string of pixels a page.
inline std::vector<std::string> render_pages(const std::string& pdf, const std::string& name) {
    const std::string prefix = temp_path(name);
    run_tool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r36 -o " + prefix + "-%d.ppm " + pdf);
    std::vector<std::string> pages;
    for (int page = 1;; ++page) {
        const std::string path = prefix + "-" + std::to_string(page) + ".ppm";
        std::string bytes = read_file(path);
        if (bytes.empty()) {
            break;
        }
        pages.push_back(std::move(bytes));
        std::remove(path.c_str());
    }
    return pages;
}

/// Writes a linearised document and its plain twin, then checks with qpdf that the first is linearised
/// without errors or warnings and with Ghostscript that both render the same `pages` pages.
inline void expect_linearised_like_plain(const std::string& linear, const std::string& plain,
                                         const std::string& name, size_t pages) {
    const std::string linearPath = temp_path(name + ".pdf");
    const std::string plainPath = temp_path(name + "-plain.pdf");
    write_file(linearPath, linear);
    write_file(plainPath, plain);
    const ToolResult lin = run_tool("qpdf --check-linearization " + linearPath);
    EXPECT_EQ(lin.status, 0) << lin.output;
    EXPECT_NE(lin.output.find("no linearization errors"), std::string::npos) << lin.output;
    const ToolResult check = run_tool("qpdf --check " + linearPath);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("File is linearized"), std::string::npos) << check.output;
    const std::vector<std::string> want = render_pages(plainPath, name + "-plain");
    const std::vector<std::string> got = render_pages(linearPath, name);
    EXPECT_EQ(want.size(), pages);
    EXPECT_TRUE(got == want) << "the linearised pages render differently";
}

inline std::vector<uint8_t> cjpeg_bytes(int width, int height, int samples,
                                        const std::vector<uint8_t>& pixels) {
    const std::string pnm = temp_path("in.pnm");
    const std::string jpg = temp_path("in.jpg");
    std::string bytes =
        (samples == 3 ? "P6\n" : "P5\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes.append(pixels.begin(), pixels.end());
    write_file(pnm, bytes);
    run_tool("cjpeg -quality 95 -sample 1x1 -outfile " + jpg + " " + pnm);
    const std::string code = read_file(jpg);
    return std::vector<uint8_t>(code.begin(), code.end());
}

struct Raster {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    // The mean of the 3 x 3 box around (x, y), per channel: the quality measure of MRC pages.
    std::vector<int> box(int x, int y) const {
        std::vector<int> sum(3, 0);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const size_t at =
                    (static_cast<size_t>(y + dy) * static_cast<size_t>(width) + static_cast<size_t>(x + dx)) *
                    3;
                for (int c = 0; c < 3; ++c) {
                    sum[static_cast<size_t>(c)] += rgb[at + static_cast<size_t>(c)];
                }
            }
        }
        for (int& v : sum) {
            v = (v + 4) / 9;
        }
        return sum;
    }
};

// Renders page 1 of a PDF file with ghostscript at dpi into RGB pixels.
inline Raster render(const std::string& pdf, int dpi) {
    const std::string ppm = temp_path("page.ppm");
    run_tool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r" + std::to_string(dpi) + " -o " + ppm + " " +
             pdf);
    const std::string bytes = read_file(ppm);
    Raster r;
    // Netpbm header: magic, width, height, maximum, separated by blanks and comment lines.
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 4 && at < bytes.size()) {
        if (bytes[at] == '#') {
            at = bytes.find('\n', at);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
            continue;
        }
        const size_t end = bytes.find_first_of(" \t\r\n", at);
        fields.push_back(bytes.substr(at, end - at));
        at = end;
    }
    if (fields.size() < 4 || fields[0] != "P6" || at == std::string::npos) {
        return Raster{};
    }
    r.width = std::stoi(fields[1]);
    r.height = std::stoi(fields[2]);
    const size_t start = at + 1;
    r.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end());
    return r;
}

} // namespace pdftest
