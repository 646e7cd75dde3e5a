// Inputs whose reading depends on the format probe's table and on the services the library hands down at
// load (the Exif probe, the stage colour types of the JPEG decoder), through the exports of the shared
// library only.

#include "tests/compactpdf/interface/KqLibrarySupport.h"
#include "tests/compactpdf/rst/formats/ExifTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kqinputformats {

using namespace kqtest;

const char* const kLogOn = "[DEBUG]\nKQ_LOG=1\n";

Image quarters(int w, int h) {
    Image image = make_image(w, h, 3);
    const uint8_t c[4][3] = {{220, 30, 30}, {30, 200, 40}, {30, 40, 220}, {250, 250, 250}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int q = (x < w / 2 ? 0 : 1) + (y < h / 2 ? 0 : 2);
            for (int s = 0; s < 3; ++s)
                image.at(x, y)[s] = c[q][s];
        }
    }
    return image;
}

/// One job of format 0 over input; the results of Init, File and End, then the log File wrote.
std::vector<std::string> convert(const Sandbox& box, const std::string& input, const std::string& output) {
    LoadOptions options;
    options.ini = kLogOn;
    const std::string logPath = box.path("compactpdf.log");
    return run_loaded(box, options, [&](const Api& api, std::vector<std::string>& lines) {
        const std::string folder = resource_dir();
        KQCfgDirectory cfg{2, folder.c_str()};
        lines.push_back(std::to_string(api.init(output.c_str(), 0, &cfg, nullptr)));
        const size_t before = read_file(logPath).size();
        lines.push_back(std::to_string(api.file(input.c_str(), nullptr, nullptr)));
        std::string log = read_file(logPath).substr(before);
        for (char& c : log) {
            if (c == '\n' || c == '\r')
                c = '|'; // one line back to the parent
        }
        lines.push_back(std::to_string(api.end()));
        lines.push_back(log);
    });
}

// An Exif JPEG without a JFIF segment is probed as Exif (with its own 300 dpi), which the exports do not
// convert: it is refused, never turned into a page of the default resolution's size. The same image with
// its JFIF segment converts at its JFIF density.
TEST(KQInputFormatsTest, ExifOnlyJpegIsRefusedNotMisSized) {
    Sandbox box;
    write_ppm(box.path("page.ppm"), quarters(300, 200));
    const ToolResult made =
        run_tool("cjpeg -quality 90 -outfile '" + box.path("jfif.jpg") + "' '" + box.path("page.ppm") + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    std::string jfif = read_file(box.path("jfif.jpg"));
    ASSERT_EQ(jfif.substr(6, 4), "JFIF");
    // JFIF density 300 x 300 dots per inch (units 1 at byte 13, the densities big-endian after it).
    jfif[13] = 1;
    jfif[14] = jfif[16] = 300 >> 8;
    jfif[15] = jfif[17] = static_cast<char>(300 & 0xFF);
    write_file(box.path("jfif.jpg"), jfif);
    const std::vector<uint8_t> exif =
        exiftest::exif_only_jpeg(300, std::vector<uint8_t>(jfif.begin(), jfif.end()));
    write_file(box.path("exif.jpg"), std::string(exif.begin(), exif.end()));

    const std::vector<std::string> refused = convert(box, box.path("exif.jpg"), box.path("exif.pdf"));
    ASSERT_EQ(refused.size(), 4u);
    EXPECT_EQ(refused[1], "8192");
    EXPECT_NE(refused[3].find("KQMRCPDFFile: INVALID_FORMAT"), std::string::npos) << refused[3];

    const std::vector<std::string> converted = convert(box, box.path("jfif.jpg"), box.path("jfif.pdf"));
    ASSERT_EQ(converted.size(), 4u);
    EXPECT_EQ(converted[1], "0") << converted[3];
    const Image shown = render_pdf(box.path("jfif.pdf"), 1, 300);
    EXPECT_EQ(shown.width, 300) << "a 300 dpi page is one inch wide";
}

// A PDF without a page to read is a PDF file without data: 8193 with its own detail.
TEST(KQInputFormatsTest, PdfWithoutPagesIsAnInvalidFileWithItsDetail) {
    Sandbox box;
    const std::string empty = "%PDF-1.4\n"
                              "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                              "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    std::string pdf = empty;
    const size_t xref = pdf.size();
    char entry[32];
    pdf += "xref\n0 3\n0000000000 65535 f \n";
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", empty.find("1 0 obj"));
    pdf += entry;
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", empty.find("2 0 obj"));
    pdf += entry;
    pdf += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a document of no pages", pdf},
        {"a header and nothing else", "%PDF-1.4\n%%EOF\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(box.path("none.pdf"), c.bytes);
        const std::vector<std::string> out = convert(box, box.path("none.pdf"), box.path("out.pdf"));
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[1], "8193");
        EXPECT_NE(out[3].find("KQMRCPDFFile: INVALID_FILE PDFファイルなのにデータが存在しない"),
                  std::string::npos)
            << out[3];
    }
}

} // namespace kqinputformats
