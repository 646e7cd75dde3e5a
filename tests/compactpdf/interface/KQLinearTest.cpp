// Format 0 written linearised (BYTESERVING=1) through the exports: qpdf finds the linearisation and the
// file sound, and every page renders as in the same job written without linearisation.

#include "tests/compactpdf/interface/KqJobSupport.h"
#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

Image flat_rgb(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    Image image = make_image(width, height, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.at(x, y);
            const bool stripe = (x / 16 + y / 16) % 2 == 0;
            p[0] = stripe ? r : 255;
            p[1] = stripe ? g : 255;
            p[2] = stripe ? b : 255;
        }
    }
    return image;
}

TEST(KQLinearTest, LinearisedFormat0PassesQpdfAndRendersLikeTheOrdinaryDocument) {
    Sandbox box;
    const std::vector<Image> pages = {flat_rgb(160, 120, 200, 30, 30), flat_rgb(120, 160, 30, 30, 200),
                                      flat_rgb(160, 160, 30, 160, 30)};
    struct Case {
        const char* what;
        size_t pages;
    };
    for (const Case& c : {Case{"one page", 1}, Case{"three pages", 3}}) {
        SCOPED_TRACE(c.what);
        const std::string linear = box.path("linear" + std::to_string(c.pages) + ".pdf");
        const std::string plain = box.path("plain" + std::to_string(c.pages) + ".pdf");
        const std::vector<std::string> out =
            run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                for (int byteserving : {1, 0}) {
                    KQPDFJpegParam jpeg{4, -1, -1, byteserving};
                    const std::string& path = byteserving == 1 ? linear : plain;
                    lines.push_back(std::to_string(api.init(path.c_str(), 0, &cfg, &jpeg, nullptr)));
                    for (size_t p = 0; p < c.pages; ++p) {
                        KQPageDesc desc{1, 0, pages[p].width, pages[p].height, 3, 8, 100, 1};
                        lines.push_back(
                            std::to_string(api.page(pages[p].pixels.data(), &desc, nullptr, nullptr)));
                    }
                    lines.push_back(std::to_string(api.end()));
                }
            });
        ASSERT_EQ(out, std::vector<std::string>(2 * (c.pages + 2), "0"));
        const ToolResult lin = run_tool("qpdf --check-linearization '" + linear + "'");
        EXPECT_EQ(lin.status, 0) << lin.output;
        EXPECT_NE(lin.output.find("no linearization errors"), std::string::npos) << lin.output;
        const ToolResult check = run_tool("qpdf --check '" + linear + "'");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("File is linearized"), std::string::npos) << check.output;
        EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        const ToolResult plainLin = run_tool("qpdf --is-linearized '" + plain + "'");
        EXPECT_NE(plainLin.status, 0) << "BYTESERVING=0 stays an ordinary document";
        // The second pass reads the pages back and writes them with the MRC page writer, which names the
        // page image /Im0 where the one-image writer of the first pass names it /Imb.
        const std::string linearBytes = read_file(linear);
        EXPECT_EQ(linearBytes.find("/Imb "), std::string::npos);
        EXPECT_NE(linearBytes.find("/Im0 "), std::string::npos);
        for (size_t p = 1; p <= c.pages; ++p) {
            const Image want = render_pdf(plain, static_cast<int>(p), 50);
            const Image got = render_pdf(linear, static_cast<int>(p), 50);
            ASSERT_GT(want.width, 0);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_TRUE(got.pixels == want.pixels) << "page " << p << " renders differently";
        }
    }
}

struct SizedPage {
    Image image;
    int dpi;
};

/// One format-0 job of pages through the exports: the results of Init, every Page and End, in order.
std::vector<std::string> run_format0(const Api& api, const std::string& path, int byteserving,
                                     const std::vector<SizedPage>& pages) {
    std::vector<std::string> results;
    const std::string folder = resource_dir();
    KQCfgDirectory cfg{2, folder.c_str()};
    KQPDFJpegParam jpeg{4, -1, -1, byteserving};
    results.push_back(std::to_string(api.init(path.c_str(), 0, &cfg, &jpeg, nullptr)));
    for (const SizedPage& p : pages) {
        KQPageDesc desc{1, 0, p.image.width, p.image.height, 3, 8, p.dpi, 1};
        results.push_back(std::to_string(api.page(p.image.pixels.data(), &desc, nullptr, nullptr)));
    }
    results.push_back(std::to_string(api.end()));
    return results;
}

int qpdf_page_count(const std::string& pdf) {
    const ToolResult r = run_tool("qpdf --show-npages '" + pdf + "' 2>&1");
    return r.status == 0 ? std::atoi(r.output.c_str()) : -1;
}

// A page printed in points with two decimals reads back at a slightly other resolution on a short side
// (72 pixels at 830 dpi are 6.24 pt, about 829 dpi read back, while 1350 pixels give 830): the second
// pass takes the resolution each page was written with, so the document stays whole and linearised.
TEST(KQLinearTest, PagesWhoseSizeReadsBackUnevenlyStayInTheLinearisedDocument) {
    Sandbox box;
    const std::vector<SizedPage> pages = {{flat_rgb(850, 1100, 200, 30, 30), 100},
                                          {flat_rgb(72, 1350, 30, 30, 200), 830},
                                          {flat_rgb(90, 37, 30, 160, 30), 97}};
    const std::string linear = box.path("uneven.pdf");
    const std::string plain = box.path("uneven-plain.pdf");
    const std::vector<std::string> out =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            for (const std::string& r : run_format0(api, linear, 1, pages)) {
                lines.push_back(r);
            }
            run_format0(api, plain, 0, pages);
        });
    ASSERT_EQ(out, std::vector<std::string>(pages.size() + 2, "0"));
    ASSERT_EQ(qpdf_page_count(linear), static_cast<int>(pages.size())) << "no page may be lost";
    const ToolResult lin = run_tool("qpdf --check-linearization '" + linear + "' 2>&1");
    EXPECT_EQ(lin.status, 0) << lin.output;
    for (size_t p = 1; p <= pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const Image want = render_pdf(plain, static_cast<int>(p), 72);
        const Image got = render_pdf(linear, static_cast<int>(p), 72);
        ASSERT_GT(want.width, 0);
        EXPECT_EQ(got.width, want.width) << "the page keeps its size";
        EXPECT_EQ(got.height, want.height);
        EXPECT_TRUE(got.pixels == want.pixels);
    }
}

// A page one pixel wide or high (1 x 33 or 33 x 1 at 10 dpi, as small scans and converters make them)
// is read back and written linearised like any other: End answers 0 and qpdf finds the linearisation.
TEST(KQLinearTest, PagesOnePixelWideOrHighStayInTheLinearisedDocument) {
    struct Case {
        const char* what;
        std::vector<SizedPage> pages;
    };
    const std::vector<Case> cases = {
        // The first page lies in the first-page section, the others after the hint stream.
        {"the first page 33 x 1, the second 1 x 33",
         {{flat_rgb(33, 1, 30, 160, 30), 10}, {flat_rgb(1, 33, 30, 30, 200), 10}}},
        {"1 x 33 between ordinary pages",
         {{flat_rgb(160, 120, 200, 30, 30), 100},
          {flat_rgb(1, 33, 30, 30, 200), 10},
          {flat_rgb(120, 160, 30, 30, 200), 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        LoadOptions options;
        options.ini = "[DEBUG]\nKQ_LOG=1\n";
        const std::string linear = box.path("thin.pdf");
        const std::string plain = box.path("thin-plain.pdf");
        const std::vector<std::string> out =
            run_loaded(box, options, [&](const Api& api, std::vector<std::string>& lines) {
                lines = run_format0(api, linear, 1, c.pages);
                run_format0(api, plain, 0, c.pages);
            });
        ASSERT_EQ(out, std::vector<std::string>(c.pages.size() + 2, "0"));
        ASSERT_EQ(qpdf_page_count(linear), static_cast<int>(c.pages.size())) << "no page may be lost";
        const ToolResult lin = run_tool("qpdf --check-linearization '" + linear + "' 2>&1");
        EXPECT_EQ(lin.status, 0) << lin.output;
        EXPECT_NE(lin.output.find("no linearization errors"), std::string::npos) << lin.output;
        const std::string log = read_file(box.path("compactpdf.log"));
        EXPECT_EQ(log.find("unlinearised"), std::string::npos) << log;
        for (size_t p = 1; p <= c.pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p));
            const Image want = render_pdf(plain, static_cast<int>(p), 72);
            const Image got = render_pdf(linear, static_cast<int>(p), 72);
            EXPECT_EQ(got.width, want.width) << "the page keeps its size";
            EXPECT_EQ(got.height, want.height);
            EXPECT_TRUE(got.pixels == want.pixels);
        }
    }
}

// The same through File: a JPEG file 1 pixel wide at 10 dpi, and a PDF file of a page 1 pixel high made
// of such a JPEG, each after an ordinary page, are written linearised.
TEST(KQLinearTest, FilesOfAPageOnePixelWideOrHighAreWrittenLinearised) {
    Sandbox box;
    write_file(box.path("wide.jpg"), jfif_jpeg(box, "wide", flat_rgb(1, 33, 30, 30, 200), "-quality 90", 10));
    write_file(box.path("high.jpg"), jfif_jpeg(box, "high", flat_rgb(33, 1, 30, 160, 30), "-quality 90", 10));
    const ToolResult pdf =
        run_tool("img2pdf '" + box.path("high.jpg") + "' -o '" + box.path("high.pdf") + "' 2>&1");
    ASSERT_EQ(pdf.status, 0) << pdf.output;
    write_file(box.path("good.tif"), rgb_tiff(48, 32, 16, {}));
    for (const char* input : {"wide.jpg", "high.pdf"}) {
        SCOPED_TRACE(input);
        Sandbox job;
        LoadOptions options;
        options.ini = "[DEBUG]\nKQ_LOG=1\n";
        const std::string out = job.path("thin.pdf");
        const std::vector<std::string> results =
            run_loaded(job, options, [&](const Api& api, std::vector<std::string>& lines) {
                const std::string folder = resource_dir();
                KQCfgDirectory cfg{2, folder.c_str()};
                KQPDFJpegParam jpeg{4, -1, -1, 1};
                lines.push_back(std::to_string(api.init(out.c_str(), 0, &cfg, &jpeg, nullptr)));
                lines.push_back(std::to_string(api.file(box.path("good.tif").c_str(), nullptr, nullptr)));
                lines.push_back(std::to_string(api.file(box.path(input).c_str(), nullptr, nullptr)));
                lines.push_back(std::to_string(api.end()));
            });
        ASSERT_EQ(results, std::vector<std::string>(4, "0"));
        ASSERT_EQ(qpdf_page_count(out), 2);
        const ToolResult lin = run_tool("qpdf --check-linearization '" + out + "' 2>&1");
        EXPECT_EQ(lin.status, 0) << lin.output;
        EXPECT_NE(lin.output.find("no linearization errors"), std::string::npos) << lin.output;
        const std::string log = read_file(job.path("compactpdf.log"));
        EXPECT_EQ(log.find("unlinearised"), std::string::npos) << log;
    }
}

// When the linearised document cannot be written (here: the file size limit lets the ordinary
// document through but not the longer linearised one), End writes the whole ordinary document in its
// place and logs the warning; a document that cannot be written at all is removed and End says so.
TEST(KQLinearTest, SecondPassThatFailsLeavesTheWholeOrdinaryDocumentOrAFailure) {
    Sandbox box;
    std::vector<SizedPage> pages;
    for (int k = 0; k < 4; ++k) {
        pages.push_back({flat_rgb(120 + 8 * k, 90, 40 * k, 30, 200), 100});
    }
    const std::string probe = box.path("probe.pdf");
    const std::string probePlain = box.path("probe-plain.pdf");
    run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>&) {
        run_format0(api, probe, 1, pages);
        run_format0(api, probePlain, 0, pages);
    });
    const auto linearSize = static_cast<long>(read_file(probe).size());
    const auto plainSize = static_cast<long>(read_file(probePlain).size());
    ASSERT_GT(linearSize, plainSize + 64) << "the linearised head makes the document longer";

    struct Case {
        const char* what;
        long limit;
        std::vector<std::string> results;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"room for the ordinary document only", (linearSize + plainSize) / 2,
         std::vector<std::string>(pages.size() + 2, "0"), true},
        // The cross-reference table alone takes more than 200 bytes.
        {"no room for the document's end", plainSize - 200, {"0", "0", "0", "0", "0", "-4"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox job;
        LoadOptions options;
        options.ini = "[DEBUG]\nKQ_LOG=1\n";
        const std::string out = job.path("limited.pdf");
        const std::vector<std::string> results =
            run_loaded(job, options, [&](const Api& api, std::vector<std::string>& lines) {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
                setrlimit(RLIMIT_FSIZE, &limit);
                lines = run_format0(api, out, 1, pages);
            });
        EXPECT_EQ(results, c.results);
        const std::string log = read_file(job.path("compactpdf.log"));
        if (c.kept) {
            // The same document but for the moment it was made.
            const std::regex date(R"(/CreationDate \(D:\d+\))");
            EXPECT_EQ(std::regex_replace(read_file(out), date, ""),
                      std::regex_replace(read_file(probePlain), date, ""))
                << "the ordinary document, whole";
            EXPECT_NE(log.find("document written unlinearised"), std::string::npos) << log;
        } else {
            EXPECT_EQ(read_file(out), "") << "no partial document is left behind";
            EXPECT_NE(log.find("KQMRCPDFEnd: FILE_IO_ERROR"), std::string::npos) << log;
        }
    }
}

} // namespace
