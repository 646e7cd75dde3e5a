// The high-compression PDF as the programs people use show it: scan-like pages with many masks (colour
// and grey, one page and several, and a linearised document) pass qpdf's check without a warning, and
// Ghostscript, MuPDF and poppler render every page exactly as they rendered the file before its objects
// were framed more tightly. The renderings are pinned by checksum (taken from the file the writer made
// before its mask objects lost their separate length objects) and, so that the pin is not a bare hash,
// every page seen at 100 dpi still matches the page given with the tolerance of the other MRC tests.

#include "tests/compactpdf/interface/KqLibrarySupport.h"
#include "tests/compactpdf/rst/GoldenChecksum.h"
#include "tests/compactpdf/rst/PdfRenderers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mrcrenderers {
namespace {

using namespace kqtest;

// A 300 dpi page of text in red, blue and black on a tinted paper, with a photograph of smooth shades
// and a dark bar beside the text, and a little noise: the segmentation cuts it into a background and
// many masks of flat colour.
Image scan_like_page(bool flipped) {
    Image page = coloured_page(document_page(150));
    if (flipped) {
        std::reverse(page.pixels.begin(), page.pixels.end());
        for (size_t i = 0; i + 2 < page.pixels.size(); i += 3)
            std::swap(page.pixels[i], page.pixels[i + 2]);
    }
    const int top = page.height * 3 / 4;
    for (int y = top; y < page.height - 40; ++y)
        for (int x = page.width / 2; x < page.width - 40; ++x) {
            uint8_t* p = page.at(x, y);
            const int tex = ((x * 7 + y * 13) % 23) - 11;
            p[0] = static_cast<uint8_t>(std::clamp(60 + (x * 150) / page.width + tex, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(90 + ((y - top) * 300) / page.height + tex, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(170 - (x + y) / 20 + tex, 0, 255));
        }
    uint32_t seed = 7u;
    for (uint8_t& v : page.pixels) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(
            std::clamp(static_cast<int>(v) + static_cast<int>((seed >> 16) % 5) - 2, 0, 255));
    }
    return page;
}

// Writes pages into pdf through the exports: format 1 (MRC), or format 0 linearised.
void convert(const Sandbox& box, const std::string& pdf, const std::vector<const Image*>& pages,
             bool linear) {
    const std::vector<std::string> out =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            KQPDFJpegParam jpeg{4, -1, -1, 1};
            lines.push_back(std::to_string(linear ? api.init(pdf.c_str(), 0, &cfg, &jpeg, nullptr)
                                                  : api.init(pdf.c_str(), 1, &cfg, nullptr)));
            for (const Image* page : pages) {
                KQPageDesc desc{
                    1, page->samples == 1 ? 1 : 0, page->width, page->height, page->samples, 8, 300, 1};
                lines.push_back(std::to_string(api.page(page->pixels.data(), &desc, nullptr, nullptr)));
            }
            lines.push_back(std::to_string(api.end()));
        });
    ASSERT_EQ(out, std::vector<std::string>(pages.size() + 2, "0"));
}

using rsttest::name_of;
using rsttest::Renderer;

// The bytes of page (1-based) rendered at 100 dpi in RGB by one renderer, as a binary PPM; empty when the
// renderer failed.
std::vector<uint8_t> rendering(const Sandbox& box, const std::string& pdf, int page, Renderer r) {
    const std::string out = box.path(std::string("render-") + name_of(r) + "-" + std::to_string(page));
    const std::string command = rsttest::render_command(r, pdf, page, out);
    const ToolResult result = run_tool(command + " 2>&1");
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    const std::string bytes = read_file(out + ".ppm");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

struct Pinned {
    const char* document;
    int page;
    Renderer renderer;
    uint64_t checksum;
};

// Renderings of the files as the writer made them with an indirect length object after every stream.
const Pinned kPinned[] = {
    {"colour", 1, Renderer::Ghostscript, 0x2c5751776993f4d9ull},
    {"colour", 1, Renderer::MuPdf, 0x2cb1d6539c1e5f8full},
    {"colour", 1, Renderer::Poppler, 0x90e40b41f8183212ull},
    {"grey", 1, Renderer::Ghostscript, 0xdf09391e998c075aull},
    {"grey", 1, Renderer::MuPdf, 0xf71b1d5abb4c0c1eull},
    {"grey", 1, Renderer::Poppler, 0xcc601320f15692c9ull},
    {"pages", 1, Renderer::Ghostscript, 0x2c5751776993f4d9ull},
    {"pages", 1, Renderer::MuPdf, 0x2cb1d6539c1e5f8full},
    {"pages", 1, Renderer::Poppler, 0x90e40b41f8183212ull},
    {"pages", 2, Renderer::Ghostscript, 0xdf09391e998c075aull},
    {"pages", 2, Renderer::MuPdf, 0xf71b1d5abb4c0c1eull},
    {"pages", 2, Renderer::Poppler, 0xcc601320f15692c9ull},
    {"pages", 3, Renderer::Ghostscript, 0x5badb97e71be9566ull},
    {"pages", 3, Renderer::MuPdf, 0x7f0ff15f2f194dd9ull},
    {"pages", 3, Renderer::Poppler, 0x9bad24056655dec1ull},
    {"linear", 1, Renderer::Ghostscript, 0xbd839aeb0da1838aull},
    {"linear", 1, Renderer::MuPdf, 0x7839e9b485d74e83ull},
    {"linear", 1, Renderer::Poppler, 0x99ae9649f6cd694bull},
    {"linear", 2, Renderer::Ghostscript, 0x2807830825950c5cull},
    {"linear", 2, Renderer::MuPdf, 0x5513135ad4e35245ull},
    {"linear", 2, Renderer::Poppler, 0x8f317da64d3dc4d8ull},
};

TEST(KQMrcRenderersTest, EveryRendererShowsThePagesAsBefore) {
    const Image colour = scan_like_page(false);
    const Image other = scan_like_page(true);
    const Image grey = grey_of(colour);
    ASSERT_GT(colour.width, 0);
    struct Document {
        const char* name;
        std::vector<const Image*> pages;
        bool linear;
    };
    const std::vector<Document> documents = {
        {"colour", {&colour}, false},
        {"grey", {&grey}, false},
        {"pages", {&colour, &grey, &other}, false},
        {"linear", {&colour, &grey}, true},
    };
    Sandbox box;
    for (const Document& d : documents) {
        SCOPED_TRACE(d.name);
        const std::string pdf = box.path(std::string(d.name) + ".pdf");
        convert(box, pdf, d.pages, d.linear);
        const ToolResult check = run_tool("qpdf --check '" + pdf + "' 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
            << check.output;
        EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        if (d.linear) {
            EXPECT_NE(check.output.find("File is linearized"), std::string::npos) << check.output;
        } else {
            // Pages of flat-coloured text: the background and a mask for every colour region.
            EXPECT_GE(count_of(read_file(pdf), "/ImageMask true"), 8 * d.pages.size());
        }
        for (size_t p = 0; p < d.pages.size(); ++p) {
            const Image& page = *d.pages[p];
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const Image shown = render_pdf(pdf, static_cast<int>(p) + 1, 300, page.samples == 1);
            ASSERT_EQ(shown.width, page.width);
            ASSERT_EQ(shown.height, page.height);
            EXPECT_GE(psnr(box3(shown), box3(page)), 30.0);
        }
        for (const Pinned& pin : kPinned) {
            if (std::string(pin.document) != d.name)
                continue;
            const std::string what =
                std::string(d.name) + "_p" + std::to_string(pin.page) + "_" + name_of(pin.renderer);
            SCOPED_TRACE(what);
            rsttest::expect_checksum("mrc_render_" + what, rendering(box, pdf, pin.page, pin.renderer),
                                     pin.checksum);
        }
    }
}

} // namespace
} // namespace mrcrenderers
