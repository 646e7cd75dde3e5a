// Pins the exact bytes of the JPEG encoder (colour split, down-sampling, forward DCT, quantisation,
// entropy coding) and of the decoder (inverse DCT, up-sampling, colour output) on generated pages.

#include "tests/compactpdf/rst/GoldenChecksum.h"
#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"

#include <gtest/gtest.h>

namespace {

using jpegtest::Image;

Image golden_image(int width, int height, int channels) {
    const std::vector<uint8_t> rgb = rsttest::golden_colour_page(width, height);
    Image im{width, height, channels, {}};
    if (channels == 3) {
        im.pixels = rgb;
        return im;
    }
    im.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < im.pixels.size(); ++i) {
        im.pixels[i] = static_cast<uint8_t>((rgb[3 * i] + 2 * rgb[3 * i + 1] + rgb[3 * i + 2]) / 4);
    }
    return im;
}

struct GoldenCase {
    const char* name;
    int width, height, channels, quality;
    std::vector<uint8_t> divisors; // H0 H1 H2 V0 V1 V2
    uint32_t chromaFilter;
    uint64_t stream;   // the coded stream
    uint64_t planes;   // decoded as delivered by the frame (YCbCr or grey)
    uint64_t rgb;      // decoded with direct RGB output (colour only)
    uint64_t halfSize; // decoded at scale 2; 0 where the reduced decoder refuses the frame
};

TEST(JPEGGolden, EncoderAndDecoderBytesAreUnchanged) {
    const GoldenCase cases[] = {
        {"q75_420_averaged",
         333,
         250,
         3,
         75,
         {1, 2, 2, 1, 2, 2},
         1,
         0x8f81fac93bd6c23bull,
         0x7ff834cf1e69c1cfull,
         0x5cfa9aef06ae5025ull,
         0xda493752b958aabeull},
        {"q75_420_first_sample",
         333,
         250,
         3,
         75,
         {1, 2, 2, 1, 2, 2},
         0,
         0x1fc6570aedffaeb0ull,
         0x25d2d96677b4f2a9ull,
         0xb5d0d75c63a862a1ull,
         0x04a08242de1066c0ull},
        {"q90_444",
         201,
         97,
         3,
         90,
         {1, 1, 1, 1, 1, 1},
         1,
         0x81d09f349974279dull,
         0x7bd29fb863981baeull,
         0x770f2764d1a91ab7ull,
         0x7e93fe501cf2d92bull},
        {"q50_422",
         250,
         121,
         3,
         50,
         {1, 2, 2, 1, 1, 1},
         1,
         0x1b5b876959a419eaull,
         0x3de297a0cfad6c90ull,
         0x356fae45a9e1484dull,
         0x44f437edca1515f5ull},
        {"q60_440",
         130,
         77,
         3,
         60,
         {1, 1, 1, 1, 2, 2},
         1,
         0xe53c40fe00c640d4ull,
         0xcd4c698dd067291aull,
         0x0ff418a4be7eb17aull,
         0 /* refused */},
        {"q75_411_4x1",
         301,
         64,
         3,
         75,
         {1, 4, 4, 1, 1, 1},
         1,
         0xc82988312d661bf2ull,
         0xeb44687ce00693eeull,
         0xc4be99436d44734aull,
         0x2bbd7c29e43fbf46ull},
        {"q75_4x2",
         170,
         90,
         3,
         75,
         {1, 4, 4, 1, 2, 2},
         1,
         0x5f22bed76ad67a9cull,
         0x1cd37e9d804f6036ull,
         0x99c397df7933776eull,
         0 /* refused */},
        {"q95_grey",
         333,
         250,
         1,
         95,
         {1, 1, 1, 1, 1, 1},
         1,
         0xe2fbac782a9caa32ull,
         0x62114402b9ce1058ull,
         0,
         0xc6ae0bbf3bdc1ff3ull},
        {"q10_grey",
         129,
         65,
         1,
         10,
         {1, 1, 1, 1, 1, 1},
         1,
         0xececb392b8128143ull,
         0x697d6825ce884e4cull,
         0,
         0xa79711ba5760effdull},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Image im = golden_image(c.width, c.height, c.channels);
        const jpegtest::EncodeResult e =
            jpegtest::encode(im, jpegtest::stage_header(c.width, c.height, c.channels, c.quality, c.divisors),
                             1, -1, c.chromaFilter);
        ASSERT_EQ(e.start, 1);
        ASSERT_EQ(e.free_result, 1);
        const std::string name = c.name;
        rsttest::expect_checksum(name + "_stream", e.stream, c.stream);

        const jpegtest::Decoded planes = jpegtest::decode(e.stream);
        ASSERT_EQ(planes.lines_read, c.height);
        rsttest::expect_checksum(name + "_planes", planes.image.pixels, c.planes);
        if (c.channels == 3) {
            const jpegtest::Decoded rgb = jpegtest::decode(e.stream, -1, 0, /*fastRgb=*/1);
            ASSERT_EQ(rgb.lines_read, c.height);
            rsttest::expect_checksum(name + "_rgb", rgb.image.pixels, c.rgb);
        }
        const jpegtest::Decoded half = jpegtest::decode(e.stream, -1, 0, 0, nullptr, 0, -1, 0, /*scale=*/2);
        if (c.halfSize == 0) {
            // The reduced-size decoder does not serve these sampling layouts.
            EXPECT_EQ(half.create_status, -50);
            continue;
        }
        ASSERT_EQ(half.lines_read, (c.height + 1) / 2);
        rsttest::expect_checksum(name + "_half", half.image.pixels, c.halfSize);
    }
}

} // namespace
