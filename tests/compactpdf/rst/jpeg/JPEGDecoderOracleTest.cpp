// Our decoder against libjpeg: streams made by cjpeg decode to within one level of djpeg's islow decode.

#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using jpegtest::Image;

/// JFIF YCbCr to RGB with rounding to nearest.
Image to_rgb(const Image& ycc) {
    Image rgb = ycc;
    for (size_t i = 0; i + 2 < ycc.pixels.size(); i += 3) {
        const double y = ycc.pixels[i], cb = ycc.pixels[i + 1] - 128.0, cr = ycc.pixels[i + 2] - 128.0;
        const double v[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
        for (int c = 0; c < 3; ++c) {
            rgb.pixels[i + static_cast<size_t>(c)] =
                static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v[c]))));
        }
    }
    return rgb;
}

struct Made {
    std::vector<uint8_t> jpeg;
    Image luma; // djpeg -grayscale
    Image rgb;  // djpeg -nosmooth (replicating upsampler), colour streams only
};

/// cjpeg over the picture with `options`, and djpeg's decodes of the result.
bool make(const jpegtest::TempDir& dir, const Image& picture, const std::string& options, Made& out) {
    const std::string src = dir.file("in.pnm"), jpg = dir.file("in.jpg"), l = dir.file("l.pgm"),
                      c = dir.file("c.pnm");
    if (!jpegtest::write_file(src, jpegtest::pnm_of(picture)) ||
        !jpegtest::run("cjpeg " + options + " -outfile '" + jpg + "' '" + src + "'") ||
        !jpegtest::run("djpeg -dct int -grayscale -pnm -outfile '" + l + "' '" + jpg + "'")) {
        return false;
    }
    out.jpeg = jpegtest::read_file(jpg);
    if (!jpegtest::parse_pnm(jpegtest::read_file(l), out.luma)) {
        return false;
    }
    if (picture.channels == 3) {
        return jpegtest::run("djpeg -dct int -nosmooth -pnm -outfile '" + c + "' '" + jpg + "'") &&
               jpegtest::parse_pnm(jpegtest::read_file(c), out.rgb);
    }
    return true;
}

TEST(JPEGDecoderOracle, CjpegStreamsDecodeLikeLibjpeg) {
    struct Case {
        int width, height, channels;
        std::string options;
        int luma_tolerance;
        int rgb_tolerance; // a level of Y and of Cr or Cb reach red and blue amplified by up to 1.8
        const char* why;
    };
    const Case cases[] = {
        {45, 31, 1, "-quality 90", 1, 0, "grey baseline"},
        {45, 31, 3, "-quality 85 -sample 1x1", 1, 3, "4:4:4"},
        {45, 31, 3, "-quality 85 -sample 2x1", 1, 3, "4:2:2"},
        {45, 31, 3, "-quality 85 -sample 2x2", 1, 3, "4:2:0"},
        {61, 37, 3, "-quality 75 -restart 2B", 1, 3, "restart every two MCUs"},
        {61, 37, 3, "-quality 75 -optimize", 1, 3, "optimised Huffman tables"},
        {61, 37, 1, "-quality 60 -progressive", 1, 0, "progressive grey"},
        {61, 37, 3, "-quality 80 -progressive", 1, 3, "progressive 4:2:0"},
        {61, 37, 3, "-quality 80 -progressive -sample 1x1", 1, 3, "progressive 4:4:4"},
        {61, 37, 3, "-quality 80 -progressive -restart 1B", 1, 3, "progressive with restarts"},
        // 3-MCU intervals: the luma AC scans (8 x 5 blocks) end one block into an interval, which the next
        // scan must not count on with.
        {61, 37, 3, "-quality 80 -progressive -restart 3B", 1, 3, "progressive, intervals across scans"},
        {16, 16, 3, "-quality 100 -sample 2x2", 1, 3,
         "quality 100: coefficients far outside the small range"},
    };
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image picture = jpegtest::test_picture(c.width, c.height, c.channels);
        Made made;
        ASSERT_TRUE(make(dir, picture, c.options, made));
        const auto d = jpegtest::decode(made.jpeg);
        ASSERT_GE(d.create_status, 1);
        EXPECT_EQ(d.create_status, 100) << "cjpeg writes JFIF units 0: no resolution";
        ASSERT_EQ(d.read_status, 1);
        ASSERT_EQ(d.lines_read, c.height);
        EXPECT_EQ(d.info.width, c.width);
        EXPECT_EQ(d.info.pixel_type & 0xFFFF, c.channels == 1 ? 0x48 : 0x28);
        if (c.channels == 1) {
            EXPECT_LE(jpegtest::max_difference(d.image, made.luma), c.luma_tolerance);
            continue;
        }
        Image luma;
        luma.width = d.image.width;
        luma.height = d.image.height;
        for (size_t i = 0; i < d.image.pixels.size(); i += 3) {
            luma.pixels.push_back(d.image.pixels[i]);
        }
        EXPECT_LE(jpegtest::max_difference(luma, made.luma), c.luma_tolerance);
        EXPECT_LE(jpegtest::max_difference(to_rgb(d.image), made.rgb), c.rgb_tolerance);
        const auto grey = jpegtest::decode(made.jpeg, -1, 1);
        EXPECT_EQ(grey.info.pixel_type, (8 << 16) | 0x48);
        EXPECT_EQ(jpegtest::max_difference(grey.image, luma), 0) << "grey-only output is the Y plane";
    }
}

TEST(JPEGDecoderOracle, DamagedBytesNeverCrashOrHang) {
    // Two damaged bytes anywhere in baseline, restart and progressive streams: every decode ends with a
    // status (the sanitizers watch memory and arithmetic).
    jpegtest::TempDir dir;
    const Image picture = jpegtest::test_picture(40, 30, 3);
    std::mt19937 rng(11);
    for (const char* options : {"-quality 80", "-quality 80 -restart 1B", "-quality 80 -progressive"}) {
        SCOPED_TRACE(options);
        Made made;
        ASSERT_TRUE(make(dir, picture, options, made));
        int failures = 0;
        for (int trial = 0; trial < 300; ++trial) {
            std::vector<uint8_t> bytes = made.jpeg;
            const size_t at = rng() % bytes.size();
            bytes[at] = static_cast<uint8_t>(rng());
            bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            const auto d = jpegtest::decode(bytes);
            // A progressive stream damaged before its EOI delivers its lines but says so (4) on the first.
            if (d.create_status < 1 || d.read_status != 1) {
                ++failures;
            } else {
                EXPECT_EQ(d.lines_read, d.info.height);
            }
        }
        EXPECT_GT(failures, 0) << "some damage is detected";
    }
}

// A libjpeg stream cut inside its scan, without EOI: whatever the sampling, the reader fails where the
// bytes ran out instead of delivering the lost part as if it were data.
// A stream cut inside its scan (no EOI) fails once its data has ended, wherever the cut lies: also in
// the last restart interval, where no restart marker is awaited that could show the loss (every cut there
// gave the whole page before).
TEST(JPEGDecoderOracle, StreamsCutInsideTheScanFail) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const struct {
        const char* why;
        int channels;
        std::string options;
    } cases[] = {
        {"grey", 1, "-quality 85"},
        {"4:4:4", 3, "-quality 85 -sample 1x1"},
        {"4:2:2", 3, "-quality 85 -sample 2x1"},
        {"4:2:0", 3, "-quality 85 -sample 2x2"},
        {"grey, a restart every MCU row", 1, "-quality 85 -restart 1"},
        {"4:4:4, a restart every MCU row", 3, "-quality 85 -sample 1x1 -restart 1"},
        {"4:2:2, a restart every MCU row", 3, "-quality 85 -sample 2x1 -restart 1"},
        {"4:2:0, a restart every MCU row", 3, "-quality 85 -sample 2x2 -restart 1"},
        {"4:2:0, a restart every 3 MCUs", 3, "-quality 85 -sample 2x2 -restart 3b"},
    };
    constexpr int kHeight = 120;
    for (const auto& c : cases) {
        Made made;
        ASSERT_TRUE(make(dir, jpegtest::test_picture(160, kHeight, c.channels), c.options, made));
        const jpegtest::Layout l = jpegtest::walk(made.jpeg);
        ASSERT_TRUE(l.ends_with_eoi);
        const size_t scanStart = made.jpeg.size() - 2 - l.scan.size();
        // From 3 % of the scan: a shorter part cannot hold a bit for each block, which the decoder refuses
        // at once (JPEGDecoderTest).
        for (int permille = 30; permille < 1000; permille += 7) {
            SCOPED_TRACE(std::string(c.why) + ", cut at " + std::to_string(permille / 10.0) +
                         " % of the scan");
            const size_t cut = scanStart + l.scan.size() * static_cast<size_t>(permille) / 1000;
            const std::vector<uint8_t> part(made.jpeg.begin(), made.jpeg.begin() + static_cast<long>(cut));
            const auto d = jpegtest::decode(part);
            ASSERT_GE(d.create_status, 1);
            EXPECT_EQ(d.read_status, -3) << "the data ran out without a marker";
            EXPECT_LT(d.lines_read, kHeight);
        }
    }
}

// A baseline stream that lacks only its EOI decodes to the same image as the whole stream, every line
// answering 1, at full and at reduced size, whatever its data: the answer (and the last band) must not
// depend on whether the decoder's look-ahead past the last code meets the end of the bytes.
TEST(JPEGDecoderOracle, BaselineStreamsMissingOnlyTheirEoiAreWhole) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const struct {
        const char* why;
        int channels;
        std::string options;
    } cases[] = {
        {"grey q75", 1, "-quality 75"},
        {"grey q90", 1, "-quality 90"},
        {"4:4:4 q75", 3, "-quality 75 -sample 1x1"},
        {"4:4:4 q90", 3, "-quality 90 -sample 1x1"},
        {"4:2:0 q75", 3, "-quality 75 -sample 2x2"},
        {"4:2:0 q90", 3, "-quality 90 -sample 2x2"},
        {"4:2:2 q85, a restart every MCU row", 3, "-quality 85 -sample 2x1 -restart 1"},
    };
    for (const auto& c : cases) {
        for (int width : {96, 101, 120}) {
            Made made;
            ASSERT_TRUE(make(dir, jpegtest::test_picture(width, 40, c.channels), c.options, made));
            const std::vector<uint8_t> part(made.jpeg.begin(), made.jpeg.end() - 2);
            for (int scale : {1, 2}) {
                SCOPED_TRACE(std::string(c.why) + ", width " + std::to_string(width) + ", scale " +
                             std::to_string(scale));
                const auto whole = jpegtest::decode(made.jpeg, -1, 0, 0, nullptr, 0, -1, 0, scale);
                const auto cut = jpegtest::decode(part, -1, 0, 0, nullptr, 0, -1, 0, scale);
                ASSERT_EQ(whole.read_status, 1);
                EXPECT_EQ(cut.read_status, 1);
                EXPECT_EQ(cut.lines_read, whole.lines_read);
                EXPECT_EQ(jpegtest::max_difference(cut.image, whole.image), 0);
            }
        }
    }
}

/// Every line of a stream through a decoder stage, going on after a positive warning; the first answer
/// other than 1, and the lines read.
jpegtest::Decoded decode_all(const std::vector<uint8_t>& bytes) {
    return jpegtest::decode(bytes, -1, 0, 0, nullptr, 0, -1, 0, 1, 8, jpegtest::Warnings::ReadOn);
}

// A progressive stream cut anywhere (also right before its EOI) is delivered as far as its scans refined
// it, as libjpeg delivers it: every line, the first answering REC_INVALID_CODE (4) for the damage, the
// luma close to djpeg's decoding of the same bytes; the cut never fails the first line and delivers
// nothing.
TEST(JPEGDecoderOracle, ProgressiveStreamsCutAnywhereDeliverTheCoefficientsReceived) {
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const struct {
        const char* why;
        int channels;
        std::string options;
    } cases[] = {
        {"grey", 1, "-quality 85 -progressive"},
        {"4:2:0", 3, "-quality 85 -progressive"},
        {"4:4:4, a restart every MCU row", 3, "-quality 85 -progressive -sample 1x1 -restart 1"},
    };
    constexpr int kWidth = 96, kHeight = 72;
    for (const auto& c : cases) {
        Made made;
        ASSERT_TRUE(make(dir, jpegtest::test_picture(kWidth, kHeight, c.channels), c.options, made));
        const size_t size = made.jpeg.size();
        const uint8_t sos[] = {0xFF, 0xDA};
        const auto first = std::search(made.jpeg.begin(), made.jpeg.end(), sos, sos + 2);
        const size_t secondScan =
            static_cast<size_t>(std::search(first + 2, made.jpeg.end(), sos, sos + 2) - made.jpeg.begin());
        std::vector<size_t> cuts = {size - 2, size - 1};
        for (int permille = 150; permille < 1000; permille += 85) {
            cuts.push_back(size * static_cast<size_t>(permille) / 1000);
        }
        for (size_t cut : cuts) {
            SCOPED_TRACE(std::string(c.why) + ", " + std::to_string(cut) + " of " + std::to_string(size) +
                         " bytes");
            const std::vector<uint8_t> part(made.jpeg.begin(), made.jpeg.begin() + static_cast<long>(cut));
            const std::string file = dir.file("cut.jpg"), luma = dir.file("cut.pgm");
            ASSERT_TRUE(jpegtest::write_file(file, part));
            // The oracle of "the coefficients received": jpegtran copies them into a whole file (those
            // never received are zero), which djpeg decodes without the smoothing it gives an unfinished
            // progressive image. A cut inside a table segment between scans stops libjpeg altogether.
            const std::string whole = dir.file("copied.jpg");
            std::remove(whole.c_str());
            std::remove(luma.c_str());
            jpegtest::run("jpegtran -copy none -outfile '" + whole + "' '" + file + "' 2>/dev/null");
            jpegtest::run("djpeg -dct int -grayscale -pnm -outfile '" + luma + "' '" + whole +
                          "' 2>/dev/null");
            Image want;
            const bool oracle = jpegtest::parse_pnm(jpegtest::read_file(luma), want);
            const auto d = decode_all(part);
            if (d.create_status == -3 && cut < secondScan) {
                continue; // the first scan's data cannot hold a bit for each of its blocks: refused at once
            }
            ASSERT_GE(d.create_status, 1);
            EXPECT_EQ(d.read_status, 4) << "the damage is said";
            ASSERT_EQ(d.lines_read, kHeight) << "every line is delivered";
            Image got;
            got.width = kWidth;
            got.height = kHeight;
            got.channels = 1;
            for (size_t i = 0; i < d.image.pixels.size(); i += static_cast<size_t>(c.channels)) {
                got.pixels.push_back(d.image.pixels[i]);
            }
            if (!oracle) {
                continue;
            }
            // Within a level, but for the MCU in which the bytes ran out: libjpeg finishes it from zero
            // bits, we keep what the earlier scans gave its blocks.
            ASSERT_EQ(got.pixels.size(), want.pixels.size());
            size_t apart = 0;
            for (size_t i = 0; i < got.pixels.size(); ++i) {
                apart += std::abs(got.pixels[i] - want.pixels[i]) > 1 ? 1 : 0;
            }
            EXPECT_LE(apart, c.channels == 1 ? 64u : 256u);
        }
    }
}

TEST(JPEGDecoderOracle, DirectRgbOutputMatchesTheConvertedPlanes) {
    jpegtest::TempDir dir;
    const Image picture = jpegtest::test_picture(40, 24, 3);
    for (const char* sampling : {"1x1", "2x1", "2x2"}) {
        SCOPED_TRACE(sampling);
        Made made;
        ASSERT_TRUE(make(dir, picture, std::string("-quality 90 -sample ") + sampling, made));
        const auto ycc = jpegtest::decode(made.jpeg);
        const auto rgb = jpegtest::decode(made.jpeg, -1, 0, 1);
        ASSERT_EQ(rgb.read_status, 1);
        EXPECT_EQ(rgb.info.pixel_type, (24 << 16) | 0x08);
        EXPECT_LE(jpegtest::max_difference(rgb.image, to_rgb(ycc.image)), 1);
    }
}

TEST(JPEGDecoderOracle, ReducedSizeDecodingMatchesLibjpegScaling) {
    struct Case {
        int channels;
        std::string sampling;
        int scale;
        const char* why;
    };
    const Case cases[] = {
        {1, "1x1", 2, "grey half"},    {1, "1x1", 4, "grey quarter"},  {1, "1x1", 8, "grey eighth"},
        {3, "2x2", 2, "4:2:0 half"},   {3, "2x2", 4, "4:2:0 quarter"}, {3, "2x2", 8, "4:2:0 eighth"},
        {3, "2x1", 2, "4:2:2 half"},   {3, "1x1", 4, "4:4:4 quarter"}, {3, "4x1", 2, "4:1:1 half"},
        {3, "4x1", 8, "4:1:1 eighth"},
    };
    jpegtest::TempDir dir;
    const std::string src = dir.file("in.pnm"), jpg = dir.file("in.jpg"), out = dir.file("out.pgm");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Image picture = jpegtest::test_picture(48, 40, c.channels);
        ASSERT_TRUE(jpegtest::write_file(src, jpegtest::pnm_of(picture)));
        ASSERT_TRUE(jpegtest::run("cjpeg -quality 85 -sample " + c.sampling + " -outfile '" + jpg + "' '" +
                                  src + "'"));
        ASSERT_TRUE(jpegtest::run("djpeg -dct int -grayscale -scale 1/" + std::to_string(c.scale) +
                                  " -pnm -outfile '" + out + "' '" + jpg + "'"));
        Image luma;
        ASSERT_TRUE(jpegtest::parse_pnm(jpegtest::read_file(out), luma));
        const auto bytes = jpegtest::read_file(jpg);
        const auto d = jpegtest::decode(bytes, -1, 0, 0, nullptr, 0, -1, 0, c.scale);
        ASSERT_GE(d.create_status, 1);
        ASSERT_EQ(d.read_status, 1);
        EXPECT_EQ(d.info.width, 48 / c.scale);
        EXPECT_EQ(d.info.height, 40 / c.scale);
        Image ours = d.image;
        if (c.channels == 3) {
            ours.channels = 1;
            ours.pixels.clear();
            for (size_t i = 0; i < d.image.pixels.size(); i += 3) {
                ours.pixels.push_back(d.image.pixels[i]);
            }
            // The chroma planes follow the luminance layout: compare with the full-size decode reduced.
            const auto full = jpegtest::decode(bytes);
            double err = 0;
            for (int y = 0; y < ours.height; ++y) {
                for (int x = 0; x < ours.width; ++x) {
                    for (int k = 1; k < 3; ++k) {
                        int sum = 0;
                        for (int j = 0; j < c.scale; ++j) {
                            for (int i = 0; i < c.scale; ++i) {
                                sum += full.image.at(x * c.scale + i, y * c.scale + j, k);
                            }
                        }
                        err = std::max(err, std::abs(sum / double(c.scale * c.scale) - d.image.at(x, y, k)));
                    }
                }
            }
            EXPECT_LE(err, 6) << "chroma of the reduced image near the average of its cell";
        }
        EXPECT_LE(jpegtest::max_difference(ours, luma), 1);
    }
}

/// The sample of the limit pictures at (x, y): flat areas aligned on MCUs, each with its own level, so
/// that a block out of place shows and the coding is cheap.
int limit_level(int x, int y) {
    return 40 + 50 * ((x / 2048 + y / 4096) % 4);
}

/// Streams the limit picture (grey, or colour with equal channels) into cjpeg with `options`.
bool make_limit_picture(const std::string& jpg, int width, int height, int channels,
                        const std::string& options) {
    FILE* cjpeg = popen(("cjpeg " + options + " -outfile '" + jpg + "'").c_str(), "w");
    if (cjpeg == nullptr) {
        return false;
    }
    std::fprintf(cjpeg, "P%d\n%d %d\n255\n", channels == 1 ? 5 : 6, width, height);
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
    bool written = true;
    for (int y = 0; y < height && written; ++y) {
        // The level changes only every 4096 rows: a row is made again only where a band begins.
        if (y == 0 || limit_level(0, y) != limit_level(0, y - 1)) {
            for (int x = 0; x < width; ++x) {
                std::fill_n(row.begin() + static_cast<long>(x) * channels, channels,
                            static_cast<uint8_t>(limit_level(x, y)));
            }
        }
        written = std::fwrite(row.data(), 1, row.size(), cjpeg) == row.size();
    }
    return pclose(cjpeg) == 0 && written;
}

// Pages up to the page limit are read whole in progressive mode, with and without restart intervals:
// the decoder keeps every coefficient of such a page (a grey page at the limit, an RGB A3 page at
// 600 dpi), and delivers each line where it belongs.
TEST(JPEGDecoderOracle, ProgressivePagesUpToThePageLimitDecode) {
    const struct {
        const char* why;
        int width, height, channels;
        std::string options;
    } cases[] = {
        {"grey 8192 x 16384, restarts every MCU row", 8192, 16384, 1, "-progressive -restart 1"},
        {"RGB 4:2:0 7016 x 9921", 7016, 9921, 3, "-progressive -sample 2x2"},
    };
    jpegtest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string jpg = dir.file("limit.jpg");
        ASSERT_TRUE(make_limit_picture(jpg, c.width, c.height, c.channels, "-quality 90 " + c.options));
        const std::vector<uint8_t> bytes = jpegtest::read_file(jpg);
        ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
        RillowStream* stream = rstCreateStreamByRillowInputStorage(&storage);
        VantleStage* stage = rstCreateJPEGDecodeStage(stream, 0, 0, nullptr, -1, 0xFFFF, 0, 0, 8,
                                                      static_cast<uint32_t>(bytes.size()), 0, 1, 0);
        EXPECT_EQ(stage->status, 100) << "-1 would be a page under the limit refused for memory";
        if (stage->status >= 1) {
            VantleImageInfo info{};
            stage->callback1(stage, &info);
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            std::vector<uint8_t> line(static_cast<size_t>(c.width) * c.channels);
            int lines = 0, wrong = 0;
            for (int y = 0; y < c.height; ++y) {
                if (stage->callback2(stage, line.data()) != 1) {
                    break;
                }
                ++lines;
                for (int x = 0; x < c.width; x += 1021) {
                    // Y of YCbCr: the level itself, the chroma neutral.
                    const bool off =
                        std::abs(line[static_cast<size_t>(x) * c.channels] - limit_level(x, y)) > 1 ||
                        (c.channels == 3 && std::abs(line[static_cast<size_t>(x) * 3 + 1] - 128) > 1);
                    wrong += off ? 1 : 0;
                }
            }
            EXPECT_EQ(lines, c.height);
            EXPECT_EQ(wrong, 0);
        }
        stage->callback3(stage);
        stream->close(stream);
    }
}

} // namespace
