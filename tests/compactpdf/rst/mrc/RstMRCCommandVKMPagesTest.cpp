// One segmentation command over several pages keeps their page-sized buffers from page to page: pages
// of different sizes made by one command give the canvases that each page gives to a command of its own.

#include "compactpdf/rst/mrc/RstMRCCanvas.h"
#include "compactpdf/rst/mrc/RstMRCCommandVKM.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace commandpages {
namespace {

const std::string kParameters = std::string(NLAY_RESOURCE_DIR) + "/nlay300.cfg";

// A YCbCr page over a copy of its pixels.
class Page : public RstRead {
public:
    Page(std::vector<uint8_t> pixels, int width, int height)
        : m_pixels(std::move(pixels)), m_width(width), m_height(height) {}
    void header(RstHeader& out) override {
        out = RstHeader();
        out.width = m_width;
        out.height = m_height;
        out.bits_per_sample = 8;
        out.samples_per_pixel = 3;
        out.color_type = RstColorType::ycbcr();
    }
    int read(uint8_t* line) override {
        if (m_next >= m_height)
            return 0;
        const size_t n = static_cast<size_t>(m_width) * 3;
        std::copy_n(m_pixels.begin() + static_cast<std::ptrdiff_t>(m_next * n), n, line);
        ++m_next;
        return static_cast<int>(n);
    }
    void reset() override { m_next = 0; }

private:
    std::vector<uint8_t> m_pixels;
    int m_width, m_height;
    size_t m_next = 0;
};

// Text lines of dark, red and blue glyph boxes on noisy paper (YCbCr); pitch sets where lines end.
std::vector<uint8_t> TextPage(int width, int height, int pitch, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < p.size(); i += 3) {
        p[i] = static_cast<uint8_t>(236 + random() % 9);
        p[i + 1] = 126;
        p[i + 2] = 130;
    }
    const uint8_t inks[3][3] = {{21, 128, 127}, {78, 102, 219}, {44, 206, 116}}; // dark, red, blue
    for (int top = 20; top + 36 < height; top += pitch) {
        const uint8_t* ink = inks[(top / pitch) % 3];
        for (int left = 16; left + 30 < width; left += 22 + static_cast<int>(random() % 8)) {
            const int gw = 10 + static_cast<int>(random() % 8), gh = 18 + static_cast<int>(random() % 12);
            for (int y = top; y < top + gh; ++y)
                for (int x = left; x < left + gw; ++x) {
                    if (!(x < left + 3 || x >= left + gw - 3 || y < top + 3 || y >= top + gh - 3))
                        continue;
                    std::copy_n(ink, 3, &p[(static_cast<size_t>(y) * width + x) * 3]);
                }
        }
    }
    return p;
}

// The byte count and a 64-bit FNV-1a hash of every line a reader gives (then released): failures show
// which object differs without printing its bytes.
std::string Lines(RstRead* reader) {
    uint64_t hash = 14695981039346656037ull;
    size_t bytes = 0;
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    for (int n; (n = reader->read(line.data())) > 0;) {
        for (int i = 0; i < n; ++i)
            hash = (hash ^ line[static_cast<size_t>(i)]) * 1099511628211ull;
        bytes += static_cast<size_t>(n);
    }
    reader->release();
    return std::to_string(bytes) + " bytes, hash " + std::to_string(hash);
}

// The canvas's objects: place, colour and the lines of their images and masks.
std::vector<std::string> Objects(const RstMRCCanvas& canvas) {
    std::vector<std::string> out;
    for (const RstMRCCanvas::MRCObject* object : canvas.objects) {
        std::ostringstream s;
        s << object->left << ' ' << object->top << ' ' << object->right << ' ' << object->bottom << ' ';
        if (const auto* image = dynamic_cast<const RstMRCCanvas::UnmaskedImage*>(object)) {
            s << "image " << Lines(image->image());
        } else if (const auto* layer = dynamic_cast<const RstMRCCanvas::MaskedColor*>(object)) {
            s << "layer";
            for (uint8_t v : layer->color().values)
                s << ' ' << static_cast<int>(v);
            s << ' ' << Lines(layer->mask());
        } else {
            s << "other";
        }
        out.push_back(s.str());
    }
    return out;
}

struct Spec {
    int width, height, pitch;
    uint32_t seed;
};

std::vector<std::string> Make(RstMRCCommandVKM& command, const Spec& spec) {
    std::unique_ptr<RstMRCCanvas> canvas(command.make(
        new Page(TextPage(spec.width, spec.height, spec.pitch, spec.seed), spec.width, spec.height), 300.0));
    EXPECT_TRUE(canvas);
    return canvas ? Objects(*canvas) : std::vector<std::string>{};
}

TEST(RstMRCCommandVKMPagesTest, PagesOfOneCommandGiveTheCanvasesOfPagesAlone) {
    // Sizes near enough for the second page to take the first page's buffers, then a smaller page that
    // takes fresh ones, then the first size again.
    const Spec pages[] = {{600, 2300, 44, 1}, {580, 2100, 53, 2}, {420, 1500, 47, 3}, {600, 2300, 44, 4}};
    RstMRCCommandVKM job(kParameters.c_str());
    for (const Spec& spec : pages) {
        SCOPED_TRACE(std::to_string(spec.width) + "x" + std::to_string(spec.height));
        const std::vector<std::string> together = Make(job, spec);
        RstMRCCommandVKM alone(kParameters.c_str());
        const std::vector<std::string> own = Make(alone, spec);
        ASSERT_GT(own.size(), 2u) << "the page has layers";
        EXPECT_EQ(together, own);
    }
}

} // namespace
} // namespace commandpages
