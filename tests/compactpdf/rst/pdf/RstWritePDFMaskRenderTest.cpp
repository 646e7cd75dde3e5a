// MRC pages with many masks, written ordinarily and linearised, as qpdf, Ghostscript, MuPDF and poppler
// see them: qpdf finds no fault, each mask paints its colour exactly where its bits are set, and every
// renderer's pixels are those it gave for the same pages before the mask objects were framed more
// tightly (pinned by checksum, taken from the writer that followed every stream with a length object).

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "tests/compactpdf/rst/GoldenChecksum.h"
#include "tests/compactpdf/rst/PdfRenderers.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace maskrender {
namespace {

using namespace pdftest;
using pipelinetest::ReportLog;
using Canvas = RstMRCCanvas;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kGlyphWidth = 60;
constexpr int kGlyphHeight = 40;
constexpr int kStroke = 8;

// A hollow box of kStroke pixels: the shape of every mask (1 = painted).
std::vector<uint8_t> glyph_bits() {
    std::vector<uint8_t> bits = mask_bits(kGlyphWidth, kGlyphHeight, 0, kGlyphWidth - 1, 0, kGlyphHeight - 1);
    const std::vector<uint8_t> hole = mask_bits(kGlyphWidth, kGlyphHeight, kStroke, kGlyphWidth - 1 - kStroke,
                                                kStroke, kGlyphHeight - 1 - kStroke);
    for (size_t i = 0; i < bits.size(); ++i) {
        bits[i] = static_cast<uint8_t>(bits[i] & ~hole[i]);
    }
    return bits;
}

// Left and top of mask k of the 4 x 4 grid.
int glyph_left(int k) {
    return 12 + (k % 4) * 76;
}
int glyph_top(int k) {
    return 12 + (k / 4) * 56;
}

// The colour of mask k as RGB bytes; on a grey page the first byte is the grey level.
std::vector<uint8_t> glyph_colour(int k, bool grey) {
    if (grey) {
        return {static_cast<uint8_t>(10 + k * 9)};
    }
    return {static_cast<uint8_t>(k * 53 % 256), static_cast<uint8_t>(255 - k * 16),
            static_cast<uint8_t>(k * 97 % 256)};
}

// A page of sixteen masks over a smooth background; a colour page, or a grey one. A colour page of an
// ordinary document also shows an image through a mask.
Canvas* masks_canvas(bool grey, bool maskedImage) {
    const int samples = grey ? 1 : 3;
    const RstColorType* type = grey ? RstColorType::gray() : RstColorType::rgb();
    Canvas* canvas =
        Canvas::create(kWidth, kHeight, Canvas::ConstantColor(std::vector<uint8_t>(samples, 255), type, 8));
    std::vector<uint8_t> background(static_cast<size_t>(kWidth * kHeight * samples));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < samples; ++c) {
                background[static_cast<size_t>((y * kWidth + x) * samples + c)] =
                    static_cast<uint8_t>(200 + (x + y * (c + 1)) % 40);
            }
        }
    }
    canvas->objects.push_back(
        Canvas::UnmaskedImage::create(raw_reader(make_header(kWidth, kHeight, 8, samples, type), background),
                                      {0, kWidth - 1, 0, kHeight - 1}));
    for (int k = 0; k < 16; ++k) {
        const int left = glyph_left(k);
        const int top = glyph_top(k);
        canvas->objects.push_back(Canvas::MaskedColor::create(
            Canvas::ConstantColor(glyph_colour(k, grey), type, 8),
            raw_reader(make_header(kGlyphWidth, kGlyphHeight, 1, 1, RstColorType::gray_reverse()),
                       glyph_bits()),
            {left, left + kGlyphWidth - 1, top, top + kGlyphHeight - 1}));
    }
    if (!grey && maskedImage) {
        // A dark image seen through a mask of its left half.
        canvas->objects.push_back(Canvas::MaskedImage::create(
            raw_reader(make_header(40, 20, 8, 1, RstColorType::gray()), std::vector<uint8_t>(40 * 20, 30)),
            raw_reader(make_header(40, 20, 1, 1, RstColorType::gray_reverse()),
                       mask_bits(40, 20, 0, 19, 0, 19)),
            {270, 309, 215, 234}));
    }
    return canvas;
}

// A document of the pages (c colour, g grey) at 100 dpi, linearised or not. Masked images are for
// ordinary documents only: the linearised pages leave the colour page's masked image out.
std::string write_document(const std::string& pages, bool linear) {
    MemoryOutputStorage storage(1 << 20);
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, linear);
    EXPECT_NE(manager, nullptr);
    if (manager == nullptr) {
        return {};
    }
    for (char kind : pages) {
        Canvas* canvas = masks_canvas(kind == 'g', !linear);
        RstWritePDFMRCOption option(100, false, 0);
        option.jpeg.reduction = 1;
        RstWritePDFMRC* writer = RstWritePDFMRC::create(canvas, manager, nullptr, &option);
        EXPECT_NE(writer, nullptr);
        if (writer == nullptr) {
            break;
        }
        while (writer->write()) {
        }
        writer->release();
    }
    manager->destroy();
    return text_of(storage);
}

using rsttest::name_of;
using rsttest::Renderer;

// Page (1-based) rendered at 100 dpi in RGB as a binary PPM file's bytes.
std::string rendering(const std::string& pdf, int page, Renderer r) {
    const std::string out = temp_path(std::string("masks-") + name_of(r) + "-" + std::to_string(page));
    const std::string command = rsttest::render_command(r, pdf, page, out);
    const ToolResult result = run_tool(command);
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    return read_file(out + ".ppm");
}

// The RGB pixel at (x, y) of a binary PPM of kWidth x kHeight (its header may hold comments); -1s when
// the file is not such a PPM.
std::vector<int> pixel(const std::string& ppm, int x, int y) {
    std::vector<std::string> fields;
    size_t at = 0;
    while (fields.size() < 4 && at < ppm.size()) {
        if (ppm[at] == '#') {
            at = ppm.find('\n', at);
        } else if (std::isspace(static_cast<unsigned char>(ppm[at]))) {
            ++at;
        } else {
            const size_t end = ppm.find_first_of(" \t\r\n", at);
            fields.push_back(ppm.substr(at, end - at));
            at = end;
        }
    }
    const size_t start = at + 1;
    if (fields != std::vector<std::string>{"P6", std::to_string(kWidth), std::to_string(kHeight), "255"} ||
        at == std::string::npos || ppm.size() != start + kWidth * kHeight * 3u) {
        return {-1, -1, -1};
    }
    const size_t p = start + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 3;
    return {static_cast<uint8_t>(ppm[p]), static_cast<uint8_t>(ppm[p + 1]), static_cast<uint8_t>(ppm[p + 2])};
}

struct Pinned {
    const char* document;
    int page;
    Renderer renderer;
    uint64_t checksum;
};

const Pinned kPinned[] = {
    {"plain", 1, Renderer::Ghostscript, 0x819a25b45327911bull},
    {"plain", 1, Renderer::MuPdf, 0x3f087e9655922c94ull},
    {"plain", 1, Renderer::Poppler, 0x49f9cfa5c54aa390ull},
    {"plain", 2, Renderer::Ghostscript, 0x17b92e24a963c9b4ull},
    {"plain", 2, Renderer::MuPdf, 0x2031aaa809b9163bull},
    {"plain", 2, Renderer::Poppler, 0x173a24adadb4b1fdull},
    {"linear", 1, Renderer::Ghostscript, 0xead65c3dd9e5a31aull},
    {"linear", 1, Renderer::MuPdf, 0xfca8a381991965e3ull},
    {"linear", 1, Renderer::Poppler, 0x08be10bb5a7d8860ull},
    {"linear", 2, Renderer::Ghostscript, 0x17b92e24a963c9b4ull},
    {"linear", 2, Renderer::MuPdf, 0x2031aaa809b9163bull},
    {"linear", 2, Renderer::Poppler, 0x173a24adadb4b1fdull},
};

TEST(RstWritePDFMaskRenderTest, EveryRendererShowsTheMasksAsBefore) {
    ReportLog log;
    struct Document {
        const char* name;
        bool linear;
    };
    for (const Document& d : {Document{"plain", false}, Document{"linear", true}}) {
        SCOPED_TRACE(d.name);
        const std::string bytes = write_document("cg", d.linear);
        const std::string path = temp_path(std::string("masks-") + d.name + ".pdf");
        write_file(path, bytes);
        const ToolResult check = run_tool("qpdf --check " + path);
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
            << check.output;
        EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        if (d.linear) {
            const ToolResult lin = run_tool("qpdf --check-linearization " + path);
            EXPECT_EQ(lin.status, 0) << lin.output;
            EXPECT_NE(lin.output.find("no linearization errors"), std::string::npos) << lin.output;
        }
        for (int page = 1; page <= 2; ++page) {
            const bool grey = page == 2;
            SCOPED_TRACE("page " + std::to_string(page));
            for (Renderer r : {Renderer::Ghostscript, Renderer::MuPdf, Renderer::Poppler}) {
                SCOPED_TRACE(name_of(r));
                const std::string ppm = rendering(path, page, r);
                // Every mask paints its colour on its stroke and leaves its hole to the background.
                for (int k = 0; k < 16; ++k) {
                    const std::vector<uint8_t> c = glyph_colour(k, grey);
                    const std::vector<int> want =
                        grey ? std::vector<int>{c[0], c[0], c[0]} : std::vector<int>{c[0], c[1], c[2]};
                    const std::vector<int> stroke =
                        pixel(ppm, glyph_left(k) + kStroke / 2, glyph_top(k) + 20);
                    const std::vector<int> hole = pixel(ppm, glyph_left(k) + 30, glyph_top(k) + 20);
                    for (size_t ch = 0; ch < 3; ++ch) {
                        EXPECT_NEAR(stroke[ch], want[ch], 2) << "mask " << k << " channel " << ch;
                        EXPECT_GE(hole[ch], 190) << "mask " << k << " channel " << ch;
                    }
                }
                if (!grey && !d.linear) {
                    const std::vector<int> dark = pixel(ppm, 280, 225);
                    const std::vector<int> beside = pixel(ppm, 300, 225);
                    EXPECT_NEAR(dark[0], 30, 6) << "the masked image";
                    EXPECT_GE(beside[0], 190) << "outside the image's mask";
                }
                for (const Pinned& pin : kPinned) {
                    if (std::string(pin.document) == d.name && pin.page == page && pin.renderer == r) {
                        rsttest::expect_checksum(std::string("masks_") + d.name + "_p" +
                                                     std::to_string(page) + "_" + name_of(r),
                                                 std::vector<uint8_t>(ppm.begin(), ppm.end()), pin.checksum);
                    }
                }
            }
        }
    }
    for (const pipelinetest::Report& r : log.all()) {
        ADD_FAILURE() << "report " << r.status << " " << r.text;
    }
}

} // namespace
} // namespace maskrender
