// Oracle tests: libjpeg's command-line tools decode what our encoder writes and make the streams our
// decoder reads.

#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using jpegtest::Image;

/// JFIF YCbCr to RGB (the conversion libjpeg applies on output).
Image ycc_to_rgb(const Image& ycc) {
    // Starting from a copy keeps the size and channel count; only the samples are overwritten. The
    // input must have three interleaved channels, since the loop takes the samples in triplets.
    Image rgb = ycc;
    for (size_t i = 0; i + 2 < ycc.pixels.size(); i += 3) {
        const double y = ycc.pixels[i], cb = ycc.pixels[i + 1] - 128.0, cr = ycc.pixels[i + 2] - 128.0;
        const double v[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
        for (int c = 0; c < 3; ++c) {
            // Clamping comes before the cast because a sum outside 0 to 255 would wrap: y 250 with
            // cr 100 gives 390.2 for red, stored as 255.
            rgb.pixels[i + static_cast<size_t>(c)] =
                static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v[c]))));
        }
    }
    return rgb;
}

/// Component c of an image as the encoder reduces it (cell average, chroma filter 1) and as djpeg
/// -nosmooth expands it (replication): what a lossless coder of the reduced plane would give back.
Image reduce_component(const Image& im, int c, int h, int v) {
    Image out = im;
    // Cells that reach past the right or bottom edge repeat the last column or row. At width 41
    // and h 2, the cell at x 40 reads column 40 twice.
    auto at = [&](int x, int y) { return im.at(std::min(x, im.width - 1), std::min(y, im.height - 1), c); };
    for (int y = 0; y < im.height; ++y) {
        for (int x = 0; x < im.width; ++x) {
            const int x0 = x / h * h, y0 = y / v * v;
            int sum = 0;
            for (int j = 0; j < v; ++j) {
                for (int i = 0; i < h; ++i) {
                    sum += at(x0 + i, y0 + j);
                }
            }
            // The sum is read from im and written to out, so averages already stored never feed
            // later ones. The integer division truncates: a sum of 7 over a 2 by 2 cell gives 1.
            out.pixels[(static_cast<size_t>(y) * im.width + x) * im.channels + static_cast<size_t>(c)] =
                static_cast<uint8_t>(sum / (h * v));
        }
    }
    return out;
}

/// All three components reduced by their divisors H0 H1 H2 V0 V1 V2.
Image reduce_chroma(const Image& im, const std::vector<uint8_t>& d) {
    Image out = im;
    // Each pass changes one component, so the order is free. With {1, 2, 2, 1, 2, 2} component 0
    // stays as it is and the other two are averaged over 2 by 2 cells.
    for (int c = 0; c < 3; ++c) {
        out = reduce_component(out, c, d[static_cast<size_t>(c)], d[static_cast<size_t>(3 + c)]);
    }
    return out;
}

TEST(JPEGEncoderOracle, DjpegDecodesOurStreamsCloseToTheInput) {
    struct Case {
        int width, height, channels, quality;
        std::vector<uint8_t> divisors;
        double min_psnr;
        const char* why;
    };
    // Odd sizes exercise the edge repetition; the chroma cases compare after libjpeg's colour conversion.
    const Case cases[] = {
        {37, 29, 1, 90, {1, 1, 1, 1, 1, 1}, 36, "grey, edges repeated"},
        {64, 48, 1, 50, {1, 1, 1, 1, 1, 1}, 30, "grey, quality 50"},
        {41, 23, 3, 90, {1, 1, 1, 1, 1, 1}, 33, "4:4:4"},
        {41, 23, 3, 90, {1, 2, 2, 1, 1, 1}, 33, "4:2:2"},
        {50, 35, 3, 90, {1, 2, 2, 1, 2, 2}, 33, "4:2:0"},
        {70, 17, 3, 90, {1, 4, 4, 1, 1, 1}, 33, "4:1:1"},
        {8, 1, 1, 75, {1, 1, 1, 1, 1, 1}, 30, "one line"},
        {40,
         24,
         3,
         90,
         {2, 1, 1, 2, 1, 1},
         33,
         "the first component itself reduced: MCUs counted by the largest factor"},
    };
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image im = jpegtest::test_picture(c.width, c.height, c.channels);
        const auto r = jpegtest::encode(
            im, jpegtest::stage_header(c.width, c.height, c.channels, c.quality, c.divisors));
        ASSERT_EQ(r.start, 1);
        ASSERT_EQ(r.free_result, 1);
        const std::string in = dir.file("a.jpg"), out = dir.file("a.pnm"), err = dir.file("err.txt");
        ASSERT_TRUE(jpegtest::write_file(in, r.stream));
        // The -nosmooth option matters: interpolated chroma would not match the replicated cells
        // of reduce_component. Standard error goes to a file so that its text can be checked
        // below.
        ASSERT_TRUE(jpegtest::run("djpeg -dct int -nosmooth -pnm -outfile '" + out + "' '" + in + "' 2>'" +
                                  err + "'"));
        const auto warnings = jpegtest::read_file(err);
        EXPECT_TRUE(warnings.empty()) << std::string(warnings.begin(), warnings.end());
        Image decoded;
        ASSERT_TRUE(jpegtest::parse_pnm(jpegtest::read_file(out), decoded));
        // The shape must match before psnr runs, because it indexes both images by the size of the
        // first.
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        ASSERT_EQ(decoded.channels, c.channels);
        const Image expected = c.channels == 3 ? ycc_to_rgb(reduce_chroma(im, c.divisors)) : im;
        // A floor of 33 dB allows a mean squared error of about 32.6, or roughly 5.7 levels per
        // sample.
        EXPECT_GE(jpegtest::psnr(expected, decoded), c.min_psnr);
    }
}

// The header declares 100 lines but only 45 are delivered before the stage is freed, so the
// decoded height shows whether the stream carries the real line count.
TEST(JPEGEncoderOracle, ShortImageAndRestartsDecodeWithoutWarnings) {
    jpegtest::TempDir dir;
    const Image im = jpegtest::test_picture(33, 100, 3);
    auto h = jpegtest::stage_header(33, 100, 3, 85, {1, 2, 2, 1, 2, 2});
    // With 16 by 16 MCUs a width of 33 takes 3 MCUs a row, so an interval of 2 straddles rows. The
    // 45 lines make 9 MCUs, which leaves one in the last interval.
    h.restart_interval = 2; // ends inside bands, also inside the last one
    const auto r = jpegtest::encode(im, h, 1, 45);
    ASSERT_EQ(r.start, 1);
    const std::string in = dir.file("b.jpg"), out = dir.file("b.pnm"), err = dir.file("err.txt");
    ASSERT_TRUE(jpegtest::write_file(in, r.stream));
    ASSERT_TRUE(
        jpegtest::run("djpeg -dct int -nosmooth -pnm -outfile '" + out + "' '" + in + "' 2>'" + err + "'"));
    const auto warnings = jpegtest::read_file(err);
    EXPECT_TRUE(warnings.empty()) << std::string(warnings.begin(), warnings.end());
    Image decoded;
    ASSERT_TRUE(jpegtest::parse_pnm(jpegtest::read_file(out), decoded));
    ASSERT_EQ(decoded.height, 45);
    Image top = im;
    top.height = 45;
    top.pixels.resize(static_cast<size_t>(33) * 45 * 3);
    EXPECT_GE(jpegtest::psnr(ycc_to_rgb(reduce_chroma(top, {1, 2, 2, 1, 2, 2})), decoded), 32);
}

} // namespace
