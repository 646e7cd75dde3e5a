// The high-compression road pinned byte for byte on scan-like pages: what the segmentation, the masks'
// G4 coding, the background's reduction and JPEG coding and the thumbnail make must not move when their
// kernels are tuned for speed. Only the streams are pinned (images, thumbnails, page contents), not the
// objects that frame them, so the file's layout may change while every picture stays the same.

#include "tests/compactpdf/interface/KqLibrarySupport.h"
#include "tests/compactpdf/rst/GoldenChecksum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mrcgolden {
namespace {

using namespace kqtest;

// A deterministic generator (64-bit LCG), uniform in [0, 1).
struct Lcg {
    uint64_t state;
    double next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    int below(int n) { return static_cast<int>(next() * n); }
};

void fill_box(Image& page, int left, int top, int right, int bottom, const uint8_t* colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, page.width);
    bottom = std::min(bottom, page.height);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            std::memcpy(page.at(x, y), colour, 3);
}

// A 300 dpi colour page as a scanner gives it: lines of glyph-like strokes in black, red and blue on a
// tinted paper, a photograph of smooth shades with texture, a solid dark bar; then blurred and noisy, so
// no 8 x 8 block is flat.
Image scan_like_page(int width, int height) {
    Image page = make_image(width, height, 3, 0);
    const uint8_t paper[3] = {247, 242, 230};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(page.at(x, y), paper, 3);
    Lcg rng{2024};
    const uint8_t inks[3][3] = {{20, 18, 22}, {200, 30, 35}, {30, 50, 190}};
    // Text: lines 42 pixels apart, glyphs 18-30 pixels wide made of strokes 3-4 pixels thick.
    for (int line = 0; line * 42 + 80 < height / 2; ++line) {
        const uint8_t* ink = inks[line % 3];
        const int base = 60 + line * 42;
        for (int x = 60; x + 30 < width - 60;) {
            const int w = 18 + rng.below(13);
            const int h = 22 + rng.below(8);
            const int t = 3 + rng.below(2);
            const int top = base + (30 - h);
            const int shape = rng.below(4);
            fill_box(page, x, top, x + t, base, ink); // stem
            if (shape != 0)
                fill_box(page, x, top, x + w, top + t, ink); // top bar
            if (shape >= 2)
                fill_box(page, x + w - t, top, x + w, base, ink); // second stem
            if (shape == 3)
                fill_box(page, x, base - t, x + w, base, ink); // bottom bar
            x += w + 6 + (rng.below(7) == 0 ? 22 : 0);
        }
    }
    // A photograph: smooth shades with a fine texture.
    const int top = height / 2 + 40;
    for (int y = top; y < height - 60; ++y)
        for (int x = 60; x < width * 2 / 3; ++x) {
            uint8_t* p = page.at(x, y);
            const int tex = ((x * 7 + y * 13) % 23) - 11;
            p[0] = static_cast<uint8_t>(std::clamp(60 + (x * 150) / width + tex, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(90 + ((y - top) * 120) / height + tex, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(170 - ((x + y) * 80) / (width + height) + tex, 0, 255));
        }
    // A solid dark bar beside it.
    const uint8_t dark[3] = {4, 4, 6};
    fill_box(page, width * 2 / 3 + 40, top, width - 60, top + 200, dark);

    // Blur (3 x 3, weights 1 2 1) and noise (sum of four uniforms, sigma about 2.3 levels).
    Image scanned = page;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += page.at(x + dx, y + dy)[k] * (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1);
                scanned.at(x, y)[k] = static_cast<uint8_t>((sum + 8) / 16);
            }
    for (uint8_t& v : scanned.pixels) {
        const double n = (rng.next() + rng.next() + rng.next() + rng.next() - 2.0) * 4.0;
        v = static_cast<uint8_t>(std::clamp(static_cast<int>(v + n + (n < 0 ? -0.5 : 0.5)), 0, 255));
    }
    return scanned;
}

// The data of every stream of a PDF, in file order, each preceded by its size; metadata streams (which
// may carry dates) are left out. A stream's end is taken from a direct /Length where there is one.
std::vector<uint8_t> stream_bytes(const std::string& pdf, int* count) {
    std::vector<uint8_t> out;
    *count = 0;
    size_t at = 0;
    while ((at = pdf.find("stream", at)) != std::string::npos) {
        if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) {
            at += 6;
            continue;
        }
        const size_t dictStart = pdf.rfind("obj", at);
        const std::string dict = pdf.substr(dictStart, at - dictStart);
        size_t begin = at + 6;
        if (pdf.compare(begin, 2, "\r\n") == 0)
            begin += 2;
        else if (begin < pdf.size() && pdf[begin] == '\n')
            ++begin;
        size_t end = std::string::npos;
        const size_t len = dict.find("/Length ");
        if (len != std::string::npos) {
            const char* digits = dict.c_str() + len + 8;
            char* stop = nullptr;
            const long n = std::strtol(digits, &stop, 10);
            // "/Length 12 0 R" is a reference, not the length.
            const bool reference = stop != nullptr && std::strncmp(stop, " 0 R", 4) == 0;
            if (!reference && n >= 0 && begin + static_cast<size_t>(n) <= pdf.size())
                end = begin + static_cast<size_t>(n);
        }
        if (end == std::string::npos) {
            end = pdf.find("endstream", begin);
            if (end == std::string::npos)
                break;
            if (end > begin && pdf[end - 1] == '\n')
                --end;
            if (end > begin && pdf[end - 1] == '\r')
                --end;
        }
        if (dict.find("/Metadata") == std::string::npos) {
            const uint32_t size = static_cast<uint32_t>(end - begin);
            for (int k = 0; k < 4; ++k)
                out.push_back(static_cast<uint8_t>(size >> (8 * k)));
            out.insert(out.end(), pdf.begin() + static_cast<std::ptrdiff_t>(begin),
                       pdf.begin() + static_cast<std::ptrdiff_t>(end));
            ++*count;
        }
        at = end;
    }
    return out;
}

TEST(KQMrcGoldenTest, ScanLikePagesGiveTheSameStreams) {
    const Image colour = scan_like_page(1240, 1754); // A4 at 150 dpi in pixels, given as 300 dpi
    const Image grey = grey_of(colour);
    Sandbox box;
    const std::string pdf = box.path("golden.pdf");
    const std::vector<std::string> out =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            lines.push_back(std::to_string(api.init(pdf.c_str(), 1, &cfg, nullptr)));
            KQPageDesc desc{1, 0, colour.width, colour.height, 3, 8, 300, 1};
            lines.push_back(std::to_string(api.page(colour.pixels.data(), &desc, nullptr, nullptr)));
            KQPageDesc greyDesc{1, 1, grey.width, grey.height, 1, 8, 300, 1};
            lines.push_back(std::to_string(api.page(grey.pixels.data(), &greyDesc, nullptr, nullptr)));
            lines.push_back(std::to_string(api.end()));
        });
    ASSERT_EQ(out, (std::vector<std::string>{"0", "0", "0", "0"}));
    int count = 0;
    const std::vector<uint8_t> streams = stream_bytes(read_file(pdf), &count);
    EXPECT_GT(count, 6) << "two pages of masks, backgrounds and contents";
    rsttest::expect_checksum("mrc_scan_like_pages", streams, 0x421adb22933719f6ull);
}

// The pages of a job share the buffers of the segmentation while the parameter file stays the same: a page
// that follows another (of another size, of grey after colour, after a switch of resolution) must come out
// as it does in a job of its own.
TEST(KQMrcGoldenTest, PagesOfOneJobGiveTheStreamsOfPagesConvertedAlone) {
    struct Page {
        const char* reason;
        Image image;
        int dpi;
    };
    const Image first = scan_like_page(1000, 1400);
    const std::vector<Page> pages = {
        {"a colour page", first, 300},
        {"its grey twin: the label map again, a smaller enhanced page", grey_of(first), 300},
        {"a slightly smaller colour page: every buffer again, dirty", scan_like_page(960, 1380), 300},
        {"another resolution: another parameter file", first, 200},
        {"back to the first parameter file", scan_like_page(1000, 1400), 300},
    };
    Sandbox box;
    const std::string folder = resource_dir();
    LoadOptions options;
    // A parameter file for pages below 250 dpi and another from there up.
    options.ini =
        "[PARAM]\nCFG_NUMBER=2\nCFG_NAME00=nlay200.cfg\nCFG_RES00=0\nCFG_NAME01=nlay300.cfg\nCFG_RES01=250\n";
    const std::vector<std::string> out =
        run_loaded(box, options, [&](const Api& api, std::vector<std::string>& lines) {
            KQCfgDirectory cfg{2, folder.c_str()};
            auto convert = [&](const std::string& pdf, size_t from, size_t to) {
                lines.push_back(std::to_string(api.init(pdf.c_str(), 1, &cfg, nullptr)));
                for (size_t i = from; i < to; ++i) {
                    const Image& im = pages[i].image;
                    KQPageDesc desc{
                        1, im.samples == 1 ? 1 : 0, im.width, im.height, im.samples, 8, pages[i].dpi, 1};
                    lines.push_back(std::to_string(api.page(im.pixels.data(), &desc, nullptr, nullptr)));
                }
                lines.push_back(std::to_string(api.end()));
            };
            convert(box.path("job.pdf"), 0, pages.size());
            for (size_t i = 0; i < pages.size(); ++i)
                convert(box.path("alone" + std::to_string(i) + ".pdf"), i, i + 1);
        });
    ASSERT_EQ(out.size(), 2 + pages.size() + 3 * pages.size());
    for (const std::string& result : out)
        ASSERT_EQ(result, "0");
    int count = 0;
    const std::vector<uint8_t> together = stream_bytes(read_file(box.path("job.pdf")), &count);
    std::vector<uint8_t> alone;
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].reason);
        int n = 0;
        const std::vector<uint8_t> streams =
            stream_bytes(read_file(box.path("alone" + std::to_string(i) + ".pdf")), &n);
        EXPECT_GT(n, 2) << "a page of masks, a background and contents";
        alone.insert(alone.end(), streams.begin(), streams.end());
    }
    EXPECT_TRUE(together == alone) << "the job's streams (" << together.size()
                                   << " bytes) differ from the pages' alone (" << alone.size() << " bytes)";
}

} // namespace
} // namespace mrcgolden
