// Output format 2 through the exports: a multipage TIFF of YCbCr pages, JPEG-coded or uncompressed, that
// libtiff and its tools read page by page.

#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

/// A page with soft colour gradients and a few hard bars (JPEG keeps it within a clear tolerance).
Image gradient_page(int width, int height, int seed) {
    Image page = make_image(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = page.at(x, y);
            // Bars are 40 pixels wide and come back every 200. The seed moves them: seed 0 puts
            // them at x 0-39 and 200-239 of a 320-wide page, seed 2 at 120-159 of a 240-wide one.
            const bool bar = (x / 40 + seed) % 5 == 0;
            // No clamp is needed: red stays within 60-209, green within 81-200 and blue within
            // 90-149.
            p[0] = static_cast<uint8_t>(bar ? 30 : 60 + x * 150 / width);
            p[1] = static_cast<uint8_t>(bar ? 40 : 200 - y * 120 / height);
            p[2] = static_cast<uint8_t>(bar ? 160 : 90 + (x + y) * 60 / (width + height));
        }
    }
    return page;
}

/// The page as libtiff converts it to RGB.
Image read_rgb(TIFF* tif) {
    uint32_t w = 0, h = 0;
    // TIFFGetField leaves its argument untouched when a tag is absent, so the zeros above become
    // the failure value tested below.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    Image out;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.samples = 3;
    std::vector<uint32_t> rgba(static_cast<size_t>(w) * h);
    // The top-left orientation gives rows in the order Image stores them; libtiff's plain RGBA
    // call starts at the bottom. A failure returns an empty image, which the caller's size
    // assertions catch.
    if (w == 0 || TIFFReadRGBAImageOriented(tif, w, h, rgba.data(), ORIENTATION_TOPLEFT, 0) != 1) {
        return Image{};
    }
    for (uint32_t v : rgba) {
        out.pixels.push_back(static_cast<uint8_t>(TIFFGetR(v)));
        out.pixels.push_back(static_cast<uint8_t>(TIFFGetG(v)));
        out.pixels.push_back(static_cast<uint8_t>(TIFFGetB(v)));
    }
    return out;
}

TEST(KQMultipageTiffTest, Format2WritesPagesLibtiffReadsOneByOne) {
    Sandbox box;
    // Two TIFF pages at 150 dpi, a JPEG file without a resolution (taken at 200 dpi) and a page in memory
    // at 100 dpi, all in one job.
    const std::vector<Image> pages = {gradient_page(320, 200, 0), gradient_page(240, 180, 2),
                                      gradient_page(200, 120, 1), gradient_page(160, 100, 3)};
    const float dpi[] = {150, 150, 200, 100};
    std::vector<TiffPage> input;
    // Both pages go into one file, so a single file call must yield two output pages: three input
    // calls make four pages.
    for (size_t i = 0; i < 2; ++i) {
        TiffPage t{pages[i]};
        t.xdpi = 150;
        t.ydpi = 150;
        input.push_back(t);
    }
    const std::string source = box.path("scan.tif");
    write_tiff(source, input);
    const Image& photo = pages[2];
    // The PPM only feeds cjpeg. It carries no density, so the JPEG made from it states none
    // either.
    std::string ppm = "P6\n" + std::to_string(photo.width) + " " + std::to_string(photo.height) + "\n255\n";
    ppm.append(photo.pixels.begin(), photo.pixels.end());
    write_file(box.path("photo.ppm"), ppm);
    const std::string jpegFile = box.path("photo.jpg");
    ASSERT_EQ(
        run_tool("cjpeg -quality 95 -outfile '" + jpegFile + "' '" + box.path("photo.ppm") + "'").status, 0);
    const Image& memory = pages[3];

    struct Row {
        const char* why;
        int encode_type;
        uint16_t compression;
        double min_psnr;
    };
    // The uncompressed row has a tolerance too, because converting RGB to YCbCr and back rounds
    // the samples.
    for (const Row& r : {Row{"ENCODE_TYPE 4: JPEG", 4, COMPRESSION_JPEG, 30.0},
                         Row{"ENCODE_TYPE 0: uncompressed", 0, COMPRESSION_NONE, 30.0}}) {
        SCOPED_TRACE(r.why);
        const std::string out = box.path(std::string("out") + std::to_string(r.encode_type) + ".tif");
        LoadOptions logged;
        logged.ini = "[DEBUG]\nKQ_LOG=2\n";
        const std::vector<std::string> lines =
            run_loaded(box, logged, [&](const Api& api, std::vector<std::string>& o) {
                // The folder needs a name of its own: cfg takes its raw pointer, and a temporary
                // string would be gone before init reads it.
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                KQPDFJpegParam jpeg{4, r.encode_type, 90, 0};
                // The 100 here is the resolution expected back as the last entry of dpi.
                KQPageDesc desc{1, 0, memory.width, memory.height, 3, 8, 100, 1};
                o.push_back(std::to_string(api.init(out.c_str(), 2, &cfg, &jpeg, nullptr)));
                o.push_back(std::to_string(api.file(source.c_str(), nullptr, nullptr)));
                o.push_back(std::to_string(api.file(jpegFile.c_str(), nullptr, nullptr)));
                o.push_back(std::to_string(api.page(memory.pixels.data(), &desc, nullptr, nullptr)));
                o.push_back(std::to_string(api.end()));
            });
        // The answers are init, three inputs and end. Everything below reads the finished file, so
        // a failure stops the test here and prints the job's log.
        ASSERT_EQ(lines, (std::vector<std::string>{"0", "0", "0", "0", "0"}))
            << read_file(box.path("compactpdf.log"));

        // With -D tiffinfo also decodes the image data instead of only listing the tags.
        const ToolResult info = run_tool("tiffinfo -D '" + out + "'");
        EXPECT_EQ(info.status, 0) << info.output;
        EXPECT_EQ(info.output.find("Warning"), std::string::npos) << info.output;
        EXPECT_EQ(info.output.find("Error"), std::string::npos) << info.output;
        const ToolResult copy = run_tool("tiffcp '" + out + "' '" + box.path("copy.tif") + "'");
        EXPECT_EQ(copy.status, 0) << copy.output;
        EXPECT_TRUE(copy.output.empty()) << copy.output;

        // The deleter closes the file even when an assertion in the loop leaves the test early.
        std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(out.c_str(), "r"), [](TIFF* t) { TIFFClose(t); });
        ASSERT_NE(tif, nullptr);
        for (size_t n = 0; n < pages.size(); ++n) {
            SCOPED_TRACE("page " + std::to_string(n + 1));
            // TIFFGetField takes untyped variable arguments, so these types must match the tags:
            // 16-bit for the first two, float for the resolution.
            uint16_t compression = 0, photometric = 0;
            float xres = 0;
            TIFFGetField(tif.get(), TIFFTAG_COMPRESSION, &compression);
            TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
            TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &xres);
            EXPECT_EQ(compression, r.compression);
            EXPECT_EQ(photometric, PHOTOMETRIC_YCBCR);
            EXPECT_EQ(xres, dpi[n]);
            const Image got = read_rgb(tif.get());
            ASSERT_EQ(got.width, pages[n].width);
            ASSERT_EQ(got.height, pages[n].height);
            EXPECT_GT(psnr(got, pages[n]), r.min_psnr);
            // This both moves to the next page and checks the count: four pages must answer 1, 1,
            // 1, 0. It comes last because the reads above use the current directory.
            EXPECT_EQ(TIFFReadDirectory(tif.get()), n + 1 < pages.size() ? 1 : 0);
        }
    }
}

// A job that ends without a page leaves no file behind: an empty output is no TIFF.
TEST(KQMultipageTiffTest, JobWithoutPagesLeavesNoFile) {
    Sandbox box;
    const std::string out = box.path("empty.tif");
    const std::vector<std::string> lines =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& o) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            o.push_back(std::to_string(api.init(out.c_str(), 2, &cfg, nullptr)));
            o.push_back(std::to_string(api.end()));
        });
    EXPECT_EQ(lines, (std::vector<std::string>{"0", "0"}));
    EXPECT_TRUE(read_file(out).empty());
    // An empty read alone could also mean a file of zero bytes, so the path itself must be absent.
    EXPECT_NE(run_tool("test -e '" + out + "'").status, 0);
}

} // namespace
