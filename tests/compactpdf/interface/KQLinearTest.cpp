// Format 0 written linearised (BYTESERVING=1) through the exports: qpdf finds the linearisation and the
// file sound, and every page renders as in the same job written without linearisation.

#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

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

} // namespace
