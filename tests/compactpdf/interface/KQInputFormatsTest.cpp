// Inputs whose reading depends on the format probe's table and on the services the library hands down at
// load (the Exif probe, the stage colour types of the JPEG decoder), through the exports of the shared
// library only.

#include "tests/compactpdf/interface/KqLibrarySupport.h"
#include "tests/compactpdf/rst/formats/ExifTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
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

// An Exif JPEG without a JFIF segment, as cameras write it, converts at its Exif resolution (300 dpi), never
// at the default resolution's size; the same image with its JFIF segment converts at its JFIF density.
TEST(KQInputFormatsTest, ExifOnlyJpegIsReadAtItsExifResolution) {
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

    for (const char* name : {"exif", "jfif"}) {
        SCOPED_TRACE(name);
        const std::string pdf = box.path(std::string(name) + ".pdf");
        const std::vector<std::string> converted = convert(box, box.path(std::string(name) + ".jpg"), pdf);
        ASSERT_EQ(converted.size(), 4u);
        EXPECT_EQ(converted[1], "0") << converted[3];
        const Image shown = render_pdf(pdf, 1, 300);
        EXPECT_EQ(shown.width, 300) << "a 300 dpi page is one inch wide";
    }
}

// A PDF document of no pages is a PDF file without data: 8193 with its own detail. A PDF whose pages cannot
// be found (nothing but its header) writes no page and is refused (8192), as is a file whose header only
// nearly reads "%PDF-": no PDF, a format this library does not read. Neither has that detail.
TEST(KQInputFormatsTest, PdfWithoutPagesIsAnInvalidFileWithItsDetail) {
    Sandbox box;
    const std::string pdf =
        pdf_of_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    const struct {
        const char* what;
        std::string bytes;
        bool noPages;
    } cases[] = {
        {"a document of no pages", pdf, true},
        {"a header and nothing else", "%PDF-1.4\n%%EOF\n", false},
        {"another byte where the header's dash belongs", "%PDFx1.4\n%%EOF\n", false},
    };
    const std::string detail = "KQMRCPDFFile: INVALID_FILE PDFファイルなのにデータが存在しない";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(box.path("none.pdf"), c.bytes);
        const std::vector<std::string> out = convert(box, box.path("none.pdf"), box.path("out.pdf"));
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[1], c.noPages ? "8193" : "8192");
        EXPECT_EQ(out[3].find(detail) != std::string::npos, c.noPages) << out[3];
    }
}

/// A page with detail everywhere, so that the scan carries data along its whole length.
Image busy_page(int w, int h, int samples) {
    Image image = make_image(w, h, samples);
    uint32_t seed = 12345;
    for (uint8_t& v : image.pixels) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 24);
    }
    return image;
}

/// Where the first scan's entropy-coded data begins (after the SOS segment) and where it ends (EOI).
std::pair<size_t, size_t> scan_range(const std::string& jpeg) {
    const size_t sos = jpeg.find("\xFF\xDA");
    if (sos == std::string::npos || sos + 4 > jpeg.size()) {
        return {0, 0};
    }
    const size_t length = (static_cast<uint8_t>(jpeg[sos + 2]) << 8) | static_cast<uint8_t>(jpeg[sos + 3]);
    return {sos + 2 + length, jpeg.rfind("\xFF\xD9")};
}

// A JPEG cut anywhere inside its scans (baseline with and without restart markers, grey and colour, and
// progressive) is a damaged page: File answers 8193 and its log names the page, in both PDF formats; the
// page is still written as far as it could be read. The whole file converts cleanly.
TEST(KQInputFormatsTest, JpegCutInsideItsScanIsADamagedPage) {
    Sandbox box;
    struct Source {
        const char* name;
        int samples;
        const char* options; // of cjpeg
        bool restarts;
    };
    const std::vector<Source> sources = {
        {"grey", 1, "", false},
        {"grey-rst", 1, "-restart 1", true},
        {"colour", 3, "", false},
        {"colour-rst", 3, "-restart 1", true},
        // Scan after scan: a cut leaves later scans (or the rest of one) out.
        {"colour-progressive", 3, "-progressive", false}};
    struct Input {
        std::string what;
        std::string path;
        bool whole;
    };
    std::vector<Input> inputs;
    for (const Source& s : sources) {
        const std::string pnm = box.path(std::string(s.name) + (s.samples == 3 ? ".ppm" : ".pgm"));
        write_ppm(pnm, busy_page(64, 48, s.samples));
        const std::string whole = box.path(std::string(s.name) + ".jpg");
        const ToolResult made = run_tool("cjpeg -quality 85 " + std::string(s.options) + " -outfile '" +
                                         whole + "' '" + pnm + "'");
        ASSERT_EQ(made.status, 0) << made.output;
        inputs.push_back({std::string(s.name) + " whole", whole, true});
        const std::string bytes = read_file(whole);
        const auto [begin, end] = scan_range(bytes);
        ASSERT_LT(begin + 50, end) << s.name;
        std::vector<size_t> cuts;
        for (size_t k = 1; k <= 25; ++k) {
            cuts.push_back(begin + (end - begin) * k / 26);
        }
        // Right after a restart marker: the data stops at the marker, not inside a code.
        const size_t rst = bytes.find("\xFF\xD0", begin);
        if (s.restarts) {
            ASSERT_NE(rst, std::string::npos);
            cuts.push_back(rst + 2);
        }
        for (size_t cut : cuts) {
            const std::string path = box.path(std::string(s.name) + "-" + std::to_string(cut) + ".jpg");
            write_file(path, bytes.substr(0, cut));
            inputs.push_back({std::string(s.name) + " cut at " + std::to_string(cut) + " of " +
                                  std::to_string(bytes.size()),
                              path, false});
        }
    }
    for (int format : {0, 1}) {
        SCOPED_TRACE("format " + std::to_string(format));
        const std::string output = box.path("cut" + std::to_string(format) + ".pdf");
        std::vector<std::string> paths;
        for (const Input& in : inputs) {
            paths.push_back(in.path);
        }
        const std::vector<std::string> lines =
            run_logged_job(box, format, output, paths, [](int answer, const std::string& log) {
                return std::to_string(answer) + "\t" +
                       (log.find("KQMRCPDFFile: INVALID_FILE page 1 damaged") != std::string::npos
                            ? "logged"
                            : "silent");
            });
        ASSERT_EQ(lines.size(), inputs.size() + 2);
        EXPECT_EQ(lines.front(), "0");
        EXPECT_EQ(lines.back(), "0");
        for (size_t i = 0; i < inputs.size(); ++i) {
            SCOPED_TRACE(inputs[i].what);
            EXPECT_EQ(lines[i + 1], inputs[i].whole ? "0\tsilent" : "8193\tlogged");
        }
        const ToolResult pages = run_tool("qpdf --show-npages '" + output + "'");
        EXPECT_EQ(pages.output, std::to_string(inputs.size()) + "\n") << "every page is written";
    }
}

/// djpeg's decoding of bytes. A progressive stream cut short is first copied whole by jpegtran (the
/// coefficients never received are zero), so that djpeg shows the coefficients received without the
/// smoothing it gives an unfinished progressive image.
Image djpeg(const Sandbox& box, const std::string& bytes, bool gray, bool progressive = false) {
    write_file(box.path("djpeg-in.jpg"), bytes);
    std::remove(box.path("djpeg-out.pnm").c_str());
    std::string input = box.path("djpeg-in.jpg");
    if (progressive) {
        run_tool("jpegtran -copy none -outfile '" + box.path("copied.jpg") + "' '" + input + "'");
        input = box.path("copied.jpg");
    }
    run_tool(std::string("djpeg ") + (gray ? "-pnm" : "-ppm") + " -outfile '" + box.path("djpeg-out.pnm") +
             "' '" + input + "'");
    return read_pnm(box.path("djpeg-out.pnm"));
}

// A progressive JPEG cut anywhere (also one that lacks only its EOI) is a damaged page, 8193, but the page
// holds what its scans gave: every scan refines the whole image, so the coefficients received so far are
// the picture. The page is compared with libjpeg's decoding of those coefficients (the page's own JPEG
// coding costs a few dB: 30 dB at least); where the cut changed the picture visibly, the page is nearer
// to that picture than to the whole one, and never blank.
TEST(KQInputFormatsTest, ProgressiveJpegCutHoldsWhatItsScansGave) {
    Sandbox box;
    constexpr int kDpi = 100;
    for (int samples : {1, 3}) {
        SCOPED_TRACE(samples == 1 ? "grey" : "colour 4:2:0");
        const std::string whole = jfif_jpeg(box, "prog" + std::to_string(samples), scenery(128, 96, samples),
                                            "-quality 90 -progressive", kDpi);
        ASSERT_FALSE(whole.empty());
        const Image wholePicture = djpeg(box, whole, samples == 1);
        const auto [begin, end] = scan_range(whole);
        ASSERT_LT(begin + 100, end);
        const struct {
            std::string what;
            size_t cut;
        } cuts[] = {
            {"only the EOI missing", whole.size() - 2},
            {"cut at 20 % of the scans", begin + (end - begin) / 5},
            {"cut at 45 % of the scans", begin + (end - begin) * 45 / 100},
            {"cut at 80 % of the scans", begin + (end - begin) * 4 / 5},
        };
        for (const auto& c : cuts) {
            SCOPED_TRACE(c.what);
            const std::string bytes = whole.substr(0, c.cut);
            write_file(box.path("cut.jpg"), bytes);
            const std::vector<std::string> out = convert(box, box.path("cut.jpg"), box.path("cut.pdf"));
            ASSERT_EQ(out.size(), 4u);
            EXPECT_EQ(out[1], "8193") << out[3];
            EXPECT_EQ(out[2], "0");
            EXPECT_EQ(run_tool("qpdf --check '" + box.path("cut.pdf") + "'").status, 0);
            const Image shown = render_pdf(box.path("cut.pdf"), 1, kDpi, samples == 1);
            const Image decoded = djpeg(box, bytes, samples == 1, /*progressive=*/true);
            ASSERT_EQ(shown.width, decoded.width);
            ASSERT_EQ(shown.height, decoded.height);
            ASSERT_EQ(shown.samples, decoded.samples);
            const double toDecoded = psnr(shown, decoded);
            EXPECT_GE(toDecoded, 30.0) << "the page is not what the cut bytes decode to";
            if (psnr(decoded, wholePicture) < 30.0) {
                EXPECT_GT(toDecoded, psnr(shown, wholePicture));
            }
        }
    }
}

// A baseline JPEG that lacks only its EOI is whole whatever its data: every line was decoded, so File
// answers 0 and the log notes the missing marker; the page is what djpeg shows. The answer must not
// depend on whether the decoder's look ahead past the last code meets the end of the bytes. The files
// missing more than the EOI (one byte of data too) stay damaged: 8193.
TEST(KQInputFormatsTest, BaselineJpegMissingOnlyItsEoiIsWhole) {
    Sandbox box;
    constexpr int kDpi = 100;
    const struct {
        const char* what;
        int samples;
        const char* options;
    } sources[] = {
        {"grey q75", 1, "-quality 75"},
        {"grey q90", 1, "-quality 90"},
        {"colour q75 4:4:4", 3, "-quality 75 -sample 1x1"},
        {"colour q75 4:2:0", 3, "-quality 75 -sample 2x2"},
        {"colour q90 4:4:4", 3, "-quality 90 -sample 1x1"},
        {"colour q90 4:2:0", 3, "-quality 90 -sample 2x2"},
        {"colour q75 4:2:0, a restart every MCU row", 3, "-quality 75 -sample 2x2 -restart 1"},
    };
    for (const auto& s : sources) {
        for (int picture = 0; picture < 2; ++picture) {
            SCOPED_TRACE(std::string(s.what) + (picture == 0 ? ", ramps" : ", busy"));
            const Image image = picture == 0 ? scenery(120, 88, s.samples) : busy_page(120, 88, s.samples);
            const std::string whole = jfif_jpeg(box, "base", image, s.options, kDpi);
            ASSERT_FALSE(whole.empty());
            ASSERT_EQ(whole.substr(whole.size() - 2), "\xFF\xD9");
            const struct {
                const char* what;
                size_t keep;
                const char* answer;
                bool noted;
            } cases[] = {
                {"whole", whole.size(), "0", false},
                {"without EOI", whole.size() - 2, "0", true},
                {"without EOI and the last data byte", whole.size() - 3, "8193", false},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(c.what);
                const std::string bytes = whole.substr(0, c.keep);
                write_file(box.path("base.jpg"), bytes);
                const std::vector<std::string> out = convert(box, box.path("base.jpg"), box.path("base.pdf"));
                ASSERT_EQ(out.size(), 4u);
                EXPECT_EQ(out[1], c.answer) << out[3];
                EXPECT_EQ(run_tool("qpdf --check '" + box.path("base.pdf") + "'").status, 0);
                EXPECT_EQ(out[3].find("without EOI") != std::string::npos, c.noted) << out[3];
                if (!c.noted || picture != 0) {
                    continue; // the busy page's own JPEG coding alone costs more than a tolerance allows
                }
                const Image shown = render_pdf(box.path("base.pdf"), 1, kDpi, s.samples == 1);
                const Image decoded = djpeg(box, bytes, s.samples == 1);
                ASSERT_EQ(shown.width, decoded.width);
                ASSERT_EQ(shown.height, decoded.height);
                EXPECT_GE(psnr(shown, decoded), 30.0);
            }
        }
    }
}

// Converting a sound JPEG, the library writes nothing on the process's standard error (nor output): it
// speaks through its log and its result codes.
TEST(KQInputFormatsTest, SoundJpegConvertsWithoutWritingOnStandardStreams) {
    Sandbox box;
    write_ppm(box.path("page.ppm"), quarters(120, 80));
    // Without a density the JFIF segment draws the missing-resolution warning from the reader.
    ASSERT_EQ(run_tool("cjpeg -outfile '" + box.path("page.jpg") + "' '" + box.path("page.ppm") + "'").status,
              0);
    for (const char* level : {"[DEBUG]\nKQ_LOG=0\n", "[DEBUG]\nKQ_LOG=1\n"}) {
        SCOPED_TRACE(level);
        LoadOptions options;
        options.ini = level;
        const std::string streams = box.path("streams.txt");
        const std::vector<std::string> lines =
            run_loaded(box, options, [&](const Api& api, std::vector<std::string>& out) {
                std::fflush(stdout);
                std::fflush(stderr);
                const int file = ::open(streams.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const int savedErr = ::dup(2);
                const int savedOut = ::dup(1);
                ::dup2(file, 2);
                ::dup2(file, 1);
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                for (int format : {0, 1, 2}) {
                    const std::string output = box.path("out" + std::to_string(format));
                    out.push_back(std::to_string(api.init(output.c_str(), format, &cfg, nullptr)));
                    out.push_back(std::to_string(api.file(box.path("page.jpg").c_str(), nullptr, nullptr)));
                    out.push_back(std::to_string(api.end()));
                }
                std::fflush(stdout);
                std::fflush(stderr);
                ::dup2(savedErr, 2);
                ::dup2(savedOut, 1);
                ::close(savedErr);
                ::close(savedOut);
                ::close(file);
            });
        EXPECT_EQ(lines, std::vector<std::string>(9, "0"));
        EXPECT_EQ(read_file(streams), "") << "written on the standard streams";
    }
}

} // namespace kqinputformats
