// The page image steps through the exports: pages handed to KQMRCPDFPage with the step records, the PDF
// rendered by ghostscript and compared with the page the step should give.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/geometry/RstDetectSkewAngle.h"
#include "compactpdf/rst/geometry/RstRotate.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/framework/RstRootPtr.h"

#include "tests/compactpdf/interface/KqLibrarySupport.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kqtest;

/// A 3 x 4 inch piece of a real document page at 300 dpi, grey.
Image document_piece() {
    static const Image piece = [] {
        const Image page = document_page(300, true);
        Image out = make_image(900, 1200, 1);
        const int x0 = std::max(0, (page.width - 900) / 2);
        const int y0 = std::max(0, page.height / 6);
        for (int y = 0; y < 1200; ++y) {
            for (int x = 0; x < 900; ++x) {
                out.at(x, y)[0] =
                    x0 + x < page.width && y0 + y < page.height ? page.at(x0 + x, y0 + y)[0] : 255;
            }
        }
        return out;
    }();
    return piece;
}

/// Means of f x f blocks.
Image reduce(const Image& im, int f) {
    Image out = make_image(im.width / f, im.height / f, im.samples);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < im.samples; ++c) {
                int sum = 0;
                for (int dy = 0; dy < f; ++dy) {
                    for (int dx = 0; dx < f; ++dx) {
                        sum += im.at(x * f + dx, y * f + dy)[c];
                    }
                }
                out.at(x, y)[c] = static_cast<uint8_t>((sum + f * f / 2) / (f * f));
            }
        }
    }
    return out;
}

/// Converts pages into a one-JPEG-per-page PDF, each page with its own records; answers the PDF's path.
std::string convert(const Sandbox& box, const std::vector<Image>& pages, const std::vector<int>& dpis,
                    const std::vector<std::vector<const void*>>& records) {
    const std::string pdf = box.path("steps.pdf");
    const std::vector<std::string> out =
        run_loaded(box, LoadOptions{}, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            KQPDFJpegParam jpeg{4, -1, 95, 0};
            lines.push_back(std::to_string(api.init(pdf.c_str(), 0, &cfg, &jpeg, nullptr)));
            for (size_t i = 0; i < pages.size(); ++i) {
                const Image& p = pages[i];
                KQPageDesc desc{1, p.samples == 1 ? 1 : 0, p.width, p.height, p.samples, 8, dpis[i], 1};
                const auto& r = records[i];
                const void* a = r.size() > 0 ? r[0] : nullptr;
                const void* b = r.size() > 1 ? r[1] : nullptr;
                lines.push_back(std::to_string(api.page(p.pixels.data(), &desc, nullptr, a, b, nullptr)));
            }
            lines.push_back(std::to_string(api.end()));
        });
    EXPECT_EQ(out, std::vector<std::string>(pages.size() + 2, "0"));
    return pdf;
}

} // namespace

TEST(KQPageStepsThroughExports, DownSamplingTo150And100DpiByEveryMethod) {
    Sandbox box;
    const Image page = document_piece();
    std::vector<Image> pages;
    std::vector<int> dpis;
    std::vector<KQDownSample> downs;
    for (const int target : {150, 100}) {
        for (int method = 0; method <= 7; ++method) {
            pages.push_back(page);
            dpis.push_back(300);
            downs.push_back(KQDownSample{1, target, method});
        }
    }
    std::vector<std::vector<const void*>> records;
    for (const KQDownSample& d : downs) {
        records.push_back({&d});
    }
    const std::string pdf = convert(box, pages, dpis, records);
    for (size_t i = 0; i < downs.size(); ++i) {
        const int target = downs[i].resolution;
        SCOPED_TRACE(testing::Message() << "method " << downs[i].method << " to " << target << " dpi");
        const Image shown = render_pdf(pdf, static_cast<int>(i) + 1, target, true);
        const Image expected = reduce(page, 300 / target);
        ASSERT_EQ(shown.width, expected.width);
        ASSERT_EQ(shown.height, expected.height);
        const double db = psnr(shown, expected);
        std::printf("down sampling, method %d to %d dpi: %.2f dB\n", downs[i].method, target, db);
        // Every method keeps the page (nearest neighbour and the lightness-keeping methods are the
        // roughest on text); a method that ignored its target or scrambled rows would fall far below.
        EXPECT_GE(db, 13.0);
        // The lightness-keeping methods keep the darkest (5) or the lightest (6) sample of each cell.
        long shownSum = 0;
        long expectedSum = 0;
        for (size_t k = 0; k < shown.pixels.size(); ++k) {
            shownSum += shown.pixels[k];
            expectedSum += expected.pixels[k];
        }
        if (downs[i].method == 5) {
            EXPECT_LT(shownSum, expectedSum);
        } else if (downs[i].method == 6) {
            EXPECT_GT(shownSum, expectedSum);
        }
    }
}

TEST(KQPageStepsThroughExports, AutoLevelTurnsAGreyPaperTintWhite) {
    Sandbox box;
    const Image clean = reduce(document_piece(), 2); // 150 dpi
    Image tinted = clean;
    tinted.samples = 3;
    tinted.pixels.resize(static_cast<size_t>(clean.width) * clean.height * 3);
    for (int y = 0; y < clean.height; ++y) {
        for (int x = 0; x < clean.width; ++x) {
            const int v = clean.at(x, y)[0];
            uint8_t* p = tinted.at(x, y);
            // Paper at (238, 236, 232), ink kept dark.
            p[0] = static_cast<uint8_t>(v * 238 / 255);
            p[1] = static_cast<uint8_t>(v * 236 / 255);
            p[2] = static_cast<uint8_t>(v * 232 / 255);
        }
    }
    const KQAutoLevel ycc{2, 30, 5, 5, 99, 1};
    const std::string pdf = convert(box, {tinted, tinted}, {150, 150}, {{&ycc}, {}});
    const Image levelled = render_pdf(pdf, 1, 150, true);
    const Image plain = render_pdf(pdf, 2, 150, true);
    ASSERT_EQ(levelled.width, clean.width);
    // The paper (white in the clean page) is white again; without the step it stays tinted.
    int paper = 0;
    long levelledSum = 0;
    long plainSum = 0;
    for (int y = 0; y < clean.height; ++y) {
        for (int x = 0; x < clean.width; ++x) {
            if (clean.at(x, y)[0] == 255) {
                ++paper;
                levelledSum += levelled.at(x, y)[0];
                plainSum += plain.at(x, y)[0];
            }
        }
    }
    ASSERT_GT(paper, 1000);
    EXPECT_GE(levelledSum / paper, 250);
    EXPECT_LE(plainSum / paper, 240);
    EXPECT_GE(psnr(levelled, clean), psnr(plain, clean) + 3)
        << "the levelled page is closer to the clean one";
}

namespace {

/// The page scaled by the library's nearest-neighbour scaling, as the down-sampling step does it.
Image nearest(const Image& page, int width, int height) {
    RstHeader h;
    h.width = page.width;
    h.height = page.height;
    h.bits_per_sample = 8;
    h.samples_per_pixel = 1;
    h.color_type = RstColorType::gray();
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < page.height; ++y)
        rows.emplace_back(page.at(0, y), page.at(0, y) + page.width);
    const RstScale::NearestNeighbor command;
    RstRootPtr scaled(RstScale::create(new rsttest::FakeLineSource(h, rows), width, height, &command));
    Image out = make_image(width, height, 1);
    auto* reader = dynamic_cast<RstRead*>(scaled.get());
    EXPECT_NE(reader, nullptr);
    std::vector<uint8_t> line(static_cast<size_t>(reader->line_bytes()));
    for (int y = 0; y < height && reader->read(line.data()) > 0; ++y)
        std::copy(line.begin(), line.begin() + width, out.at(0, y));
    return out;
}

/// The black and white points of every auto-level line of a log, in order.
std::vector<std::string> level_points(const std::string& log) {
    std::vector<std::string> points;
    const std::string key = "IPAutoLevelYCbCr : ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        const size_t end = log.find_first_of("\r\n", at);
        points.push_back(log.substr(at + key.size(), end - at - key.size()));
    }
    return points;
}

} // namespace

// Auto level analyses the page scaled to 100 dpi from the page's own resolution, also after down
// sampling: a 300 dpi page down-sampled to 150 dpi is analysed as the 150 dpi pixels scaled by a third,
// exactly like the same pixels handed over at 300 dpi, and unlike them handed over at 150 dpi (which are
// analysed unscaled).
TEST(KQPageStepsThroughExports, AutoLevelAnalysesFromThePagesOwnResolution) {
    Sandbox box;
    Image page = make_image(600, 420, 1);
    // In the 150 dpi page, column j of the even rows holds 10, 110 or 60 by j % 3 (the odd rows are light
    // paper): all three values count alike in the whole page, which puts the black point at 60 for a BLEVEL
    // of 50, while a third of the columns holds one value only. Every pixel is doubled for 300 dpi.
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const int j = x / 2;
            const uint8_t ink[3] = {10, 110, 60};
            page.at(x, y)[0] = (y / 2) % 2 == 0 ? ink[j % 3] : 240;
        }
    }
    const Image down = nearest(page, 300, 210);
    const KQDownSample half{1, 150, 0};
    const KQAutoLevel level{2, 50, 30, 5, 99, 1};
    LoadOptions options;
    options.ini = "[DEBUG]\nKQ_LOG=1\n";
    const std::string pdf = box.path("level.pdf");
    const std::vector<std::string> out =
        run_loaded(box, options, [&](const Api& api, std::vector<std::string>& lines) {
            const std::string folder = resource_dir();
            KQCfgDirectory cfg{2, folder.c_str()};
            lines.push_back(std::to_string(api.init(pdf.c_str(), 0, &cfg, nullptr)));
            KQPageDesc full{1, 1, page.width, page.height, 1, 8, 300, 1};
            lines.push_back(
                std::to_string(api.page(page.pixels.data(), &full, nullptr, &half, &level, nullptr)));
            KQPageDesc small{1, 1, down.width, down.height, 1, 8, 300, 1};
            lines.push_back(std::to_string(api.page(down.pixels.data(), &small, nullptr, &level, nullptr)));
            small.dpi = 150;
            lines.push_back(std::to_string(api.page(down.pixels.data(), &small, nullptr, &level, nullptr)));
            lines.push_back(std::to_string(api.end()));
        });
    ASSERT_EQ(out, (std::vector<std::string>{"0", "0", "0", "0", "0"}));
    const std::vector<std::string> points = level_points(read_file(box.path("compactpdf.log")));
    ASSERT_EQ(points.size(), 3u) << read_file(box.path("compactpdf.log"));
    ASSERT_NE(points[1], points[2]) << "the page must tell the two analyses apart";
    EXPECT_EQ(points[0], points[1]) << "down-sampled page analysed from its own 300 dpi";
}

namespace {

/// A grey page as a line source.
rsttest::FakeLineSource* grey_source(const Image& im) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < im.height; ++y) {
        rows.emplace_back(im.at(0, y), im.at(0, y) + im.width);
    }
    RstHeader h = rsttest::make_header(im.width, im.height, 8, 1);
    h.color_type = RstColorType::gray();
    return new rsttest::FakeLineSource(h, rows);
}

/// A grey page turned by degrees clockwise, white corners, cut back to its size.
Image turned_page(const Image& clean, double degrees) {
    static const uint8_t kWhite[1] = {255};
    RstRoot* turnedNode = RstRotate::create(grey_source(clean), degrees, kWhite, 1);
    const RstHeader th(turnedNode);
    const auto turnedRows = rsttest::read_all(dynamic_cast<RstRead*>(turnedNode));
    turnedNode->release();
    Image turned = clean;
    const int dx = (th.width - clean.width) / 2;
    const int dy = (th.height - clean.height) / 2;
    for (int y = 0; y < clean.height; ++y) {
        for (int x = 0; x < clean.width; ++x) {
            turned.at(x, y)[0] = turnedRows[static_cast<size_t>(y + dy)][static_cast<size_t>(x + dx)];
        }
    }
    return turned;
}

struct Skew {
    double angle = 99;
    uint32_t confidence = 0;
};

/// The library's skew measurement of a grey page, at a stated resolution; in YCbCr when asked, as the
/// exports hand a grey page to the deskew step.
Skew measure_skew(const Image& im, uint32_t range, uint32_t dpi, bool ycbcr = false) {
    Skew s;
    RstRoot* page = grey_source(im);
    if (ycbcr) {
        page = RstTransformColorTo::create(dynamic_cast<RstRead*>(page), RstColorType::ycbcr());
    }
    RstRoot* node = RstDetectSkewAngle::create(page, &s.angle, &s.confidence, range, dpi,
                                               RstDetectSkewAngleParams::library_defaults(), 0);
    if (node != nullptr) {
        node->release();
    }
    return s;
}

} // namespace

TEST(KQPageStepsThroughExports, DeskewStraightensATurnedPage) {
    Sandbox box;
    const Image clean = document_page(150, true); // a whole document page at 150 dpi, grey
    const Image turned = turned_page(clean, 2.0);
    // This page's formulas and tables make the measurement less certain (confidence 3): a record that
    // accepts that confidence straightens it, one that asks for 7 leaves it alone, as does no record.
    const KQDeskew accepting{3, 5, 3, 1, 0};
    const KQDeskew demanding{3, 5, 7, 1, 0};
    const std::string pdf =
        convert(box, {turned, turned, turned}, {150, 150, 150}, {{&accepting}, {&demanding}, {}});
    const auto measure = [](const Image& im) { return measure_skew(im, 5, 150).angle; };
    const Image straight = render_pdf(pdf, 1, 150, true);
    ASSERT_EQ(straight.width, clean.width);
    ASSERT_EQ(straight.height, clean.height);
    EXPECT_NEAR(measure(straight), 0.0, 0.15) << "the deskewed page";
    EXPECT_NEAR(measure(render_pdf(pdf, 2, 150, true)), 2.0, 0.15) << "below the record's confidence";
    EXPECT_NEAR(measure(render_pdf(pdf, 3, 150, true)), 2.0, 0.15) << "without a deskew record";
}

// Deskew measures a down-sampled page with the page's own resolution: the measurement halves pages of
// 400 dpi and more before it looks, so a 400 dpi page down-sampled to 200 dpi is measured halved, like the
// same pixels handed over at 400 dpi and unlike them handed over at 200 dpi. The record's confidence
// threshold lies between the confidences of the two measurements (8 halved, 3 whole for this page), so
// only the measurement from the page's own resolution turns it.
TEST(KQPageStepsThroughExports, DeskewMeasuresFromThePagesOwnResolution) {
    Sandbox box;
    // A 3 x 4 inch piece of a document page at 200 dpi, turned by 3.05 degrees; every pixel doubled for
    // 400 dpi.
    const Image page = document_page(200, true);
    Image piece = make_image(600, 800, 1);
    const int x0 = std::max(0, (page.width - 600) / 2);
    const int y0 = std::max(0, page.height / 6);
    for (int y = 0; y < piece.height; ++y) {
        for (int x = 0; x < piece.width; ++x) {
            piece.at(x, y)[0] =
                x0 + x < page.width && y0 + y < page.height ? page.at(x0 + x, y0 + y)[0] : 255;
        }
    }
    const Image turned = turned_page(piece, 3.05);
    Image doubled = make_image(2 * turned.width, 2 * turned.height, 1);
    for (int y = 0; y < doubled.height; ++y) {
        for (int x = 0; x < doubled.width; ++x) {
            doubled.at(x, y)[0] = turned.at(x / 2, y / 2)[0];
        }
    }
    const Image down = nearest(doubled, turned.width, turned.height);
    ASSERT_EQ(down.pixels, turned.pixels) << "down sampling gives back the 200 dpi page";
    const Skew halved = measure_skew(down, 5, 400, true);
    const Skew whole = measure_skew(down, 5, 200, true);
    ASSERT_LT(whole.confidence, halved.confidence) << "the page must tell the two measurements apart";
    const KQDownSample half{1, 200, 0};
    const KQDeskew deskew{3, 5, static_cast<int32_t>(halved.confidence), 1, 0};
    const std::string pdf =
        convert(box, {doubled, down, down}, {400, 400, 200}, {{&half, &deskew}, {&deskew}, {&deskew}});
    const Image shown = render_pdf(pdf, 1, 200, true);
    ASSERT_EQ(shown.width, turned.width);
    ASSERT_EQ(shown.height, turned.height);
    EXPECT_NEAR(measure_skew(shown, 5, 150).angle, 0.0, 0.15) << "down-sampled page measured from 400 dpi";
    EXPECT_NEAR(measure_skew(render_pdf(pdf, 2, 400, true), 5, 150).angle, 0.0, 0.15)
        << "the same pixels handed over at 400 dpi";
    EXPECT_NEAR(measure_skew(render_pdf(pdf, 3, 200, true), 5, 150).angle, 3.0, 0.15)
        << "the same pixels handed over at 200 dpi stay turned";
}

TEST(KQPageStepsThroughExports, RotationAttributeAndAutomode) {
    Sandbox box;
    // An asymmetric grey page at 30 dpi: 248 x 351 pixels is 210 x 297 mm, which fits A4 landscape paper
    // given as 297 x 210; at 20 dpi the same page is 315 x 445 mm and does not.
    Image page = make_image(248, 351, 1);
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            page.at(x, y)[0] = static_cast<uint8_t>(x < 60 && y < 40 ? 0 : (x * 200 / 248 + 30));
        }
    }
    const KQRotate r90{4, 90, 0, 297, 210};
    const KQRotate r180{4, 180, 0, 297, 210};
    const KQRotate r270{4, 270, 0, 297, 210};
    const KQRotate automode{4, 90, 1, 297, 210};
    const std::string pdf = convert(box, {page, page, page, page, page}, {30, 30, 30, 30, 20},
                                    {{&r90}, {&r180}, {&r270}, {&automode}, {&automode}});
    // Where the dark corner block shows on the rendered page for each turn (clockwise on display).
    struct Expect {
        int page;
        bool landscape;
        bool cornerRight;
        bool cornerBottom;
    };
    for (const Expect e :
         {Expect{1, true, true, false}, Expect{2, false, true, true}, Expect{3, true, false, true},
          Expect{4, true, true, false}, Expect{5, false, false, false}}) {
        SCOPED_TRACE(e.page);
        const int dpi = e.page == 5 ? 20 : 30;
        const Image shown = render_pdf(pdf, e.page, dpi, true);
        ASSERT_EQ(shown.width, e.landscape ? page.height : page.width);
        ASSERT_EQ(shown.height, e.landscape ? page.width : page.height);
        const int x = e.cornerRight ? shown.width - 10 : 10;
        const int y = e.cornerBottom ? shown.height - 10 : 10;
        EXPECT_LT(shown.at(x, y)[0], 60) << "the dark corner";
        const int ox = e.cornerRight ? 10 : shown.width - 10;
        const int oy = e.cornerBottom ? 10 : shown.height - 10;
        EXPECT_GT(shown.at(ox, oy)[0], 25) << "the opposite corner is not dark";
    }
}
