// The second pass of linearised documents, tuned for speed: the exact bytes of both second passes (JPEG
// pages read back and written again by the MRC page writer; other pages copied object by object and
// renumbered) stay those pinned here, and the first pass's file is parsed once for the whole document.
// The creation date and the creator's version are blanked before the checksum (both keep their length,
// so every offset of the file is still pinned).

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/pdf/RstLinearPageRewrite.h"
#include "compactpdf/rst/pdf/RstWritePDF.h"
#include "compactpdf/rst/pdf/RstWritePDFMRC.h"
#include "compactpdf/rst/pdf/RstWritePDFMRCOption.h"
#include "compactpdf/rst/pdf/RstWritePDFManager.h"
#include "compactpdf/rst/pdf/RstWritePDFOption.h"
#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"
#include "tests/compactpdf/rst/GoldenChecksum.h"
#include "tests/compactpdf/rst/pdf/PdfTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace pdftest;

std::vector<uint8_t> noisy_page(int width, int height, int samples, uint32_t seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * samples);
    for (size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto row = static_cast<int>(i / static_cast<size_t>(width * samples));
        pixels[i] = static_cast<uint8_t>((row * 3 + static_cast<int>(i % 97) + ((seed >> 16) & 15)) & 0xFF);
    }
    return pixels;
}

// Page k of a job: letter j a JPEG page (grey or RGB, a thumbnail on every third, rotation every fifth),
// g a raw grey page, p a palette page, m an MRC canvas of an image and a masked colour.
void write_page(RstWritePDFManager* manager, char kind, int k) {
    const auto seed = static_cast<uint32_t>(k * 7919 + 1);
    if (kind == 'j') {
        const int samples = k % 2 == 0 ? 3 : 1;
        const int width = 40 + 8 * (k % 4);
        const int height = 32 + 8 * (k % 3);
        const RstHeader h =
            make_header(width, height, 8, samples, samples == 3 ? RstColorType::rgb() : RstColorType::gray());
        const RstWritePDFOption option(4, 72, k % 3 == 0, 75, 0, k % 5 == 4 ? 90u : 0u);
        write_image_page(manager, raw_reader(h, noisy_page(width, height, samples, seed)), option);
    } else if (kind == 'g') {
        const RstHeader h = make_header(48, 32, 8, 1, RstColorType::gray());
        write_image_page(manager, raw_reader(h, noisy_page(48, 32, 1, seed)),
                         RstWritePDFOption(0, 72, k % 3 == 0, 75, 0, 0));
    } else if (kind == 'p') {
        RstHeader h = make_header(32, 24, 8, 1, RstColorType::rgb());
        const uint8_t table[] = {250, 10, 10, 10, 10, 250, 10, 250, 10};
        h.colormap = RstCountedHandle<RstColormap>(new RstColormap(8, 3, 3, table));
        std::vector<uint8_t> pixels(32 * 24);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = static_cast<uint8_t>((i / 32 + i / 5) % 3);
        }
        write_image_page(manager, raw_reader(h, pixels), RstWritePDFOption(0, 72, false, 75, 0, 0));
    } else {
        write_canvas_page(manager, noisy_page(60, 40, 3, seed));
    }
}

// The bytes with what depends on the day and on the release overwritten by as many fixed characters.
std::vector<uint8_t> steady_bytes(std::string pdf) {
    for (const std::string& key : {std::string("/CreationDate (D:"), std::string("/Creator (")}) {
        for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
            for (size_t i = at + key.size(); i < pdf.size() && pdf[i] != ')'; ++i) {
                pdf[i] = 'x';
            }
        }
    }
    return std::vector<uint8_t>(pdf.begin(), pdf.end());
}

TEST(RstLinearOutputGoldenTest, LinearisedJobsKeepTheirBytes) {
    struct Case {
        const char* name;
        std::string kinds;
        size_t size;
        uint64_t checksum;
        bool rewritten; ///< the pages came through the MRC page writer, which names the page image /Im0
    };
    const std::vector<Case> cases = {
        {"linear_jpeg_pages", std::string(14, 'j'), 34839, 0x2c70c0a0d49e30d8ull, true},
        {"linear_copied_pages", "gpmjgpmjgmpgjm", 31284, 0x8c2b6d5e1e268639ull, false},
    };
    RstLinearPageRewrite::install();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pipelinetest::ReportLog log;
        MemoryOutputStorage storage(1 << 21);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, true);
        ASSERT_NE(manager, nullptr);
        for (size_t k = 0; k < c.kinds.size(); ++k) {
            write_page(manager, c.kinds[k], static_cast<int>(k));
        }
        manager->destroy();
        for (const pipelinetest::Report& r : log.all()) {
            ADD_FAILURE() << "report " << r.status << " " << r.text;
        }
        const std::string pdf = text_of(storage);
        EXPECT_NE(pdf.find("/Linearized 1"), std::string::npos);
        EXPECT_EQ(pdf.find("/Imb ") == std::string::npos, c.rewritten);
        EXPECT_EQ(pdf.size(), c.size);
        rsttest::expect_checksum(c.name, steady_bytes(pdf), c.checksum);
    }
}

// Each parse of a PDF file reserves its block pool once: counting the reservations counts the parses.
int g_parses = 0;

void* counting_reserve(size_t bytes) {
    ++g_parses;
    return std::malloc(bytes);
}

TEST(RstLinearOutputGoldenTest, SecondPassParsesTheFileOnce) {
    RstLinearPageRewrite::install();
    for (size_t pages : {size_t{1}, size_t{9}}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        pipelinetest::ReportLog log;
        MemoryOutputStorage storage(1 << 21);
        RstWritePDFManager* manager = RstWritePDFManager::create(&storage, nullptr, true);
        ASSERT_NE(manager, nullptr);
        for (size_t k = 0; k < pages; ++k) {
            write_page(manager, 'j', static_cast<int>(k));
        }
        g_parses = 0;
        rstPDFState.reserve = counting_reserve;
        manager->destroy();
        rstPDFState.reserve = nullptr;
        EXPECT_TRUE(log.all().empty());
        const std::string pdf = text_of(storage);
        EXPECT_NE(pdf.find("/Linearized 1"), std::string::npos);
        EXPECT_EQ(pdf.find("/Imb "), std::string::npos) << "the pages came through the page reader";
        EXPECT_EQ(g_parses, 1);
    }
}

} // namespace
