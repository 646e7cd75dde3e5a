/*
 * Composes small canvases, a background colour plus a list of placed objects, and compares the
 * resulting pixels with expected ones. The tests put images, masked images and masked colours on a
 * canvas, let RstComposeMRCCanvas::create build a node over it, and read that node to the end.
 * They pin down where objects land, which colour type and bit depth the page gets from its
 * background and objects together, and what scaling does to small objects and masks. Ownership
 * matters throughout: the canvas passes to the node only when create succeeds, so the unique_ptr
 * lets go after that and not before.
 */
#include "compactpdf/rst/mrc/RstComposeMRCCanvas.h"

#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/mrc/RstMRCCanvas.h"

#include "tests/compactpdf/rst/mrc/MrcTestSupport.h"
#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace compose_canvas_test {

using Canvas = RstMRCCanvas;
using opstest::Image;

// One 8-bit gray sample at full white. Being neutral, it lets the objects decide the page's colour
// type: the tests below get RGB, CMYK and bilevel pages over it.
Canvas::ConstantColor gray_white() {
    return Canvas::ConstantColor({255}, RstColorType::gray(), 8);
}

/// A 1-bit gray-reverse mask (a set bit is a mask pixel) from rows of '#' and '.'.
RstRead* mask_of(const std::vector<std::string>& rows) {
    return opstest::source_of(mrctest::bits(rows), RstColorType::gray_reverse());
}

// Every pixel has the same value, so a test can tell from one sample which object painted a place.
RstRead* gray_image(int width, int height, uint8_t value) {
    return opstest::source_of(opstest::make_image(width, height, 1, [=](int, int, int) { return value; }),
                              RstColorType::gray());
}

RstRead* rgb_image(int width, int height, std::array<uint8_t, 3> value) {
    return opstest::source_of(
        opstest::make_image(width, height, 3, [=](int, int, int c) { return value[static_cast<size_t>(c)]; }),
        RstColorType::rgb());
}

/// Composes canvas at its own size with nearest-neighbour scaling and reads the result; the node owns the
/// canvas from then on.
Image compose(std::unique_ptr<Canvas>& canvas, double scale = 1.0) {
    // Nearest neighbour copies samples without blending them, so exact values can be compared at
    // other scales too.
    const RstScale::NearestNeighbor command;
    RstComposeMRCCanvas* node = RstComposeMRCCanvas::create(canvas.get(), scale, command);
    // An ASSERT macro returns without a value and cannot be used in a function that returns an
    // Image, hence the EXPECT with an explicit return. On failure the unique_ptr still holds the
    // canvas and frees it.
    EXPECT_NE(node, nullptr);
    if (node == nullptr) {
        return {};
    }
    canvas.release();
    return opstest::drain(node);
}

// The vector is as long as the pixel has samples, so a comparison with px also fails when the page
// has the wrong number of channels.
std::vector<uint8_t> px(const Image& im, int x, int y) {
    std::vector<uint8_t> v;
    for (int c = 0; c < im.samples; ++c) {
        v.push_back(im.at(x, y, c));
    }
    return v;
}

using Bytes = std::vector<uint8_t>;

TEST(RstComposeMRCCanvasTest, CanvasWithoutObjectsIsItsBackgroundAtTheRequestedSize) {
    std::unique_ptr<Canvas> canvas(
        Canvas::create(4, 2, Canvas::ConstantColor({10, 20, 30}, RstColorType::rgb(), 8)));
    const RstScale::NearestNeighbor command;
    // This overload takes the output size in pixels instead of a scale. Going from 4 x 2 to 6 x 5
    // stretches the two directions differently, so the shape of the canvas need not be kept.
    RstComposeMRCCanvas* node = RstComposeMRCCanvas::create(canvas.get(), 6, 5, command);
    ASSERT_NE(node, nullptr);
    canvas.release();
    // The header is read from the node before drain, after which the node is not used again.
    const RstHeader h(node);
    EXPECT_EQ(h.color_type, RstColorType::rgb());
    const Image im = opstest::drain(node);
    ASSERT_EQ(im.width, 6);
    ASSERT_EQ(im.height, 5);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(px(im, x, y), (Bytes{10, 20, 30})) << x << "," << y;
        }
    }
}

TEST(RstComposeMRCCanvasTest, UnmaskedImageIsPastedAtItsPlace) {
    std::unique_ptr<Canvas> canvas(Canvas::create(6, 4, gray_white()));
    // A place is given as left, right, top, bottom with both ends included: {2, 4, 1, 2} covers x
    // 2 to 4 and y 1 to 2, that is 4 - 2 + 1 = 3 by 2 pixels, the size of the image.
    canvas->objects.push_back(Canvas::UnmaskedImage::create(gray_image(3, 2, 40), {2, 4, 1, 2}));
    const Image im = compose(canvas);
    ASSERT_EQ(im.bits, 8);
    ASSERT_EQ(im.samples, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 2;
            EXPECT_EQ(im.at(x, y), inside ? 40 : 255) << x << "," << y;
        }
    }
}

TEST(RstComposeMRCCanvasTest, MaskedImageShowsOnlyWhereTheMaskIsSet) {
    std::unique_ptr<Canvas> canvas(
        Canvas::create(4, 3, Canvas::ConstantColor({1, 2, 3}, RstColorType::rgb(), 8)));
    canvas->objects.push_back(
        Canvas::MaskedImage::create(rgb_image(3, 2, {200, 100, 50}), mask_of({"#.#", ".##"}), {1, 3, 1, 2}));
    const Image im = compose(canvas);
    ASSERT_EQ(im.samples, 3);
    // The mask has its origin at the object's place, not at the page's. Its first row "#.#" starts
    // at x = 1, y = 1 and so gives ".#.#" in page row 1; ".##" gives "..##" in row 2.
    const std::vector<std::string> expected = {"....", ".#.#", "..##"};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(px(im, x, y), expected[y][x] == '#' ? (Bytes{200, 100, 50}) : (Bytes{1, 2, 3}))
                << x << "," << y;
        }
    }
}

TEST(RstComposeMRCCanvasTest, MaskedColourOnGrayPageMakesThePageColour) {
    std::unique_ptr<Canvas> canvas(Canvas::create(3, 2, gray_white()));
    canvas->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({255, 0, 0}, RstColorType::rgb(), 8), mask_of({"#..", ".#."}), {0, 2, 0, 1}));
    // One RGB object is enough to make the whole page RGB, and the white gray background 255
    // becomes {255, 255, 255}.
    const Image im = compose(canvas);
    ASSERT_EQ(im.samples, 3);
    EXPECT_EQ(px(im, 0, 0), (Bytes{255, 0, 0}));
    EXPECT_EQ(px(im, 1, 1), (Bytes{255, 0, 0}));
    EXPECT_EQ(px(im, 1, 0), (Bytes{255, 255, 255}));
    EXPECT_EQ(px(im, 2, 1), (Bytes{255, 255, 255}));
}

// A gray photograph painted first must not turn the rest of the page gray: the red text over it stays red.
TEST(RstComposeMRCCanvasTest, ColourTypeFollowsThePageNotTheFirstObject) {
    std::unique_ptr<Canvas> canvas(Canvas::create(4, 2, gray_white()));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(gray_image(2, 2, 90), {0, 1, 0, 1}));
    // The two objects overlap in column 1. Later objects paint over earlier ones, so (1, 0) shows
    // the masked colour, while at (1, 1) the mask is clear and the gray 90 beneath stays visible.
    canvas->objects.push_back(Canvas::MaskedColor::create(
        Canvas::ConstantColor({0, 0, 255}, RstColorType::rgb(), 8), mask_of({"##", ".."}), {1, 2, 0, 1}));
    const Image im = compose(canvas);
    ASSERT_EQ(im.samples, 3);
    EXPECT_EQ(px(im, 0, 0), (Bytes{90, 90, 90}));
    EXPECT_EQ(px(im, 1, 0), (Bytes{0, 0, 255}));
    EXPECT_EQ(px(im, 2, 0), (Bytes{0, 0, 255}));
    EXPECT_EQ(px(im, 1, 1), (Bytes{90, 90, 90}));
    EXPECT_EQ(px(im, 3, 1), (Bytes{255, 255, 255}));
}

// A bilevel object painted first must not threshold the page: a later gray image makes the page gray, so
// the mid-gray background stays mid-gray and the bilevel object's black and white stay 0 and 255.
TEST(RstComposeMRCCanvasTest, BilevelFirstObjectDoesNotThresholdAGrayPage) {
    std::unique_ptr<Canvas> canvas(
        Canvas::create(5, 1, Canvas::ConstantColor({100}, RstColorType::gray(), 8)));
    // The set bit at x = 0 is black in gray-reverse, so it must come out as 0, and the clear bit
    // at x = 1 as 255. Dropping the reversal would swap the two.
    const Image bits = opstest::make_bits(2, 1, [](int x, int) { return x == 0 ? 1 : 0; });
    canvas->objects.push_back(
        Canvas::UnmaskedImage::create(opstest::source_of(bits, RstColorType::gray_reverse()), {0, 1, 0, 0}));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(gray_image(1, 1, 180), {3, 3, 0, 0}));
    const Image im = compose(canvas);
    ASSERT_EQ(im.bits, 8);
    EXPECT_EQ(im.at(0, 0), 0);
    EXPECT_EQ(im.at(1, 0), 255);
    EXPECT_EQ(im.at(2, 0), 100);
    EXPECT_EQ(im.at(3, 0), 180);
    EXPECT_EQ(im.at(4, 0), 100);
}

// Objects of one kind keep the page's colour type even when painted over a colour background.
TEST(RstComposeMRCCanvasTest, GrayImageOverColourBackgroundIsConvertedToTheBackground) {
    std::unique_ptr<Canvas> canvas(
        Canvas::create(2, 1, Canvas::ConstantColor({0, 128, 0}, RstColorType::rgb(), 8)));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(gray_image(1, 1, 70), {1, 1, 0, 0}));
    // The RGB background alone makes this page three-channel; the gray sample 70 is repeated in
    // each channel.
    const Image im = compose(canvas);
    ASSERT_EQ(im.samples, 3);
    EXPECT_EQ(px(im, 0, 0), (Bytes{0, 128, 0}));
    EXPECT_EQ(px(im, 1, 0), (Bytes{70, 70, 70}));
}

// A page of CMYK images over a white gray background stays CMYK, its inks unchanged and the background no
// ink; a CMYK image beside an RGB object makes an RGB page.
TEST(RstComposeMRCCanvasTest, CmykPageKeepsItsInks) {
    auto cmyk_image = [](int width, int height, std::array<uint8_t, 4> value) {
        return opstest::source_of(
            opstest::make_image(width, height, 4,
                                [=](int, int, int c) { return value[static_cast<size_t>(c)]; }),
            RstColorType::cmyk());
    };
    // Pixel 1 is covered by no object, so it shows how the gray background is carried over to
    // CMYK: white 255 turns into zero in all four inks.
    std::unique_ptr<Canvas> canvas(Canvas::create(3, 1, gray_white()));
    canvas->objects.push_back(
        Canvas::UnmaskedImage::create(cmyk_image(1, 1, {10, 20, 30, 40}), {0, 0, 0, 0}));
    canvas->objects.push_back(Canvas::UnmaskedImage::create(cmyk_image(1, 1, {200, 0, 90, 0}), {2, 2, 0, 0}));
    const Image im = compose(canvas);
    ASSERT_EQ(im.samples, 4);
    EXPECT_EQ(px(im, 0, 0), (Bytes{10, 20, 30, 40}));
    EXPECT_EQ(px(im, 1, 0), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(px(im, 2, 0), (Bytes{200, 0, 90, 0}));

    // Zero ink is used here because its RGB value, {255, 255, 255}, is plain white. The check then
    // does not hang on how mixed inks are converted.
    std::unique_ptr<Canvas> mixed(Canvas::create(2, 1, gray_white()));
    mixed->objects.push_back(Canvas::UnmaskedImage::create(cmyk_image(1, 1, {0, 0, 0, 0}), {0, 0, 0, 0}));
    mixed->objects.push_back(Canvas::UnmaskedImage::create(rgb_image(1, 1, {0, 0, 255}), {1, 1, 0, 0}));
    const Image rgb = compose(mixed);
    ASSERT_EQ(rgb.samples, 3);
    EXPECT_EQ(px(rgb, 0, 0), (Bytes{255, 255, 255}));
    EXPECT_EQ(px(rgb, 1, 0), (Bytes{0, 0, 255}));
}

TEST(RstComposeMRCCanvasTest, BilevelPageOverWhiteGrayBackgroundStaysBilevel) {
    // The white background fits into two levels just as the bits do, so nothing on this page calls
    // for 8 bits per sample.
    std::unique_ptr<Canvas> canvas(Canvas::create(10, 2, gray_white()));
    // A gray-reverse image: a set bit is black.
    const Image bits = opstest::make_bits(4, 2, [](int x, int y) { return (x + y) % 2; });
    canvas->objects.push_back(
        Canvas::UnmaskedImage::create(opstest::source_of(bits, RstColorType::gray_reverse()), {3, 6, 0, 1}));
    const RstScale::NearestNeighbor command;
    RstComposeMRCCanvas* node = RstComposeMRCCanvas::create(canvas.get(), 1.0, command);
    ASSERT_NE(node, nullptr);
    canvas.release();
    const RstHeader h(node);
    ASSERT_EQ(h.bits_per_sample, 1);
    // Either polarity is a valid bilevel result, so the test reads which one was chosen and adapts
    // its expectation.
    const bool setIsWhite = h.color_type == RstColorType::gray();
    ASSERT_TRUE(setIsWhite || h.color_type == RstColorType::gray_reverse());
    const Image im = opstest::drain(node);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Page coordinates go back to image coordinates by subtracting the left edge 3. For
            // example page pixel (4, 0) is image pixel (1, 0), whose bit (1 + 0) % 2 = 1 is black.
            const bool black = x >= 3 && x <= 6 && (x - 3 + y) % 2 == 1;
            // With white as the set bit, a black pixel gives true != true, so 0, and a white one
            // gives 1. With black as the set bit the results are the other way round.
            EXPECT_EQ(im.at(x, y), (black != setIsWhite) ? 1 : 0) << x << "," << y;
        }
    }
}

TEST(RstComposeMRCCanvasTest, ObjectsTooSmallForTheOutputAreSkipped) {
    struct Case {
        const char* reason;
        double scale;
        bool shown;
    };
    // The size of an object in the output is its own size times the scale, rounded to the nearest
    // whole pixel. A result of zero leaves the object out without failing the composition.
    const Case cases[] = {
        {"1 x 1 at 0.5: trunc(0.5 + 0.5) = 1 pixel", 0.5, true},
        {"1 x 1 at 0.25: trunc(0.25 + 0.5) = 0 pixels", 0.25, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::unique_ptr<Canvas> canvas(Canvas::create(8, 8, gray_white()));
        canvas->objects.push_back(Canvas::UnmaskedImage::create(gray_image(1, 1, 0), {4, 4, 4, 4}));
        // A failure an earlier operation left as the last status must not make a skipped object fail.
        const int32_t saved = RstEnvironment::instance()->exchange_status(INVALID_DATA);
        const Image im = compose(canvas, c.scale);
        // The status that was there before the test is put back, so the planted failure does not
        // reach later tests.
        RstEnvironment::instance()->exchange_status(saved);
        // Dark pixels are counted over the whole page because the case is about whether the object
        // appears, not where the scaled position falls.
        int dark = 0;
        for (int y = 0; y < im.height; ++y) {
            for (int x = 0; x < im.width; ++x) {
                dark += im.at(x, y) == 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(dark, c.shown ? 1 : 0);
    }
}

TEST(RstComposeMRCCanvasTest, MMRCodedMaskIsDecodedBeforeItIsUsed) {
    const std::vector<std::string> rows = {"#..#..#.", ".##..##.", "########"};
    RstRoot* coded = RstEncodeMMR::create(mask_of(rows), nullptr);
    ASSERT_NE(coded, nullptr);
    // Without this check the test could pass on a mask that was never coded, and would say nothing
    // about decoding.
    ASSERT_EQ(RstHeader(coded).coding, RstHeader::CODING_MMR);
    std::unique_ptr<Canvas> canvas(Canvas::create(8, 3, gray_white()));
    // MaskedColor::create is given an RstRead, while the encoder's result is held as RstRoot. A
    // static_cast is not checked at run time, so the coded node really has to be an RstRead.
    canvas->objects.push_back(Canvas::MaskedColor::create(Canvas::ConstantColor({0}, RstColorType::gray(), 8),
                                                          static_cast<RstRead*>(coded), {0, 7, 0, 2}));
    const Image im = compose(canvas);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(im.at(x, y), rows[y][x] == '#' ? 0 : 255) << x << "," << y;
        }
    }
}

TEST(RstComposeMRCCanvasTest, ScaledMaskUnderAnImageFollowsTheImage) {
    // Twice the canvas size: the 2 x 1 mask becomes 4 x 2, and only its left half shows the image.
    std::unique_ptr<Canvas> canvas(Canvas::create(2, 1, gray_white()));
    // Mask pixel 0 is set and spreads over output columns 0 and 1; pixel 1 is clear and spreads
    // over columns 2 and 3, where the white background shows. Image and mask must be scaled alike
    // for the edge to fall between columns 1 and 2.
    canvas->objects.push_back(
        Canvas::MaskedImage::create(gray_image(2, 1, 30), mask_of({"#."}), {0, 1, 0, 0}));
    const Image im = compose(canvas, 2.0);
    ASSERT_EQ(im.width, 4);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(im.at(0, y), 30);
        EXPECT_EQ(im.at(1, y), 30);
        EXPECT_EQ(im.at(2, y), 255);
        EXPECT_EQ(im.at(3, y), 255);
    }
}

TEST(RstComposeMRCCanvasTest, Refusals) {
    const RstScale::NearestNeighbor command;
    struct Case {
        const char* reason;
        double scale;
        bool nullCanvas;
        int32_t status;
    };
    const Case cases[] = {
        {"scale 0", 0.0, false, INVALID_PARAM},
        {"negative scale", -1.0, false, INVALID_PARAM},
        {"no canvas", 1.0, true, INVALID_PARAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The canvas stays the caller's after a refusal: the unique_ptr frees it.
        std::unique_ptr<Canvas> canvas(Canvas::create(4, 4, gray_white()));
        // The canvas carries an object, so the refusal is also tried on a canvas that has
        // something to free.
        canvas->objects.push_back(Canvas::UnmaskedImage::create(gray_image(2, 2, 0), {0, 1, 0, 1}));
        // The Inputs argument goes unused, because the only thing handed over is the canvas and
        // the unique_ptr keeps that.
        const auto [status, text] = opstest::refusal([&](opstest::Inputs&) -> RstRoot* {
            return RstComposeMRCCanvas::create(c.nullCanvas ? nullptr : canvas.get(), c.scale, command);
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(text, "RstComposeMRCCanvas::create()");
    }
}

// Windows bitmap RLE has no decoder here (byte run-length and PackBits have theirs installed by the format
// readers, see tests/compactpdf/rst/formats/RstFormatServicesTest.cpp).
TEST(RstComposeMRCCanvasTest, ObjectOfACodingItCannotDecodeFailsTheComposition) {
    const Image im = opstest::make_image(2, 2, 1, [](int, int, int) { return 7; });
    // The rows are plain samples; only the header claims the coding. That is enough, since the
    // composition has to give up on the coding before it reads any pixel meaningfully.
    RstHeader h = rsttest::make_header(2, 2, 8, 1);
    h.color_type = RstColorType::gray();
    h.coding = RstHeader::CODING_WIN_RLE;
    std::unique_ptr<Canvas> canvas(Canvas::create(4, 4, gray_white()));
    canvas->objects.push_back(
        Canvas::UnmaskedImage::create(new rsttest::FakeLineSource(h, im.rows), {0, 1, 0, 1}));
    // The recorder has to exist before create runs, because the failure is reported during
    // creation and not when rows are read.
    rsttest::ReportRecorder recorder;
    const RstScale::NearestNeighbor command;
    EXPECT_EQ(RstComposeMRCCanvas::create(canvas.get(), 1.0, command), nullptr);
    ASSERT_GE(recorder.all().size(), 2u);
    const auto& all = recorder.all();
    // The decoder's report is searched for at any position, as further reports may stand between
    // it and the one from create.
    bool decodeReported = false;
    for (const auto& r : all) {
        decodeReported = decodeReported || (r.status == NOT_IMPLEMENTED &&
                                            r.text == "RstComposeMRCCanvas::MRCObjectVisitor::decode()");
    }
    EXPECT_TRUE(decodeReported);
    // The composition answers the object's own failure, which is not one of memory.
    EXPECT_EQ(all.back().status, NOT_IMPLEMENTED);
    // The outermost function reports last, so the final entry is the one create adds after the
    // object has failed.
    EXPECT_EQ(all.back().text, "RstComposeMRCCanvas::create()");
}

} // namespace compose_canvas_test
