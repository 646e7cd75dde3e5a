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

/// Appends what a decode answered (its statuses, the lines read and the checksum of its pixels) to out.
void add_outcome(const jpegtest::Decoded& d, std::vector<uint8_t>* out) {
    const uint64_t pixels = rsttest::fnv1a64(d.image.pixels);
    for (const uint64_t v : {static_cast<uint64_t>(static_cast<uint32_t>(d.create_status)),
                             static_cast<uint64_t>(static_cast<uint32_t>(d.read_status)),
                             static_cast<uint64_t>(d.lines_read), pixels}) {
        for (int i = 0; i < 8; ++i) {
            out->push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
}

/// The offsets in a scan of the 0xFF of each restart marker.
std::vector<size_t> restart_offsets(const std::vector<uint8_t>& scan) {
    std::vector<size_t> at;
    for (size_t i = 0; i + 1 < scan.size(); ++i) {
        if (scan[i] == 0xFF && scan[i + 1] >= 0xD0 && scan[i + 1] <= 0xD7) {
            at.push_back(i);
        }
    }
    return at;
}

// The bit supply takes bytes ahead of the decoder. Where data is damaged (stray bytes before a restart
// marker, data cut short, bands resynchronised without markers) what the decoder answers and delivers
// depends on exactly which bytes were taken when; these checksums pin it. Each group covers its damage
// at many positions, so that stray bytes and cuts fall both on and off the borders of the supply's loads
// (and of the decoder's 8192-byte input buffer).
TEST(JPEGGolden, DamagedStreamsAnswerAsBefore) {
    const Image im = golden_image(333, 250, 3);
    const jpegtest::EncodeResult e =
        jpegtest::encode(im, jpegtest::stage_header(333, 250, 3, 92, {1, 2, 2, 1, 2, 2}), 1);
    ASSERT_EQ(e.start, 1);
    const jpegtest::Layout good = jpegtest::walk(e.stream);
    const std::vector<size_t> restarts = restart_offsets(good.scan);
    ASSERT_GE(restarts.size(), 10u);
    ASSERT_GT(good.scan.size(), 9000u);

    // Stray bytes before a restart marker are data the interval did not take: the band says the image is
    // damaged.
    std::vector<uint8_t> strayBytes;
    for (size_t r = 0; r < restarts.size(); r += 3) {
        for (int n = 1; n <= 10; ++n) {
            jpegtest::Layout l = good;
            l.scan.insert(l.scan.begin() + static_cast<long>(restarts[r]), static_cast<size_t>(n), 0x5A);
            add_outcome(jpegtest::decode(jpegtest::assemble(l)), &strayBytes);
        }
    }
    rsttest::expect_checksum("damaged_stray_bytes_before_restarts", strayBytes, 0xfa951782d928bcb3ull);

    std::vector<uint8_t> cuts;
    for (size_t cut = 1; cut < good.scan.size(); cut += 331) {
        for (const bool eoi : {false, true}) {
            jpegtest::Layout l = good;
            l.scan.resize(cut);
            add_outcome(jpegtest::decode(jpegtest::assemble(l, eoi)), &cuts);
        }
    }
    // Three cuts (without EOI) fall in the last restart interval: they fail at its band (-3, 240 lines)
    // instead of giving the whole page from zero bits. A cut with EOI appended is damage too: the first
    // line of the band where the data stops answers 4. The first cut (one byte, with or without EOI) cannot
    // hold a bit for each block: the stage is refused at once (-3).
    rsttest::expect_checksum("damaged_cut_scans", cuts, 0xafc7ad53064fef1full);

    // Markers taken out: bands of 16 lines restart at byte boundaries, every second band by
    // resynchronisation (8 lines), with stray bytes where the markers were.
    std::vector<uint8_t> resync;
    for (int n = 0; n <= 9; n += 3) {
        jpegtest::Layout l = good;
        std::vector<uint8_t> scan;
        for (size_t i = 0; i < l.scan.size(); ++i) {
            if (l.scan[i] == 0xFF && i + 1 < l.scan.size() && l.scan[i + 1] >= 0xD0 &&
                l.scan[i + 1] <= 0xD7) {
                scan.insert(scan.end(), static_cast<size_t>(n), 0x33);
                ++i;
                continue;
            }
            scan.push_back(l.scan[i]);
        }
        l.scan = scan;
        for (auto& seg : l.segments) {
            if (seg.marker == 0xDD) {
                seg.payload = {0, 0};
            }
        }
        for (const int32_t lines : {8, 16, 32}) {
            add_outcome(jpegtest::decode(jpegtest::assemble(l), -1, 0, 0, nullptr, lines), &resync);
        }
    }
    rsttest::expect_checksum("damaged_resynchronised", resync, 0x309694342fc59a0cull);
}

} // namespace

namespace {

// Blocks whose samples are all equal take a short path in the encoder; every sample value, in grey and
// in each colour channel, at qualities from coarse to the finest, must code as the transform codes it.
TEST(JPEGGolden, FlatBlocksCodeAsBefore) {
    struct FlatCase {
        int channels, quality;
        std::vector<uint8_t> divisors;
        uint64_t stream;
    };
    const FlatCase cases[] = {
        {1, 10, {1, 1, 1, 1, 1, 1}, 0x4960487a1e9b4ca8ull},
        {1, 75, {1, 1, 1, 1, 1, 1}, 0xff62f33c522aaaacull},
        {1, 100, {1, 1, 1, 1, 1, 1}, 0x0da26ece14ec5566ull},
        {3, 30, {1, 2, 2, 1, 2, 2}, 0x203520609577668full},
        {3, 75, {1, 2, 2, 1, 2, 2}, 0x359feb0e346e748dull},
        {3, 95, {1, 1, 1, 1, 1, 1}, 0xb86a670bc3a14886ull},
    };
    // 16 x 16 tiles, one sample value each (the three channels run through the values at different
    // paces), so that luminance and 4:2:0 chrominance blocks are flat at every value.
    const int side = 16 * 16;
    for (const FlatCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, quality " + std::to_string(c.quality));
        Image im{side, side, c.channels, std::vector<uint8_t>(static_cast<size_t>(side) * side * c.channels)};
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int tile = (y / 16) * 16 + x / 16;
                for (int k = 0; k < c.channels; ++k) {
                    im.pixels[(static_cast<size_t>(y) * side + x) * c.channels + k] =
                        static_cast<uint8_t>(tile * (2 * k + 1));
                }
            }
        }
        const jpegtest::EncodeResult e =
            jpegtest::encode(im, jpegtest::stage_header(side, side, c.channels, c.quality, c.divisors), 1);
        ASSERT_EQ(e.start, 1);
        rsttest::expect_checksum("flat_" + std::to_string(c.channels) + "_q" + std::to_string(c.quality),
                                 e.stream, c.stream);
    }
}

} // namespace
