#include "compactpdf/rst/pdf/RstPDFPageRecords_internal.h"

#include "compactpdf/rst/framework/RstStatus.h"

#include "tests/compactpdf/rst/ops/ReportRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace page_records_test {

using namespace rst_pdf_read;

/// One object record as the parser lists it: kind, image size, coding, colour code, data length and the
/// placement matrix in page units (1/600 inch, y down).
struct Object {
    uint32_t kind;
    uint32_t width;
    uint32_t height;
    uint32_t coding;
    uint32_t color;
    uint32_t length;
    float a, b, c, d;
    int32_t e, f;
};

/// A page's records: the parser's head (600 dpi units, rotation -1), the objects and the end record.
struct Page {
    explicit Page(const std::vector<Object>& objects) {
        bytes.emplace_back(kParserHeadBytes, 0);
        set_word(bytes[0].data(), 0, 0x746D692Eu);
        set_word(bytes[0].data(), 1, 0x00010000u);
        set_word(bytes[0].data(), kHeadWidth, 4961);
        set_word(bytes[0].data(), kHeadHeight, 7016);
        set_word(bytes[0].data(), kHeadXResolution, 600);
        set_word(bytes[0].data(), kHeadYResolution, 600);
        set_word(bytes[0].data(), 6, 1);
        set_word(bytes[0].data(), kHeadRotation, 0xFFFFFFFFu);
        for (const Object& o : objects) {
            std::vector<uint8_t> r(kObjectBytes, 0);
            set_word(r.data(), kKind, o.kind);
            set_word(r.data(), kImageWidth, o.width);
            set_word(r.data(), kImageHeight, o.height);
            set_word(r.data(), kBytesPerRow, (o.width + 7) / 8);
            set_word(r.data(), kCoding, o.coding);
            set_word(r.data(), kColorCode, o.color);
            set_word(r.data(), kDataLength, o.length);
            set_float_word(r.data(), kMatrixA, o.a);
            set_float_word(r.data(), kMatrixB, o.b);
            set_float_word(r.data(), kMatrixC, o.c);
            set_float_word(r.data(), kMatrixD, o.d);
            set_word(r.data(), kMatrixE, static_cast<uint32_t>(o.e));
            set_word(r.data(), kMatrixF, static_cast<uint32_t>(o.f));
            bytes.push_back(r);
        }
        std::vector<uint8_t> end(kEndBytes, 0);
        set_word(end.data(), 0, kEndKind);
        set_word(end.data(), 1, static_cast<uint32_t>(objects.size() + 1));
        bytes.push_back(end);
        for (auto& b : bytes) {
            records.push_back(b.data());
        }
    }
    const uint8_t* object(size_t i) const { return bytes[i + 1].data(); }
    const uint8_t* head() const { return bytes[0].data(); }

    std::vector<std::vector<uint8_t>> bytes;
    std::vector<uint8_t*> records;
};

TEST(RstPDFPageRecordsTest, A4ScanAt300DpiBecomesItsOwnPixels) {
    // 2480 x 3508 JPEG (YCbCr-coded DeviceRGB) over the whole A4 MediaBox, with its bilevel G4 text layer
    // on top.
    Page page({{kImage, 2480, 3508, kCodedJPEG, kColorYCbCr, 1000, 4961.f, 0, 0, -7016.f, 0, 7016},
               {kBilevel, 2480, 3508, kCodedMMR, kColorDeviceGray, 500, 4961.f, 0, 0, -7016.f, 0, 7016}});
    int32_t x = -1, y = -1;
    ASSERT_TRUE(rescale_page_records(page.records, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(word(page.head(), kHeadWidth), 2480u);
    EXPECT_EQ(word(page.head(), kHeadHeight), 3508u);
    EXPECT_EQ(word(page.head(), kHeadXResolution), 300u);
    EXPECT_EQ(word(page.head(), kHeadYResolution), 300u);
    // The JPEG's colour code, which the parser chose by the data's colour transform, stays.
    EXPECT_EQ(word(page.object(0), kColorCode), kColorYCbCr);
    EXPECT_FLOAT_EQ(float_word(page.object(0), kMatrixA), 2480.f);
    EXPECT_FLOAT_EQ(float_word(page.object(0), kMatrixD), -3508.f);
    EXPECT_EQ(word(page.object(0), kMatrixE), 0u);
    EXPECT_EQ(word(page.object(0), kMatrixF), 3508u);
    // A coded bilevel DeviceGray image: 0 is white.
    EXPECT_EQ(word(page.object(1), kColorCode), kColorBilevelWhite0);
    EXPECT_EQ(word(page.object(1), kKind), kBilevel);
}

TEST(RstPDFPageRecordsTest, ContentBoxIsTheUnionOfThePlacementsAndTheMaskIsTheReference) {
    // The stencil (reference) is 100 x 50 pixels over 200 x 100 units: 0.5 pixels per unit. The image
    // lies left of it and lower, so the box runs from the image's left edge to the stencil's right edge.
    Page page({{kImage, 10, 10, kUncoded, kColorDeviceGray, 100, 40.f, 0, 0, -40.f, 100, 400},
               {kStencil, 100, 50, kCodedMMR, 0, 77, 200.f, 0, 0, -100.f, 300, 200}});
    int32_t x = 0, y = 0;
    ASSERT_TRUE(rescale_page_records(page.records, x, y));
    EXPECT_EQ(x, 50);                                      // image left 100 x 0.5
    EXPECT_EQ(y, 50);                                      // stencil top (200 - 100) x 0.5
    EXPECT_EQ(word(page.head(), kHeadWidth), 250u - 50u);  // stencil right (300 + 200) x 0.5 = 250
    EXPECT_EQ(word(page.head(), kHeadHeight), 200u - 50u); // image bottom 400 x 0.5 = 200
    EXPECT_EQ(word(page.head(), kHeadXResolution), 300u);
    // Bytes per row of uncoded 8-bit gray is the width.
    EXPECT_EQ(word(page.object(0), kBytesPerRow), 10u);
    EXPECT_EQ(word(page.object(0), kMatrixE), 0u);
    EXPECT_EQ(word(page.object(0), kMatrixF), 150u);
    EXPECT_FLOAT_EQ(float_word(page.object(0), kMatrixA), 20.f);
    EXPECT_EQ(word(page.object(1), kMatrixE), 100u);
    EXPECT_EQ(word(page.object(1), kMatrixF), 50u);
}

TEST(RstPDFPageRecordsTest, BilevelKindsAndThumbnailsAreRewritten) {
    struct Case {
        const char* reason;
        uint32_t kind, coding, color;
        uint32_t expectKind, expectColor;
    };
    const Case cases[] = {
        {"uncoded bilevel: 0 is black", kBilevel, kUncoded, kColorDeviceGray, kBilevel, kColorBilevelBlack0},
        {"G4 bilevel: 0 is white", kBilevel, kCodedMMR, kColorDeviceGray, kBilevel, kColorBilevelWhite0},
        {"G3 bilevel: 0 is white", kBilevel, kCodedMH, kColorDeviceGray, kBilevel, kColorBilevelWhite0},
        {"inverted uncoded bilevel", kBilevelInverted, kUncoded, kColorDeviceGray, kBilevel,
         kColorBilevelWhite0},
        {"inverted G4 bilevel", kBilevelInverted, kCodedMMR, kColorDeviceGray, kBilevel, kColorBilevelBlack0},
        {"JPEG thumbnail coded as YCbCr", kThumbnail, kCodedJPEG, kColorYCbCr, kThumbnail, kColorYCbCr},
        {"JPEG thumbnail coded as RGB: RGB it stays", kThumbnail, kCodedJPEG, kColorDeviceRGB, kThumbnail,
         kColorDeviceRGB},
        {"bilevel thumbnail", kBilevelThumbnail, kCodedMMR, kColorDeviceGray, kThumbnail,
         kColorBilevelWhite0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const uint32_t length = c.coding == kUncoded ? 2 * 16 : 9;
        Page page({{kImage, 16, 16, kCodedJPEG, kColorDeviceGray, 5, 16.f, 0, 0, -16.f, 0, 16},
                   {c.kind, 16, 16, c.coding, c.color, length, 16.f, 0, 0, -16.f, 0, 16}});
        int32_t x, y;
        ASSERT_TRUE(rescale_page_records(page.records, x, y));
        EXPECT_EQ(word(page.object(1), kKind), c.expectKind);
        EXPECT_EQ(word(page.object(1), kColorCode), c.expectColor);
    }
}

TEST(RstPDFPageRecordsTest, Refusals) {
    const Object image{kImage, 10, 10, kCodedJPEG, kColorDeviceGray, 5, 10.f, 0, 0, -10.f, 0, 10};
    auto with = [](Object o, auto change) {
        change(o);
        return o;
    };
    struct Case {
        const char* reason;
        std::vector<Object> objects;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {"reference of zero width", {with(image, [](Object& o) { o.a = 0; })}, INVALID_DATA},
        {"reference of zero height", {with(image, [](Object& o) { o.d = 0; })}, INVALID_DATA},
        {"rotated placement", {with(image, [](Object& o) { o.b = 1; })}, INVALID_DATA},
        {"sheared placement", {with(image, [](Object& o) { o.c = 2; })}, INVALID_DATA},
        {"mirrored placement", {with(image, [](Object& o) { o.a = -10; })}, NOT_IMPLEMENTED},
        {"upside-down placement", {with(image, [](Object& o) { o.d = 10; })}, NOT_IMPLEMENTED},
        {"placement far outside any raster",
         {with(image,
               [](Object& o) {
                   o.e = 0x7FFFFFFF;
                   o.a = 1e-3f;
               })},
         INVALID_DATA},
        {"uncoded gray one byte short",
         {with(image,
               [](Object& o) {
                   o.coding = kUncoded;
                   o.length = 99;
               })},
         NOT_IMPLEMENTED},
        {"uncoded RGB of gray length",
         {with(image,
               [](Object& o) {
                   o.coding = kUncoded;
                   o.color = kColorDeviceRGB;
                   o.length = 100;
               })},
         NOT_IMPLEMENTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Page page(c.objects);
        rsttest::ReportRecorder recorder;
        int32_t x = 0, y = 0;
        EXPECT_FALSE(rescale_page_records(page.records, x, y));
        ASSERT_FALSE(recorder.all().empty());
        EXPECT_EQ(recorder.all().back().status, c.status);
        EXPECT_EQ(recorder.all().back().text, "RstReadPDFToMRCCanvasImpl::mod_imt()");
    }
}

// A page that places no image (none at all, or a thumbnail alone) is its page box, white: the head takes
// the box in pixels of 200 dpi, or of the highest whole resolution below it at which the box keeps within
// 32767 pixels a side and the page pixel limit, and the origin is the box's corner.
TEST(RstPDFPageRecordsTest, APageThatPaintsNothingIsItsBox) {
    const Object thumb{kThumbnail, 10, 10, kCodedJPEG, kColorDeviceGray, 5, 10.f, 0, 0, -10.f, 0, 10};
    struct Case {
        const char* reason;
        std::vector<Object> objects;
        uint32_t width600, height600; // the page box in 1/600 inch
        uint32_t dpi, width, height;  // expected
    };
    const std::vector<Case> cases = {
        {"no object record, A4", {}, 4961, 7016, 200, 1654, 2339},
        {"a thumbnail alone", {thumb}, 4961, 7016, 200, 1654, 2339},
        {"163.83 inches wide: 32766 pixels at 200 dpi", {}, 98298, 600, 200, 32766, 200},
        {"180 inches wide: 182 dpi keeps it within 32767 pixels", {}, 108000, 300, 182, 32760, 91},
        {"180 inches high", {}, 300, 108000, 182, 91, 32760},
        {"100 x 100 inches: 115 dpi keeps it within 2^27 pixels", {}, 60000, 60000, 115, 11500, 11500},
        {"a box of 0 x 0", {}, 0, 0, 200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(blank_page_dpi(c.width600, c.height600), c.dpi);
        Page page(c.objects);
        set_word(page.bytes[0].data(), kHeadWidth, c.width600);
        set_word(page.bytes[0].data(), kHeadHeight, c.height600);
        EXPECT_TRUE(paints_nothing(page.records));
        int32_t x = -1, y = -1, pageWidth = -1, pageHeight = -1;
        ASSERT_TRUE(rescale_page_records(page.records, x, y, pageWidth, pageHeight));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(pageWidth, static_cast<int32_t>(c.width));
        EXPECT_EQ(pageHeight, static_cast<int32_t>(c.height));
        EXPECT_EQ(word(page.head(), kHeadWidth), c.width);
        EXPECT_EQ(word(page.head(), kHeadHeight), c.height);
        EXPECT_EQ(word(page.head(), kHeadXResolution), c.dpi);
        EXPECT_EQ(word(page.head(), kHeadYResolution), c.dpi);
    }
    // A page with an image in it paints something, whatever else it holds.
    const Object image{kImage, 10, 10, kCodedJPEG, kColorDeviceGray, 5, 10.f, 0, 0, -10.f, 0, 10};
    EXPECT_FALSE(paints_nothing(Page({thumb, image}).records));
    EXPECT_FALSE(paints_nothing(
        Page({{kStencil, 8, 8, kUncoded, kColorDeviceGray, 8, 8.f, 0, 0, -8.f, 0, 8}}).records));
}

} // namespace page_records_test
