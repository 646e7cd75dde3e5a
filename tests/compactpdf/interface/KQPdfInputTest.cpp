// PDF input through the exports: PDFs made by other programs on this machine are read page by page and
// re-compressed, and the result renders like the input (both rendered by ghostscript at 300 dpi and seen
// at 100 dpi, by 3 x 3 means). What the reader does not support is refused with a result code.

#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <utility>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

/// Runs one job of format (0 one image a page, 1 MRC) over input into output; the export results.
std::vector<std::string> convert(const Sandbox& box, int format, const std::string& input,
                                 const std::string& output) {
    return run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
        const std::string folder = resource_dir();
        KQCfgDirectory cfg{2, folder.c_str()};
        lines.push_back(std::to_string(api.init(output.c_str(), format, &cfg, nullptr)));
        lines.push_back(std::to_string(api.file(input.c_str(), nullptr, nullptr)));
        lines.push_back(std::to_string(api.end()));
    });
}

int page_count(const std::string& pdf) {
    const ToolResult info = run_tool("pdfinfo '" + pdf + "'");
    const size_t key = info.output.find("Pages:");
    return key == std::string::npos ? -1 : std::atoi(info.output.c_str() + key + 6);
}

/// The input with an incremental update appended: a new document-information object and a cross-reference
/// section of its own whose trailer points back to the original one.
std::string with_incremental_update(const std::string& pdf) {
    const std::string bytes = read_file(pdf);
    std::smatch m;
    const std::regex root(R"(/Root\s+(\d+)\s+0\s+R)");
    const std::regex size(R"(/Size\s+(\d+))");
    const std::regex start(R"(startxref\s+(\d+))");
    std::string rootRef, sizeValue, prev;
    if (std::regex_search(bytes, m, root))
        rootRef = m[1];
    if (std::regex_search(bytes, m, size))
        sizeValue = m[1];
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), start); it != std::sregex_iterator();
         ++it)
        prev = (*it)[1];
    EXPECT_FALSE(rootRef.empty() || sizeValue.empty() || prev.empty());
    const int object = std::atoi(sizeValue.c_str());
    std::string update = bytes;
    if (update.back() != '\n')
        update += '\n';
    const size_t offset = update.size();
    update += std::to_string(object) +
              " 0 obj\n<< /Title (Updated scan) /Producer (incremental update) >>\nendobj\n";
    const size_t xref = update.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    update += "xref\n" + std::to_string(object) + " 1\n" + entry;
    update += "trailer\n<< /Size " + std::to_string(object + 1) + " /Root " + rootRef + " 0 R /Info " +
              std::to_string(object) + " 0 R /Prev " + prev + " >>\nstartxref\n" + std::to_string(xref) +
              "\n%%EOF\n";
    return update;
}

/// A colour text page at 150 dpi as page.jpg (with page.ppm), and the same page bilevel in the G4 TIFF
/// page.tif; false when cjpeg failed.
bool write_pages(const Sandbox& box) {
    write_ppm(box.path("page.ppm"), coloured_page(document_page(150)));
    TiffPage bilevel{document_page(150, true)};
    bilevel.bits = 1;
    bilevel.compression = 4;
    write_tiff(box.path("page.tif"), {bilevel});
    return run_tool("cjpeg -quality 92 -outfile '" + box.path("page.jpg") + "' '" + box.path("page.ppm") +
                    "'")
               .status == 0;
}

TEST(KQPdfInputTest, PdfsOfOtherProgramsAreRecompressedAndRenderLikeTheInput) {
    Sandbox box;
    ASSERT_TRUE(write_pages(box));

    const std::string jpegPdf = box.path("img2pdf-jpeg.pdf");
    ASSERT_EQ(run_tool("img2pdf -s 150dpi -o '" + jpegPdf + "' '" + box.path("page.jpg") + "'").status, 0);
    struct Input {
        const char* what;
        std::string command; // writes the input PDF named by path
        std::string path;
        int format;
        double minimum_db;
    };
    const std::vector<Input> inputs = {
        {"img2pdf of a JPEG, one image a page", "true", jpegPdf, 0, 30.0},
        {"img2pdf of a JPEG, MRC", "true", jpegPdf, 1, 28.0},
        {"img2pdf of a G4 TIFF, MRC",
         "img2pdf -s 150dpi -o '" + box.path("g4.pdf") + "' '" + box.path("page.tif") + "'",
         box.path("g4.pdf"), 1, 28.0},
        {"Ghostscript pdfwrite of the scanned page",
         "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dAutoFilterColorImages=false "
         "-dColorImageFilter=/DCTEncode -dDownsampleColorImages=false -o '" +
             box.path("gs.pdf") + "' '" + jpegPdf + "'",
         box.path("gs.pdf"), 1, 28.0},
        {"qpdf with object streams",
         "qpdf --object-streams=generate '" + jpegPdf + "' '" + box.path("objstm.pdf") + "'",
         box.path("objstm.pdf"), 0, 30.0},
        {"qpdf linearised", "qpdf --linearize '" + jpegPdf + "' '" + box.path("linear.pdf") + "'",
         box.path("linear.pdf"), 0, 30.0},
        {"an incremental update", "true", box.path("update.pdf"), 0, 30.0},
        {"img2pdf of a PNG (Flate with PNG prediction), MRC",
         "convert '" + box.path("page.ppm") + "' PNG24:'" + box.path("page.png") +
             "' && img2pdf -s 150dpi -o '" + box.path("png.pdf") + "' '" + box.path("page.png") + "'",
         box.path("png.pdf"), 1, 28.0},
        {"Ghostscript pdfwrite of the PNG page in CMYK, Flate-coded",
         "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sColorConversionStrategy=CMYK "
         "-dAutoFilterColorImages=false -dColorImageFilter=/FlateEncode -dDownsampleColorImages=false -o '" +
             box.path("cmyk.pdf") + "' '" + box.path("png.pdf") + "'",
         box.path("cmyk.pdf"), 0, 30.0},
        {"a page turned by /Rotate 90",
         "img2pdf -s 150dpi -r 90 -o '" + box.path("rotated.pdf") + "' '" + box.path("page.jpg") + "'",
         box.path("rotated.pdf"), 0, 30.0},
    };
    write_file(box.path("update.pdf"), with_incremental_update(jpegPdf));
    ASSERT_EQ(run_tool("qpdf --check '" + box.path("update.pdf") + "'").status, 0);

    const Image jpegView = box3(render_pdf(jpegPdf, 1, 300));
    for (const Input& in : inputs) {
        SCOPED_TRACE(in.what);
        const ToolResult made = run_tool(in.command);
        ASSERT_EQ(made.status, 0) << made.output;
        const Image inputView = box3(render_pdf(in.path, 1, 300));
        ASSERT_GT(inputView.width, 100);
        if (in.path != box.path("g4.pdf") && in.path != box.path("rotated.pdf") &&
            in.path != box.path("png.pdf") && in.path != box.path("cmyk.pdf")) {
            // Every input made from the JPEG shows the same page.
            EXPECT_GE(psnr(inputView, jpegView), 40.0);
        }
        const std::string out = box.path("out.pdf");
        ASSERT_EQ(convert(box, in.format, in.path, out), (std::vector<std::string>{"0", "0", "0"}));
        EXPECT_EQ(page_count(out), 1);
        const Image shown = box3(render_pdf(out, 1, 300));
        ASSERT_EQ(shown.width, inputView.width);
        ASSERT_EQ(shown.height, inputView.height);
        const double db = psnr(shown, inputView);
        std::printf("%s: %.2f dB at 100 dpi\n", in.what, db);
        std::fflush(stdout);
        EXPECT_GE(db, in.minimum_db);
    }
}

TEST(KQPdfInputTest, EveryPageOfAPdfIsRecompressed) {
    Sandbox box;
    ASSERT_TRUE(write_pages(box));
    // Three pages: colour JPEG, bilevel G4, colour JPEG again.
    const std::string input = box.path("three.pdf");
    ASSERT_EQ(run_tool("img2pdf -s 150dpi -o '" + input + "' '" + box.path("page.jpg") + "' '" +
                       box.path("page.tif") + "' '" + box.path("page.jpg") + "'")
                  .status,
              0);
    const std::string out = box.path("out.pdf");
    ASSERT_EQ(convert(box, 1, input, out), (std::vector<std::string>{"0", "0", "0"}));
    ASSERT_EQ(page_count(out), 3);
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_GE(psnr(box3(render_pdf(out, page, 300)), box3(render_pdf(input, page, 300))), 28.0);
    }
}

TEST(KQPdfInputTest, PdfsTheReaderDoesNotSupportAreRefusedWithAResult) {
    Sandbox box;
    ASSERT_TRUE(write_pages(box));
    const std::string jpegPdf = box.path("jpeg.pdf");
    ASSERT_EQ(run_tool("img2pdf -o '" + jpegPdf + "' '" + box.path("page.jpg") + "'").status, 0);
    const std::string whole = read_file(jpegPdf);
    write_file(box.path("truncated.pdf"), whole.substr(0, whole.size() / 2));
    write_file(box.path("header-only.pdf"), "%PDF-1.4\n%%EOF\n");
    struct Case {
        const char* what;
        std::string command;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"palette image (img2pdf of a palette PNG)",
         "convert '" + box.path("page.ppm") + "' -colors 16 PNG8:'" + box.path("palette.png") +
             "' && img2pdf -o '" + box.path("png.pdf") + "' '" + box.path("palette.png") + "'",
         box.path("png.pdf")},
        {"encrypted", "qpdf --encrypt user owner 256 -- '" + jpegPdf + "' '" + box.path("enc.pdf") + "'",
         box.path("enc.pdf")},
        {"cut in half", "true", box.path("truncated.pdf")},
        {"a header and nothing else", "true", box.path("header-only.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolResult made = run_tool(c.command);
        ASSERT_EQ(made.status, 0) << made.output;
        const std::vector<std::string> results = convert(box, 1, c.path, box.path("out.pdf"));
        ASSERT_EQ(results.size(), 3u);
        EXPECT_EQ(results[0], "0");
        EXPECT_NE(results[1], "0") << "a page that cannot be read is not a success";
    }
}

/// A PDF of one page a content stream, each page an A4 MediaBox with the grey image /Im0 (200 x 100
/// pixels, uncoded) as its only resource; objects, offsets and cross-references computed here.
std::string a4_pdf(const std::vector<std::string>& contents) {
    const size_t pages = contents.size();
    std::string kids;
    for (size_t p = 0; p < pages; ++p) {
        kids += std::to_string(4 + 2 * p) + " 0 R ";
    }
    std::string pixels(200 * 100, '\0');
    for (size_t k = 0; k < pixels.size(); ++k) {
        pixels[k] = static_cast<char>(40 + (k % 200) / 10); // dark, a little ramp across
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
        "<< /Type /XObject /Subtype /Image /Width 200 /Height 100 /BitsPerComponent 8 /ColorSpace "
        "/DeviceGray "
        "/Length " +
            std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
    };
    for (size_t p = 0; p < pages; ++p) {
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 "
            "3 0 R >> >> /Contents " +
            std::to_string(5 + 2 * p) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(contents[p].size()) + " >>\nstream\n" + contents[p] +
                          "\nendstream");
    }
    return pdf_of_objects(objects);
}

/// The first page's size in points as pdfinfo gives it; {0, 0} when it cannot tell.
std::pair<double, double> page_size(const std::string& pdf) {
    const ToolResult info = run_tool("pdfinfo '" + pdf + "'");
    const size_t key = info.output.find("Page size:");
    double w = 0;
    double h = 0;
    if (key == std::string::npos || std::sscanf(info.output.c_str() + key + 10, "%lf x %lf", &w, &h) != 2) {
        return {0, 0};
    }
    return {w, h};
}

// A page shows what its image shows and nothing more, or it is refused: visible text stamped on the scan
// and lines drawn over it (inside a text object too) refuse the page with the unsupported-page result,
// the pages before it staying in the output, as does a page whose content cannot be parsed (not the
// damaged-page result, which would say that every page is in); an invisible OCR text layer does not stop the
// page, but its loss is named in the page's log line. A page keeps its MediaBox, the image where it was
// placed.
TEST(KQPdfInputTest, PagesShowingMoreThanTheirImageAreRefusedAndKeepTheirSize) {
    Sandbox box;
    const std::string image = "q 300 0 0 150 100 600 cm /Im0 Do Q\n";
    struct Case {
        const char* what;
        std::vector<std::string> pages;
        std::string file_result;
        int pages_out;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"an image with margins on an A4 page", {image}, "0", 1, nullptr},
        {"visible text stamped on the scan",
         {image + "BT /F1 24 Tf 120 620 Td (PAID) Tj ET"},
         "8192",
         0,
         "KQMRCPDFFile: INVALID_FORMAT"},
        {"lines drawn over the scan inside a text object",
         {image + "BT 100 600 m 400 750 l S ET"},
         "8192",
         0,
         "KQMRCPDFFile: INVALID_FORMAT"},
        {"a second page with stamped text: the first stays",
         {image, image + "BT /F1 24 Tf 120 620 Td (PAID) Tj ET"},
         "8192",
         1,
         "KQMRCPDFFile: INVALID_FORMAT"},
        {"a second page whose content cannot be parsed: the first stays, the third is not converted",
         {image, image + ") ", image},
         "8192",
         1,
         "KQMRCPDFFile: INVALID_FORMAT page 2: it cannot be read"},
        {"an invisible OCR text layer",
         {image + "BT 3 Tr /F1 24 Tf 1 0 0 1 120 620 Tm (PAID) Tj ET"},
         "0",
         1,
         "KQMRCPDFFile: page 1: its invisible text layer is not carried over"},
    };
    for (int format : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
            const std::string input = box.path("in.pdf");
            const std::string output = box.path("out" + std::to_string(format) + ".pdf");
            write_file(input, a4_pdf(c.pages));
            std::remove(box.path("compactpdf.log").c_str());
            LoadOptions options;
            options.ini = "[DEBUG]\nKQ_LOG=1\n";
            const std::vector<std::string> results =
                run_loaded(box, options, [&](const Api& api, std::vector<std::string>& lines) {
                    const std::string folder = resource_dir();
                    KQCfgDirectory cfg{2, folder.c_str()};
                    lines.push_back(std::to_string(api.init(output.c_str(), format, &cfg, nullptr)));
                    lines.push_back(std::to_string(api.file(input.c_str(), nullptr, nullptr)));
                    lines.push_back(std::to_string(api.end()));
                });
            ASSERT_EQ(results.size(), 3u);
            EXPECT_EQ(results[1], c.file_result);
            EXPECT_EQ(results[2], "0");
            const std::string log = read_file(box.path("compactpdf.log"));
            if (c.log != nullptr) {
                EXPECT_NE(log.find(c.log), std::string::npos) << log;
            }
            if (c.pages_out == 0) {
                EXPECT_EQ(read_file(output), "") << "no page, no document";
                continue;
            }
            ASSERT_EQ(page_count(output), c.pages_out);
            const auto [w, h] = page_size(output);
            EXPECT_NEAR(w, 595, 2) << "the page keeps its MediaBox";
            EXPECT_NEAR(h, 842, 2);
            const Image shown = render_pdf(output, 1, 72, true);
            ASSERT_GE(shown.width, 590);
            ASSERT_GE(shown.height, 838);
            EXPECT_GT(shown.at(50, 50)[0], 240) << "the margin stays white";
            EXPECT_GT(shown.at(50, 400)[0], 240);
            EXPECT_LT(shown.at(250, 167)[0], 90) << "the image where it was placed";
        }
    }
}

/// A one-page PDF: an A4 MediaBox, `box` more page keys (a CropBox), and a grey image of width x height
/// pixels, uncoded, drawn with the matrix `cm`; its pixels are `pixel(x, y)`.
std::string one_image_pdf(int width, int height, const std::string& cm, const std::string& box,
                          uint8_t (*pixel)(int, int)) {
    std::string pixels(static_cast<size_t>(width) * height, '\0');
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels[static_cast<size_t>(y) * width + x] = static_cast<char>(pixel(x, y));
        }
    }
    const std::string content = "q " + cm + " cm /Im0 Do Q\n";
    return pdf_of_objects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
            std::to_string(height) + " /BitsPerComponent 8 /ColorSpace /DeviceGray /Length " +
            std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + box +
            " /Resources << /XObject << /Im0 3 0 R >> >> /Contents 5 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    });
}

/// 40-pixel squares, dark and light: a shift of a few pixels shows.
uint8_t checker(int x, int y) {
    return ((x / 40) + (y / 40)) % 2 == 0 ? 60 : 200;
}

// The output page is what a reader shows of the input page: its CropBox, with the image placed in it. An
// image that fills the MediaBox under a smaller CropBox is cut to the CropBox (before, the whole MediaBox
// was written, showing what the crop hid); an image inside the CropBox keeps its place on a page of the
// CropBox's size; one that reaches over an edge of the CropBox is cut there. The image has one pixel a
// point, so the page rendered at 72 dpi is compared with the expected view (by 3 x 3 means, PSNR): the
// MediaBox drawn white with the image, then cut to the CropBox.
TEST(KQPdfInputTest, TheCropBoxIsThePage) {
    Sandbox box;
    const std::string crop = "/CropBox [50 60 545 782]";
    struct Case {
        const char* what;
        int width, height, left, bottom; // the image, one pixel a point, and where it is placed
        std::string box;
        int page_left, page_top, page_width, page_height; // the box shown, from the MediaBox's top-left
    };
    const std::vector<Case> cases = {
        {"an image filling the MediaBox, a smaller CropBox", 595, 842, 0, 0, crop, 50, 60, 495, 722},
        {"an image inside the CropBox", 300, 150, 100, 600, crop, 50, 60, 495, 722},
        {"an image over the CropBox's top-left corner", 300, 342, 0, 500, crop, 50, 60, 495, 722},
        {"an image filling the MediaBox, no CropBox", 595, 842, 0, 0, "", 0, 0, 595, 842},
        {"a CropBox reaching beyond the MediaBox", 595, 842, 0, 0, "/CropBox [-20 60 545 900]", 0, 0, 545,
         782},
    };
    for (int format : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
            const std::string input = box.path("in.pdf");
            const std::string output = box.path("out" + std::to_string(format) + ".pdf");
            const std::string cm = std::to_string(c.width) + " 0 0 " + std::to_string(c.height) + " " +
                                   std::to_string(c.left) + " " + std::to_string(c.bottom);
            write_file(input, one_image_pdf(c.width, c.height, cm, c.box, checker));
            const std::vector<std::string> results = convert(box, format, input, output);
            ASSERT_EQ(results, (std::vector<std::string>{"0", "0", "0"}));
            EXPECT_EQ(run_tool("qpdf --check '" + output + "' >/dev/null 2>&1").status, 0);
            const auto [w, h] = page_size(output);
            EXPECT_NEAR(w, c.page_width, 1.5) << "the page is the box a reader shows";
            EXPECT_NEAR(h, c.page_height, 1.5);
            const Image shown = render_pdf(output, 1, 72, true);
            ASSERT_EQ(shown.width, c.page_width);
            ASSERT_EQ(shown.height, c.page_height);
            Image expected = make_image(c.page_width, c.page_height, 1, 255);
            const int imageTop = 842 - c.bottom - c.height;
            for (int y = 0; y < c.page_height; ++y) {
                for (int x = 0; x < c.page_width; ++x) {
                    const int ix = x + c.page_left - c.left, iy = y + c.page_top - imageTop;
                    if (ix >= 0 && ix < c.width && iy >= 0 && iy < c.height) {
                        expected.at(x, y)[0] = checker(ix, iy);
                    }
                }
            }
            // The MRC page's layers cost a few dB more than one JPEG image; a page shifted by the crop's
            // offset is far below either.
            EXPECT_GE(psnr(box3(shown), box3(expected)), format == 0 ? 25.0 : 20.0);
        }
    }
}

} // namespace
