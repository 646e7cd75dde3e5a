// Large areas of the darkest levels on the high-compression road: a scanner lid left open (a black
// border), a redaction bar, a page that is black or nearly black throughout. They must come out dark,
// rendered back by ghostscript, and the text around them must stay as close to the input as on a
// plain page.

#include "tests/compactpdf/interface/KqLibrarySupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

struct Area {
    int left, top, right, bottom; // exclusive right and bottom
};

void paint(Image& image, const Area& a, int level) {
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x)
            std::fill_n(image.at(x, y), image.samples, static_cast<uint8_t>(level));
}

Image blank(int width, int height, int samples) {
    Image image = make_image(width, height, samples, 255);
    return image;
}

struct DarkStats {
    double mean = 0;
    int max = 0;
};

// Mean and largest sample over the area shrunk by inset on every side (the ringing of the JPEG
// background at the area's edges stays out).
DarkStats dark_stats(const Image& image, const Area& a, int inset) {
    DarkStats s;
    double sum = 0;
    size_t count = 0;
    for (int y = a.top + inset; y < a.bottom - inset; ++y)
        for (int x = a.left + inset; x < a.right - inset; ++x)
            for (int k = 0; k < image.samples; ++k) {
                const int v = image.at(x, y)[k];
                sum += v;
                s.max = std::max(s.max, v);
                ++count;
            }
    s.mean = count == 0 ? 255 : sum / static_cast<double>(count);
    return s;
}

TEST(KQMrcDarkAreasTest, DarkAreasKeepTheirLevelThroughTheMrcRoad) {
    const Image colourDoc = coloured_page(document_page(300));
    const Image greyDoc = document_page(300, true);
    ASSERT_EQ(colourDoc.width, 2550);
    ASSERT_EQ(greyDoc.samples, 1);
    const Area border{0, 0, 91, colourDoc.height};
    const Area bar{1000, 1000, 1501, 1401};

    struct Row {
        const char* why;
        Image page;
        Area dark;
        int level;
    };
    auto with = [](Image page, const Area& a, int level) {
        paint(page, a, level);
        return page;
    };
    const Area whole{0, 0, 600, 450};
    std::vector<Row> rows = {
        {"colour text page, 91-pixel black border at the left edge", with(colourDoc, border, 0), border, 0},
        {"colour text page, 501 x 401 redaction bar of 1", with(colourDoc, bar, 1), bar, 1},
        {"grey text page, 91-pixel border of 1", with(greyDoc, border, 1), border, 1},
        {"grey text page, 501 x 401 redaction bar of 0", with(greyDoc, bar, 0), bar, 0},
        {"colour page black throughout", with(blank(600, 450, 3), whole, 0), whole, 0},
        {"colour page of 1 throughout", with(blank(600, 450, 3), whole, 1), whole, 1},
        {"grey page black throughout", with(blank(600, 450, 1), whole, 0), whole, 0},
        {"grey page of 1 throughout", with(blank(600, 450, 1), whole, 1), whole, 1},
    };

    // One multipage TIFF at 300 dpi, converted the way the scanning application saves it.
    Sandbox box;
    std::vector<TiffPage> pages;
    for (const Row& r : rows) {
        TiffPage p{r.page};
        p.xdpi = p.ydpi = 300;
        pages.push_back(p);
    }
    const std::string tiff = box.path("dark.tif");
    write_tiff(tiff, pages);
    const std::string pdf = box.path("dark.pdf");
    const std::vector<std::string> out =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            lines.push_back(std::to_string(api.init(pdf.c_str(), 1, &cfg, nullptr)));
            lines.push_back(std::to_string(api.file(tiff.c_str(), nullptr, nullptr)));
            lines.push_back(std::to_string(api.end()));
        });
    ASSERT_EQ(out, (std::vector<std::string>{"0", "0", "0"}));

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.why);
        const Image shown = render_pdf(pdf, static_cast<int>(i) + 1, 300, r.page.samples == 1);
        ASSERT_EQ(shown.width, r.page.width);
        ASSERT_EQ(shown.height, r.page.height);
        ASSERT_EQ(shown.samples, r.page.samples);
        // The dark area itself, away from its edges: its level, not the paper's or a light grey.
        const DarkStats s = dark_stats(shown, r.dark, 30);
        EXPECT_LE(s.mean, r.level + 3.0);
        EXPECT_LE(s.max, r.level + 12);
        // The whole page seen at 100 dpi, as on a page without dark areas.
        const double db = psnr(box3(shown), box3(r.page));
        EXPECT_GE(db, 30.0);
    }
}

} // namespace
