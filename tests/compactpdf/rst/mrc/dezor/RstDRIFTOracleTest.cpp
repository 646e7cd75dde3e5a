// DEZOR on a colour page rendered by Ghostscript: the mask holds the text and leaves the picture out.
#include "compactpdf/rst/colour/RstConvertLabToiLab.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstSelectChannel.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/mrc/dezor/RstDRIFT.h"
#include "compactpdf/rst/mrc/zudaz/RstALiVEForDRIFT.h"
#include "tests/compactpdf/rst/mrc/ColourDocumentSupport.h"

#include <gtest/gtest.h>

namespace {

using opstest::Image;

// Used both for rendering and for photo_rect, so the picture's rectangle lines up with the
// rendered pixels.
constexpr int kDpi = 300;

// Builds a fresh source and conversion on every call, so each pipeline under test reads the page
// through its own chain of nodes.
RstRead* lab_of(const Image& rgb) {
    return dynamic_cast<RstRead*>(RstTransformColorTo::create(opstest::source_of(rgb, RstColorType::rgb()),
                                                              RstLABColorType::itu_instance()));
}

// The rectangle is half-open, x1 and y1 being outside it. The sum is a count because pixels of a
// 1-bit mask are 0 or 1.
long set_in(const Image& mask, const colourdoc::Rect& r) {
    long n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            n += mask.at(x, y);
    return n;
}

class RstDRIFTOracle : public ::testing::Test {
protected:
    // GoogleTest runs this once before the suite's first test, so the two renderings are shared.
    // The tests only read them.
    static void SetUpTestSuite() {
        page = colourdoc::render(true, kDpi);
        textOnly = colourdoc::render(false, kDpi);
    }
    static Image page;
    static Image textOnly;
};
Image RstDRIFTOracle::page;
Image RstDRIFTOracle::textOnly;

TEST_F(RstDRIFTOracle, TextProposalReachesIntoThePicture) {
    // The picture's twigs look like strokes to the text detector: the picture test has work to do.
    ASSERT_GT(page.width, 0) << "ghostscript did not render the page";
    RstRoot* iLab = RstConvertLabToiLab::create(lab_of(page));
    RstRoot* iL = RstSelectChannel::create(dynamic_cast<RstRead*>(iLab), 0, RstColorType::lstar());
    std::vector<RstRoot*> strips = RstALiVEForDRIFT::create(iL, 0, 0);
    ASSERT_EQ(strips.size(), 1u);
    const Image proposal = opstest::drain(strips[0]);
    const colourdoc::Rect photo = colourdoc::photo_rect(kDpi);
    const long area = long(photo.x1 - photo.x0) * (photo.y1 - photo.y0);
    // More than 5 percent of the picture must be proposed as text; otherwise a mask that is empty
    // there would prove nothing about picture removal.
    EXPECT_GT(set_in(proposal, photo), area / 20);
}

TEST_F(RstDRIFTOracle, MaskCoversTheTextAndLeavesThePictureOut) {
    ASSERT_GT(page.width, 0) << "ghostscript did not render the page";
    ASSERT_EQ(textOnly.width, page.width);
    const colourdoc::Rect photo = colourdoc::photo_rect(kDpi);
    const long photoArea = long(photo.x1 - photo.x0) * (photo.y1 - photo.y0);

    struct Case {
        const char* why;
        int32_t stripeHeight;
    };
    const Case cases[] = {
        {"the whole page as one strip", 0},
        {"strips of 256 rows, the last one shorter", 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RstMRCParamWhiteBG param(c.stripeHeight, 4, 1);
        RstRoot* maskNode = RstDRIFT::create(lab_of(page), &param, 0);
        ASSERT_NE(maskNode, nullptr);
        const Image mask = opstest::drain(maskNode);
        ASSERT_EQ(mask.width, page.width);
        ASSERT_EQ(mask.height, page.height);
        ASSERT_EQ(mask.bits, 1);
        // Text pixels: the dark pixels of the page rendered without its picture (the red heading too).
        long text = 0, textMasked = 0;
        // One channel below 128 is enough, which is how red counts: a pixel of (255, 0, 0) fails
        // the test on green.
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (textOnly.at(x, y, 0) < 128 || textOnly.at(x, y, 1) < 128 || textOnly.at(x, y, 2) < 128) {
                    ++text;
                    textMasked += mask.at(x, y);
                }
        // Keeps the ratio below from dividing by zero or resting on a handful of pixels if the
        // text did not render.
        ASSERT_GT(text, 10000);
        EXPECT_GE(double(textMasked) / double(text), 0.95) << textMasked << " of " << text;
        // At most 1 percent may remain here, while the proposal test demands over 5 percent in the
        // same rectangle, so the difference has to come from removing the picture.
        const long photoMasked = set_in(mask, photo);
        EXPECT_LE(double(photoMasked) / double(photoArea), 0.01) << photoMasked << " of " << photoArea;
    }
}

} // namespace
