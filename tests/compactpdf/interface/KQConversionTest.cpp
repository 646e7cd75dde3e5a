// Whole conversions through the exports: a plain C program converting TIFF and JPEG files into both PDF
// formats, checked by qpdf, ghostscript, MuPDF and pdfimages; the quality of an MRC page of a real
// document; pages handed over in memory.

#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

Image to_grey(const Image& rgb) {
    Image g = make_image(rgb.width, rgb.height, 1);
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            const uint8_t* p = rgb.at(x, y);
            g.at(x, y)[0] = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        }
    }
    return g;
}

// The plain C client of the library, run in the sandbox with `args` after the library and its resources.
// The client loads the library with dlopen, so the library's thread-locals live in dynamic TLS, and the
// sanitizer runtime of this compiler walks a dynamic TLS table it misreads on current glibc: its leak
// check can crash in its own tracer ("Tracer caught signal 11", depending on where the libraries are
// mapped) before it looks at a single block. The client has one thread, whose thread-locals are gone
// before the leak check runs, so the check passes over thread-local storage and still sees every
// block the conversion leaves behind.
ToolResult run_c_client(const Sandbox& box, const std::string& args) {
    const char* inherited = std::getenv("LSAN_OPTIONS");
    const std::string lsan = std::string(inherited != nullptr && *inherited != '\0' ? inherited : "") +
                             (inherited != nullptr && *inherited != '\0' ? ":" : "") + "use_tls=0";
    return run_tool("cd '" + box.dir + "' && LSAN_OPTIONS='" + lsan + "' " + std::string(SD_BIN_DIR) +
                    "/kq_convert_c " + SD_LIB_DIR + "/libcompactpdf.so " + resource_dir() + " " + args);
}

Image blank_image(int width, int height) {
    Image image = make_image(width, height, 3, 200);
    return image;
}

struct ImageRow {
    int page;
    std::string type;
    int width;
    int height;
    std::string color;
    std::string enc;
    int xppi;
};

std::vector<ImageRow> image_rows(const std::string& pdf) {
    std::vector<ImageRow> rows;
    std::istringstream lines(run_tool("pdfimages -list '" + pdf + "'").output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        ImageRow r;
        int num = 0, comp = 0, bpc = 0, object = 0, generation = 0;
        std::string interp;
        if (f >> r.page >> num >> r.type >> r.width >> r.height >> r.color >> comp >> bpc >> r.enc >>
            interp >> object >> generation >> r.xppi) {
            rows.push_back(r);
        }
    }
    return rows;
}

// Every page renders in ghostscript and in MuPDF, and qpdf finds nothing to say.
void expect_readers_accept(const Sandbox& box, const std::string& pdf, int pages) {
    const ToolResult check = run_tool("qpdf --check '" + pdf + "'");
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const ToolResult info = run_tool("pdfinfo '" + pdf + "'");
    const size_t key = info.output.find("Pages:");
    ASSERT_NE(key, std::string::npos) << info.output;
    EXPECT_EQ(std::atoi(info.output.c_str() + key + 6), pages) << info.output;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const Image shown = render_pdf(pdf, page, 30);
        EXPECT_GT(shown.width, 100);
        EXPECT_GT(shown.height, 100);
        const std::string out = box.path("mupdf" + std::to_string(page) + ".pnm");
        const ToolResult mupdf =
            run_tool("mutool draw -q -r 30 -o '" + out + "' '" + pdf + "' " + std::to_string(page));
        EXPECT_EQ(mupdf.status, 0) << mupdf.output;
        EXPECT_EQ(mupdf.output.find("error"), std::string::npos) << mupdf.output;
        EXPECT_GT(read_file(out).size(), 1000u);
    }
}

TEST(KQConversionTest, CProgramConvertsTiffAndJpegIntoBothFormats) {
    Sandbox box;
    const Image colour = coloured_page(document_page(150));
    ASSERT_EQ(colour.width, 1275);
    const Image grey = to_grey(document_page(150));
    TiffPage colourPage{colour};
    TiffPage greyPage{grey};
    TiffPage bilevelPage{grey};
    bilevelPage.bits = 1;
    bilevelPage.photometric = PHOTOMETRIC_MINISWHITE;
    const std::string tiff = box.path("scan.tif");
    write_tiff(tiff, {colourPage, greyPage, bilevelPage});
    write_ppm(box.path("photo.ppm"), colour);
    ASSERT_EQ(
        run_tool("cjpeg -quality 90 -outfile '" + box.path("photo.jpg") + "' '" + box.path("photo.ppm") + "'")
            .status,
        0);

    for (int format : {0, 1}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const std::string pdf = box.path("out" + std::to_string(format) + ".pdf");
        // The C program checks the progress calls: {1, 3}, {2, 3}, {3, 3} for the TIFF, {1, 1} for the JPEG.
        const ToolResult run = run_c_client(box, std::to_string(format) + " '" + pdf + "' 3,1 '" + tiff +
                                                     "' '" + box.path("photo.jpg") + "'");
        ASSERT_EQ(run.status, 0) << run.output;
        expect_readers_accept(box, pdf, 4);

        const std::vector<ImageRow> rows = image_rows(pdf);
        // The TIFF pages are at 150 dpi; the JPEG gives no resolution and is taken at 200 dpi.
        const int dpi[] = {150, 150, 150, 200};
        for (int page = 1; page <= 4; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            std::vector<ImageRow> mine;
            for (const ImageRow& r : rows) {
                if (r.page == page)
                    mine.push_back(r);
            }
            ASSERT_FALSE(mine.empty());
            EXPECT_EQ(mine[0].type, "image");
            EXPECT_EQ(mine[0].enc, "jpeg");
            if (format == 0) {
                EXPECT_EQ(mine.size(), 1u) << "one JPEG image a page";
                EXPECT_EQ(mine[0].width, 1275);
                EXPECT_EQ(mine[0].xppi, dpi[page - 1]);
                continue;
            }
            // The background at the parameter file's scale (half), the colour masks at the page's resolution.
            EXPECT_NEAR(mine[0].width, 1275 / 2, 1);
            EXPECT_NEAR(mine[0].xppi, dpi[page - 1] / 2, 1);
            ASSERT_GE(mine.size(), 2u) << "the text lands in masks";
            for (size_t i = 1; i < mine.size(); ++i) {
                EXPECT_EQ(mine[i].type, "stencil");
                EXPECT_EQ(mine[i].enc, "ccitt");
                EXPECT_EQ(mine[i].xppi, dpi[page - 1]);
            }
        }
    }
}

// A page the PDF writers refuse (7 pixels at 200 dpi is under 0.04 inch) ends the call with its result.
// The writers take the page over also when they refuse it: the C program, which ends normally, runs the
// sanitizer build's checks, which would report a page freed twice or left behind.
TEST(KQConversionTest, PageTheWritersRefuseEndsTheCallCleanly) {
    Sandbox box;
    TiffPage tiny{blank_image(7, 7)};
    tiny.xdpi = tiny.ydpi = 200;
    const std::string tiff = box.path("tiny.tif");
    write_tiff(tiff, {tiny});
    for (int format : {0, 1}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const ToolResult run =
            run_c_client(box, std::to_string(format) + " '" + box.path("tiny.pdf") + "' 1 '" + tiff + "'");
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find("answered 8192"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Sanitizer"), std::string::npos) << run.output;
    }
}

// The text of a real document survives the MRC road: the page rendered at 300 dpi and seen at 100 dpi
// (3 x 3 means) is close to the input seen the same way.
TEST(KQConversionTest, MrcPageOfADocumentKeepsItsText) {
    Sandbox box;
    const Image page = coloured_page(document_page(300));
    ASSERT_EQ(page.width, 2550);
    const std::string pdf = box.path("doc.pdf");
    const std::vector<std::string> out =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            lines.push_back(std::to_string(api.init(pdf.c_str(), 1, &cfg, nullptr)));
            KQPageDesc desc{1, 0, page.width, page.height, 3, 8, 300, 1};
            lines.push_back(std::to_string(api.page(page.pixels.data(), &desc, nullptr, nullptr)));
            lines.push_back(std::to_string(api.end()));
        });
    ASSERT_EQ(out, (std::vector<std::string>{"0", "0", "0"}));
    const Image shown = render_pdf(pdf, 1, 300);
    const double db = psnr(box3(shown), box3(page));
    std::printf("MRC page of a document: %.2f dB at 100 dpi, %zu bytes\n", db, read_file(pdf).size());
    EXPECT_GE(db, 30.0);
}

// A page in memory reads the same whether its samples come chunky or planar; a grey page is read as
// grey. A 10 x 4 planar page takes its green plane from byte 40 and its blue plane from byte 80.
TEST(KQConversionTest, PagesInMemoryChunkyPlanarAndGrey) {
    Sandbox box;
    const int w = 160, h = 120;
    Image chunky = make_image(w, h, 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = chunky.at(x, y);
            // Four flat quarters: red, green, blue, white.
            const int q = (x < w / 2 ? 0 : 1) + (y < h / 2 ? 0 : 2);
            const uint8_t c[4][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 220}, {255, 255, 255}};
            p[0] = c[q][0];
            p[1] = c[q][1];
            p[2] = c[q][2];
        }
    }
    std::vector<uint8_t> planar(chunky.pixels.size());
    const size_t plane = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < plane; ++i) {
        for (size_t c = 0; c < 3; ++c)
            planar[c * plane + i] = chunky.pixels[i * 3 + c];
    }
    std::vector<uint8_t> grey(plane);
    for (size_t i = 0; i < plane; ++i)
        grey[i] = static_cast<uint8_t>(i % w * 255 / (w - 1));

    const std::string pdf = box.path("pages.pdf");
    const std::vector<std::string> out =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            lines.push_back(std::to_string(api.init(pdf.c_str(), 0, &cfg, nullptr)));
            KQPageDesc desc{1, 0, w, h, 3, 8, 100, 1};
            lines.push_back(std::to_string(api.page(chunky.pixels.data(), &desc, nullptr, nullptr)));
            desc.interleave = 0;
            lines.push_back(std::to_string(api.page(planar.data(), &desc, nullptr, nullptr)));
            KQPageDesc greyDesc{1, 1, w, h, 1, 8, 100, 1};
            lines.push_back(std::to_string(api.page(grey.data(), &greyDesc, nullptr, nullptr)));
            lines.push_back(std::to_string(api.end()));
        });
    ASSERT_EQ(out, (std::vector<std::string>{"0", "0", "0", "0", "0"}));
    const Image first = render_pdf(pdf, 1, 100);
    const Image second = render_pdf(pdf, 2, 100);
    ASSERT_EQ(first.width, w);
    EXPECT_EQ(first.pixels, second.pixels) << "planar and chunky pages differ";
    const uint8_t* green = first.at(w * 3 / 4, h / 4);
    EXPECT_NEAR(green[0], 30, 12);
    EXPECT_NEAR(green[1], 200, 12);
    EXPECT_NEAR(green[2], 40, 12);
    const Image ramp = render_pdf(pdf, 3, 100, true);
    ASSERT_EQ(ramp.width, w);
    EXPECT_NEAR(ramp.at(10, 60)[0], 10 * 255 / (w - 1), 8);
    EXPECT_NEAR(ramp.at(150, 60)[0], 150 * 255 / (w - 1), 8);
}

} // namespace
