// The MRC layer makers: which pages they take, the layers they give, and their masks.
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/RstMakeMRC2LayersBack.h"
#include "compactpdf/rst/mrc/RstMakeMRC2LayersFore.h"
#include "compactpdf/rst/mrc/RstMakeMRC3Layers.h"
#include "tests/compactpdf/rst/mrc/MrcTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using opstest::Image;
using Maker = std::function<std::vector<RstRoot*>(RstRoot*)>;

// A layer maker under one common signature. The text is the name the maker puts in its error
// reports, and the layer count includes the mask, which comes first in the list.
struct NamedMaker {
    const char* text;
    Maker make;
    size_t layers;
};

// The lambdas hide the differing parameter lists, so the tests below can run every maker over the
// same rows.
const NamedMaker kMakers[] = {
    {"RstMakeMRC3Layers::create()", [](RstRoot* p) { return RstMakeMRC3Layers::create_white_bg(p, 32); }, 3},
    {"RstMakeMRC2LayersFore::create()", [](RstRoot* p) { return RstMakeMRC2LayersFore::create(p); }, 2},
    {"RstMakeMRC2LayersBack::create()", [](RstRoot* p) { return RstMakeMRC2LayersBack::create(p); }, 2},
};

/// An ITU Lab page: white paper, a dark grey stroke, a dark blue stroke, a light grey patch.
Image sample_page(int width, int height) {
    // Strokes are three pixels wide and repeat every 16 columns: 4 to 6, 20 to 22, 36 to 38 and so
    // on. Rows 0 to 15 of a stroke are grey and the rows below are blue. The stroke test comes
    // before the patch test, so columns 52 to 54 stay blue inside the light patch, which starts at
    // column 40, row 24.
    return opstest::make_image(width, height, 3, [](int x, int y, int c) {
        static const uint8_t paper[3] = {250, 128, 96};
        static const uint8_t grey[3] = {60, 130, 95};
        static const uint8_t blue[3] = {90, 150, 40};
        static const uint8_t light[3] = {190, 128, 96};
        const uint8_t* v = paper;
        if (x % 16 >= 4 && x % 16 < 7)
            v = y < 16 ? grey : blue; // one block row of each
        else if (x >= 40 && y >= 24)
            v = light;
        return v[c];
    });
}

// Keeps the order of the layers, so index 0 of the result is still the mask.
std::vector<Image> drain_all(const std::vector<RstRoot*>& layers) {
    std::vector<Image> out;
    for (RstRoot* l : layers)
        out.push_back(opstest::drain(l));
    return out;
}

TEST(RstMakeMRCLayers, Refusals) {
    const Image page = sample_page(16, 16);
    struct Row {
        const char* why;
        std::function<RstRoot*()> page;
        int32_t status;
    };
    // Each row holds a function instead of a page, because every maker needs a fresh source of its
    // own.
    const Row rows[] = {
        {"null page", [] { return nullptr; }, INVALID_PARAM},
        {"plain Lab, not the ITU coding",
         [&] { return opstest::source_of(page, RstLABColorType::instance()); }, INVALID_DATA},
        {"RGB", [&] { return opstest::source_of(page, RstColorType::rgb()); }, INVALID_DATA},
        {"no rows", [&] { return opstest::source_of(sample_page(16, 0), mrctest::itu()); }, INVALID_DATA},
        {"one sample",
         [&] { return opstest::source_of(opstest::random_image(16, 16, 1, 5), mrctest::itu()); },
         INVALID_DATA},
    };
    for (const NamedMaker& m : kMakers)
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << m.text << ": " << row.why);
            rsttest::ReportRecorder recorder;
            RstRoot* input = row.page();
            // A refusal gives an empty list rather than a partial one, and the cause is found in
            // the last report.
            EXPECT_TRUE(m.make(input).empty());
            ASSERT_FALSE(recorder.all().empty());
            EXPECT_EQ(recorder.all().back().status, row.status);
            EXPECT_EQ(recorder.all().back().text, m.text);
            // A refused page still belongs to the caller; the null row has nothing to release.
            if (input != nullptr)
                input->release();
        }
    rsttest::ReportRecorder recorder;
    RstRoot* input = opstest::source_of(page, mrctest::itu());
    // This overload takes an object as its second argument, and null there is refused even though
    // the page itself is valid.
    EXPECT_TRUE(RstMakeMRC3Layers::create(input, nullptr).empty());
    input->release();
    ASSERT_FALSE(recorder.all().empty());
    EXPECT_EQ(recorder.all().back().status, INVALID_PARAM);
}

TEST(RstMakeMRCLayers, LayersHaveThePageSizeAndKinds) {
    struct Case {
        const char* why;
        Image page;
    };
    // The edge sizes and flat pages matter because a maker may find no dark or no light pixels in
    // a block, or have less than one whole block to work on.
    const Case cases[] = {
        {"a sample page", sample_page(64, 40)},
        {"1 x 1", opstest::make_image(1, 1, 3, [](int, int, int c) { return uint8_t(c == 0 ? 250 : 128); })},
        {"all white",
         opstest::make_image(24, 20, 3, [](int, int, int c) { return uint8_t(c == 0 ? 255 : 128); })},
        {"all black",
         opstest::make_image(24, 20, 3, [](int, int, int c) { return uint8_t(c == 0 ? 0 : 128); })},
        {"narrower than a 16-pixel block and lower than a stripe", sample_page(7, 12)},
    };
    for (const NamedMaker& m : kMakers)
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << m.text << ": " << c.why);
            // The source isn't released here, unlike in the refusals: a maker that succeeds takes
            // it over.
            const std::vector<RstRoot*> layers = m.make(opstest::source_of(c.page, mrctest::itu()));
            // Has to stop the test on a mismatch, since layers[0] is used on the next line.
            ASSERT_EQ(layers.size(), m.layers);
            const RstHeader mh(layers[0]);
            EXPECT_EQ(mh.bits_per_sample, 1);
            // Whatever follows the mask is a three-sample Lab picture, in the two-layer and the
            // three-layer makers alike.
            for (size_t i = 1; i < layers.size(); ++i) {
                const RstHeader lh(layers[i]);
                EXPECT_EQ(lh.samples_per_pixel, 3);
                EXPECT_TRUE(lh.color_type != nullptr && lh.color_type->is_lab());
            }
            // Draining reads the layers to their end, so the header checks above come first and
            // nothing touches the layers afterwards.
            const std::vector<Image> images = drain_all(layers);
            for (const Image& im : images) {
                EXPECT_EQ(im.width, c.page.width);
                ASSERT_EQ(im.height, c.page.height);
            }
        }
}

TEST(RstMakeMRCLayers, TwoLayerMasks) {
    const Image page = sample_page(64, 40);
    const std::vector<Image> fore =
        drain_all(RstMakeMRC2LayersFore::create(opstest::source_of(page, mrctest::itu())));
    const std::vector<Image> back =
        drain_all(RstMakeMRC2LayersBack::create(opstest::source_of(page, mrctest::itu())));
    ASSERT_EQ(fore.size(), 2u);
    ASSERT_EQ(back.size(), 2u);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            // Neutral colours are coded as a = 128 and b = 96, so both differences are 0 for
            // paper. The grey stroke gives l = 60, a = 2, b = -1 and is in both masks. The blue
            // one gives l = 90, a = 22, b = -56, and 484 + 3136 = 3620 is above 625, so it is in
            // the foreground mask only. The light patch, with l = 190, is in neither.
            const int l = page.at(x, y, 0), a = page.at(x, y, 1) - 128, b = page.at(x, y, 2) - 96;
            // Foreground mask: lightness 180 or less, whatever the colour.
            ASSERT_EQ(fore[0].at(x, y), l <= 180 ? 1 : 0) << x << "," << y;
            // Background mask: dark (below 155) and nearly neutral (chroma within 25).
            ASSERT_EQ(back[0].at(x, y), l < 155 && a * a + b * b < 25 * 25 ? 1 : 0) << x << "," << y;
        }
    // The foreground paints the blue strokes blue and the grey ones grey.
    EXPECT_EQ(mrctest::pixel(fore[1], 5, 30)[2], 40);
    // Column 5 lies within the first stroke, which is grey at row 5 and blue at row 30.
    EXPECT_EQ(mrctest::pixel(fore[1], 5, 5)[2], 95);
    // Behind the grey strokes the background is paper.
    EXPECT_EQ(mrctest::pixel(back[1], 5, 5)[0], 250);
}

// With nothing dark on the page the mask must be 0 everywhere, and the list runs mask, background,
// foreground.
TEST(RstMakeMRCLayers, ThreeLayersOfAWhitePage) {
    const uint8_t white[3] = {255, 128, 96};
    const Image page = opstest::make_image(40, 36, 3, [&](int, int, int c) { return white[c]; });
    const std::vector<Image> layers =
        drain_all(RstMakeMRC3Layers::create_white_bg(opstest::source_of(page, mrctest::itu()), 16));
    ASSERT_EQ(layers.size(), 3u);
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            ASSERT_EQ(layers[0].at(x, y), 0);
            ASSERT_EQ(mrctest::pixel(layers[1], x, y), mrctest::pixel(page, x, y))
                << "the background is the page";
            ASSERT_EQ(mrctest::pixel(layers[2], x, y), (std::array<uint8_t, 3>{255, 128, 96}))
                << "white foreground";
        }
}

} // namespace
