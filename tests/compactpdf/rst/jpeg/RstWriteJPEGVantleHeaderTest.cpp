/*
 * Checks the record that RstWriteJPEGVantleHeader builds for the encoding stage from an image
 * header and a JPEG write option. Size and pixel type come from the header, resolution, quality
 * and sampling from the option, and the header's own fields must survive the conversion.
 */
#include "compactpdf/rst/jpeg/RstWriteJPEGVantleHeader.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

RstHeader image(int32_t samples, const RstColorType* type) {
    RstHeader h;
    h.width = 33;
    h.height = 7;
    h.bits_per_sample = 8;
    h.samples_per_pixel = samples;
    h.color_type = type;
    return h;
}

TEST(RstWriteJPEGVantleHeader, RecordFromHeaderAndOption) {
    // The pixel type holds bits per pixel above bit 16 and the colour kind below, so three 8-bit
    // samples give 24 << 16.
    const struct {
        const char* why;
        int32_t samples;
        const RstColorType* type;
        int32_t pixelType;
    } images[] = {
        {"one gray sample", 1, RstColorType::gray(), (8 << 16) | VANTLE_GRAY},
        {"three YCbCr samples", 3, RstColorType::ycbcr(), (24 << 16) | VANTLE_YCBCR},
    };
    for (const auto& img : images) {
        SCOPED_TRACE(img.why);
        const RstWriteJPEGOption option(300, 150, 75, RST_JPEG_SAMPLING_420);
        const RstWriteJPEGVantleHeader h(image(img.samples, img.type), option);
        const JPEGEncodeStageHeader* r = h.record();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->width, 33);
        EXPECT_EQ(r->height, 7);
        EXPECT_EQ(r->pixel_type, img.pixelType);
        EXPECT_EQ(r->channel_order, VANTLE_ORDER_DEFAULT) << "the default order whatever the sample count";
        EXPECT_EQ(r->x_resolution, 300);
        EXPECT_EQ(r->y_resolution, 150);
        // Quality is stored negated: 75 becomes -75.
        EXPECT_EQ(r->negated_quality, -75);
        // 4:2:0 halves both colour components in each direction. The gray image gets the same six
        // divisors.
        const uint8_t divisors[6] = {1, 2, 2, 1, 2, 2};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(r->divisors[i], divisors[i]) << i;
        }
        EXPECT_EQ(r->restart_interval, 0);
        for (int32_t t : r->table_positions) {
            EXPECT_EQ(t, 0);
        }
        EXPECT_EQ(h.width, 33) << "the header itself is kept";
    }
}

} // namespace
