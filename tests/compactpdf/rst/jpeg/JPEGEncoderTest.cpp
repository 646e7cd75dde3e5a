/*
 * Drives the JPEG encoder and compares its output with values worked out independently, such as
 * the Annex K tables, a floating-point DCT and exact segment bytes. Many tests pass a synthetic
 * picture and a stage header to encode(), split the stream into segments with walk(), and pick one
 * by marker with find(). Others call the codec functions directly or drive the stage by hand:
 * callback1 starts, callback2 takes one line, callback3 frees, and the stream is closed last. The
 * status values expected here are 1 for success, -2 for refused parameters or tables, -3 for a
 * line too many and -11 for a failed write.
 */
#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include "tests/compactpdf/rst/jpeg/JpegTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

using jpegtest::encode;
using jpegtest::find;
using jpegtest::Image;
using jpegtest::stage_header;
using jpegtest::walk;

// T.81 Tables K.1 and K.2 in natural order, written out here so that the test does not read the codec's
// own copy.
const int kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Table K.2 differs from 99 only inside its top-left 4 x 4 corner, so that corner is stored and
// the rest is computed. Index 9 is row 1, column 1, giving 21; index 4 is row 0, column 4, giving
// 99.
int k2(int k) {
    const int r = k / 8, c = k % 8;
    static const int top[4][4] = {{17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};
    return r < 4 && c < 4 ? top[r][c] : 99;
}

/// The 64 values of DQT table `t` of a stream, in natural order.
std::vector<int> dqt_table(const jpegtest::Layout& l, int t) {
    const jpegtest::Segment* dqt = find(l, 0xDB);
    // The -1 fill can't be mistaken for a real entry, since stream values are bytes. A missing
    // segment or table therefore fails the comparison at the caller instead of passing by chance.
    std::vector<int> out(64, -1);
    if (dqt == nullptr) {
        return out;
    }
    // One DQT segment may hold several tables, each taking 65 bytes: a precision/number byte, then
    // 64 entries. The stride is right for 8-bit entries only, and the bound stops before a
    // truncated table would be read.
    for (size_t p = 0; p + 65 <= dqt->payload.size(); p += 65) {
        if ((dqt->payload[p] & 0x0F) == t) {
            for (int z = 0; z < 64; ++z) {
                // Entries arrive in zig-zag order, so position z goes to natural index
                // kJPEGZigZag[z]. Position 2, for instance, lands at index 8, the start of the
                // second row.
                out[static_cast<size_t>(kJPEGZigZag[z])] = dqt->payload[p + 1 + static_cast<size_t>(z)];
            }
        }
    }
    return out;
}

// Each case checks one entry per table, after scaling, rounding and limiting to 1..255. The limits
// show at both ends: quality 100 has scale 0 yet yields 1, because a quantiser of 0 could not be
// divided by, and chrominance 99 x 3 = 297 becomes 255.
TEST(JPEGEncoder, QualityScalesTheAnnexKTables) {
    struct Case {
        int quality_field; // as it stands in the stage header
        int k;             // natural index checked
        int luminance;
        int chrominance;
        const char* why;
    };
    const Case cases[] = {
        {-50, 0, 16, 17, "quality 50 keeps Annex K"},
        {-50, 63, 99, 99, "quality 50 keeps Annex K (last)"},
        {-100, 0, 1, 1, "quality 100 gives all ones"},
        {-100, 63, 1, 1, "quality 100 gives all ones (last)"},
        {0, 0, 32, 34, "quality 0 doubles"},
        {0, 63, 198, 198, "quality 0 doubles (last)"},
        {-75, 1, 6, 9, "quality 75 halves, 11 -> 6 (half rounds up), 18 -> 9"},
        {-75, 63, 50, 50, "quality 75: 99 -> 50"},
        {8, 0, 16, 17, "a positive field 8 scales by 1"},
        {24, 1, 33, 54, "a positive field 24 triples"},
        {24, 54, 255, 255, "121 x 3 = 363 is capped at 255"},
    };
    // Three components are needed here, since a grey stream carries table 0 alone and the
    // chrominance lookups would return -1.
    const Image im = jpegtest::test_picture(8, 8, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        auto h = stage_header(8, 8, 3, 0);
        // The quality given to stage_header is overwritten, so that positive fields, which select
        // the other scaling rule, can be tested as well.
        h.negated_quality = c.quality_field;
        const auto r = encode(im, h);
        ASSERT_EQ(r.start, 1);
        const auto l = walk(r.stream);
        EXPECT_EQ(dqt_table(l, 0)[static_cast<size_t>(c.k)], c.luminance);
        EXPECT_EQ(dqt_table(l, 1)[static_cast<size_t>(c.k)], c.chrominance);
    }
    // Quality 50 reproduces both tables entirely.
    const auto r = encode(im, stage_header(8, 8, 3, 50));
    const auto l = walk(r.stream);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(dqt_table(l, 0)[static_cast<size_t>(k)], kK1[k]) << k;
        EXPECT_EQ(dqt_table(l, 1)[static_cast<size_t>(k)], k2(k)) << k;
    }
}

// The sign of the field picks the formula. Zero or negative means a negated quality q and a scale
// of 2 - 2q/100, so -75 gives 2 - 1.5 = 0.5. A positive field is divided by 8, so 24 gives 3.
TEST(JPEGEncoder, QualityScaleFunction) {
    EXPECT_FLOAT_EQ(rstJPEGQualityScale(-50), 1.0f);
    EXPECT_FLOAT_EQ(rstJPEGQualityScale(-75), 0.5f);
    EXPECT_NEAR(rstJPEGQualityScale(-90), 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(rstJPEGQualityScale(-100), 0.0f);
    EXPECT_FLOAT_EQ(rstJPEGQualityScale(0), 2.0f);
    EXPECT_FLOAT_EQ(rstJPEGQualityScale(24), 3.0f);
    // A quality of INT32_MAX, negated: the scale goes on linearly (far below 0) without an overflow.
    EXPECT_FLOAT_EQ(rstJPEGQualityScale(-INT32_MAX), 2.0f - 2.0f * static_cast<float>(INT32_MAX) * 0.01f);
}

TEST(JPEGEncoder, GreyStreamLayoutFieldByField) {
    // Neither 20 nor 9 is a multiple of 8, so the test can tell true dimensions from padded ones:
    // the frame header must carry 20 and 9, while the restart interval counts the padded width.
    const Image im = jpegtest::test_picture(20, 9, 1);
    const auto r = encode(im, stage_header(20, 9, 1, 50), 1);
    ASSERT_EQ(r.start, 1);
    const auto l = walk(r.stream);
    std::vector<int> order;
    for (const auto& s : l.segments) {
        order.push_back(s.marker);
    }
    // The order is pinned exactly: SOI, APP0, DHT, DQT, DRI, SOF0, SOS. The tables and the restart
    // interval precede the scan that relies on them.
    EXPECT_EQ(order, (std::vector<int>{0xD8, 0xE0, 0xC4, 0xDB, 0xDD, 0xC0, 0xDA}));
    EXPECT_TRUE(l.ends_with_eoi);

    const auto* app0 = find(l, 0xE0);
    ASSERT_NE(app0, nullptr);
    // Densities are big-endian 16-bit numbers: 0x012C is 300 and 0x0096 is 150. The 1 before them
    // sets the unit to dots per inch, and the final two zeros are the thumbnail size.
    EXPECT_EQ(app0->payload,
              (std::vector<uint8_t>{'J', 'F', 'I', 'F', 0, 1, 2, 1, 0x01, 0x2C, 0x00, 0x96, 0, 0}))
        << "JFIF 1.02, dots per inch, 300 x 150, no thumbnail";

    const auto* dht = find(l, 0xC4);
    ASSERT_NE(dht, nullptr);
    // A table is a class/number byte, 16 counts of codes per length, then the symbols. The DC
    // counts add up to 12 and the AC counts to 162, which explains both symbol parts.
    ASSERT_EQ(dht->payload.size(), 17u + 12u + 17u + 162u) << "two tables: DC 0 and AC 0";
    EXPECT_EQ(dht->payload[0], 0x00);
    EXPECT_EQ(std::vector<uint8_t>(dht->payload.begin() + 1, dht->payload.begin() + 17),
              (std::vector<uint8_t>{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    // The first table fills bytes 0 to 28 (17 + 12), so the second begins at 29. The high digit of
    // 0x10 marks an AC table and the low digit is table number 0.
    EXPECT_EQ(dht->payload[29], 0x10);
    EXPECT_EQ(std::vector<uint8_t>(dht->payload.begin() + 30, dht->payload.begin() + 46),
              (std::vector<uint8_t>{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}));

    const auto* dqt = find(l, 0xDB);
    ASSERT_NE(dqt, nullptr);
    EXPECT_EQ(dqt->payload.size(), 65u) << "one table for one component";
    EXPECT_EQ(dqt->payload[0], 0x00);
    EXPECT_EQ(dqt->payload[1], 16);
    EXPECT_EQ(dqt->payload[2], 11) << "zig-zag order: position 1 is natural index 1";
    EXPECT_EQ(dqt->payload[3], 12) << "position 2 is natural index 8";

    const auto* dri = find(l, 0xDD);
    ASSERT_NE(dri, nullptr);
    EXPECT_EQ(dri->payload, (std::vector<uint8_t>{0, 3})) << "one band of MCUs: 24 / 8";

    const auto* sof = find(l, 0xC0);
    ASSERT_NE(sof, nullptr);
    // Read in order: 8 bits per sample, height 9, width 20, one component, then its id 0, sampling
    // 1 x 1 and quantisation table 0. Height comes before width.
    EXPECT_EQ(sof->payload, (std::vector<uint8_t>{8, 0, 9, 0, 20, 1, 0, 0x11, 0}));

    const auto* sos = find(l, 0xDA);
    ASSERT_NE(sos, nullptr);
    // One component with id 0 uses DC table 0 and AC table 0. The closing 0, 63, 0 cover the whole
    // coefficient range in a single pass, as baseline coding requires.
    EXPECT_EQ(sos->payload, (std::vector<uint8_t>{1, 0, 0x00, 0, 63, 0}));
}

TEST(JPEGEncoder, ColourSamplingWritesFactorsAndSelectors) {
    struct Case {
        // The first three divisors are horizontal and the last three vertical, in component order.
        // Frame headers store factors instead, so a chroma divisor turns into a luminance factor:
        // {1, 2, 2, 1, 1, 1} gives component 0 the byte 0x21 and leaves both chroma components at
        // 0x11.
        std::vector<uint8_t> divisors;
        uint8_t sampling0;
        int restart; // MCUs per band for a 40-pixel width
        const char* why;
    };
    const Case cases[] = {
        {{1, 1, 1, 1, 1, 1}, 0x11, 5, "4:4:4"},
        {{1, 2, 2, 1, 1, 1}, 0x21, 3, "4:2:2: MCU 16 x 8, 48 padded columns"},
        {{1, 2, 2, 1, 2, 2}, 0x22, 3, "4:2:0: MCU 16 x 16"},
        {{1, 4, 4, 1, 1, 1}, 0x41, 2, "4:1:1: MCU 32 x 8"},
    };
    // Width 40 separates the cases, since padding to whole MCUs gives 40 / 8 = 5, 48 / 16 = 3 and
    // 64 / 32 = 2.
    const Image im = jpegtest::test_picture(40, 20, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = encode(im, stage_header(40, 20, 3, 75, c.divisors), 8);
        ASSERT_EQ(r.start, 1);
        const auto l = walk(r.stream);
        EXPECT_EQ(find(l, 0xE0), nullptr) << "mode 8 writes no application segment";
        const auto* sof = find(l, 0xC0);
        ASSERT_NE(sof, nullptr);
        EXPECT_EQ(sof->payload,
                  (std::vector<uint8_t>{8, 0, 20, 0, 40, 3, 0, c.sampling0, 0, 1, 0x11, 1, 2, 0x11, 1}));
        const auto* sos = find(l, 0xDA);
        ASSERT_NE(sos, nullptr);
        // Component 0 selects Huffman tables 0 (0x00), while components 1 and 2 both select DC 1
        // and AC 1 (0x11). This is why four Huffman tables but only two quantisation tables are
        // expected below.
        EXPECT_EQ(sos->payload, (std::vector<uint8_t>{3, 0, 0x00, 1, 0x11, 2, 0x11, 0, 63, 0}));
        // The interval is a big-endian 16-bit value. These counts are below 256, so the low byte
        // is enough.
        EXPECT_EQ(find(l, 0xDD)->payload[1], c.restart);
        EXPECT_EQ(r.header.restart_interval, c.restart) << "the interval used is written back";
        EXPECT_EQ(find(l, 0xC4)->payload.size(), 4u * 17 + 12 + 12 + 162 + 162);
        EXPECT_EQ(find(l, 0xDB)->payload.size(), 130u);
    }
}

// The two rows checked tell the cell shapes apart. A 2 x 2 mean is (200 + 3 x 40) / 4 = 80 on both
// rows; a 2 x 1 mean is 120 on row 0 but 40 on row 1; a 1 x 2 mean in column 0 is (200 + 40) / 2 =
// 120; a 2 x 4 cell holds two samples of 200, so (400 + 240) / 8 = 80.
TEST(JPEGEncoder, ChromaCellsFollowTheFilterFlag) {
    // Cb is 200 at even columns of even rows and 40 elsewhere; at quality 100 the decoded chroma shows
    // what the encoder kept of each reduced cell.
    Image im{32, 32, 3, std::vector<uint8_t>(32 * 32 * 3)};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &im.pixels[(static_cast<size_t>(y) * 32 + x) * 3];
            // Components 0 and 2 stay constant, so the decoded differences come from component 1
            // alone.
            p[0] = 128;
            p[1] = (x % 2 == 0 && y % 2 == 0) ? 200 : 40;
            p[2] = 128;
        }
    }
    struct Case {
        std::vector<uint8_t> divisors;
        uint32_t filter;
        int row0, row1; // decoded Cb at (0, 0) and (0, 1)
        const char* why;
    };
    const Case cases[] = {
        {{1, 2, 2, 1, 2, 2}, 0, 200, 200, "2 x 2, flag 0: the top-left sample"},
        {{1, 2, 2, 1, 2, 2}, 2, 200, 200, "2 x 2, flag 2: the top-left sample"},
        {{1, 2, 2, 1, 2, 2}, 1, 80, 80, "2 x 2, flag 1: the cell's mean"},
        {{1, 2, 2, 1, 1, 1}, 0, 200, 40, "2 x 1, flag 0: the first of the pair"},
        {{1, 2, 2, 1, 1, 1}, 1, 120, 40, "2 x 1, flag 1: the pair's mean"},
        {{1, 1, 1, 1, 2, 2}, 0, 120, 120, "1 x 2: the column pair's mean whatever the flag"},
        {{1, 2, 2, 1, 4, 4}, 0, 80, 80, "2 x 4: the mean of eight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto r = encode(im, stage_header(32, 32, 3, 100, c.divisors), 8, -1, c.filter);
        ASSERT_EQ(r.start, 1);
        const auto d = jpegtest::decode(r.stream);
        ASSERT_EQ(d.read_status, 1);
        // The tolerance of 1 allows for DCT and quantiser rounding, which remains even with
        // quantisers of 1.
        EXPECT_NEAR(d.image.at(0, 0, 1), c.row0, 1);
        EXPECT_NEAR(d.image.at(0, 1, 1), c.row1, 1);
    }
}

TEST(JPEGEncoder, TablePositionsPointAtTheDefinitions) {
    const Image im = jpegtest::test_picture(16, 16, 3);
    auto h = stage_header(16, 16, 3, 75);
    const auto r = encode(im, h);
    ASSERT_EQ(r.start, 1);
    const auto& s = r.stream;
    // The nine words form three groups of three, one word per component: 0 to 2 for quantisation
    // tables, 3 to 5 for DC and 6 to 8 for AC. Quantisation positions point at the number byte
    // itself, Huffman positions one byte past it, hence the - 1 below.
    const auto* p = r.header.table_positions;
    EXPECT_EQ(s[static_cast<size_t>(p[0])], 0x00) << "DQT 0 precision/number byte";
    EXPECT_EQ(s[static_cast<size_t>(p[1])], 0x01);
    EXPECT_EQ(p[1], p[2]) << "components 1 and 2 share table 1";
    EXPECT_EQ(s[static_cast<size_t>(p[3]) - 1], 0x00) << "DHT DC 0 class/number byte before the position";
    EXPECT_EQ(s[static_cast<size_t>(p[4]) - 1], 0x01);
    EXPECT_EQ(s[static_cast<size_t>(p[6]) - 1], 0x10);
    EXPECT_EQ(s[static_cast<size_t>(p[7]) - 1], 0x11);
    EXPECT_EQ(p[7], p[8]);
    // One component: the words of components 1 and 2 keep their value.
    auto g = stage_header(16, 16, 1, 75);
    for (int& w : g.table_positions) {
        // A position inside a stream can't be negative, so -7 proves that a word was left
        // untouched.
        w = -7;
    }
    const auto rg = encode(jpegtest::test_picture(16, 16, 1), g);
    EXPECT_GT(rg.header.table_positions[0], 0);
    EXPECT_EQ(rg.header.table_positions[1], -7);
    EXPECT_EQ(rg.header.table_positions[5], -7);
}

// The reference is the direct four-fold sum with the usual 1/4 and 1/sqrt(2) factors. The function
// works in place, row by row in natural order, with v as the vertical and u as the horizontal
// frequency.
TEST(JPEGEncoder, ForwardDCTMatchesTheDefinition) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-128, 127);
    for (int trial = 0; trial < 50; ++trial) {
        int32_t block[64];
        double ref[64];
        for (int i = 0; i < 64; ++i) {
            // The first two trials are flat blocks at the ends of the sample range, which give the
            // largest DC values: 8 x 127 = 1016 and 8 x -128 = -1024. The fixed seed keeps the
            // random trials repeatable.
            block[i] = trial == 0 ? 127 : (trial == 1 ? -128 : sample(rng));
        }
        for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int y = 0; y < 8; ++y) {
                    for (int x = 0; x < 8; ++x) {
                        sum += block[y * 8 + x] * std::cos((2 * x + 1) * u * M_PI / 16) *
                               std::cos((2 * y + 1) * v * M_PI / 16);
                    }
                }
                const double cu = u == 0 ? M_SQRT1_2 : 1, cv = v == 0 ? M_SQRT1_2 : 1;
                ref[v * 8 + u] = 0.25 * cu * cv * sum;
            }
        }
        rstJPEGForwardDCT(block);
        for (int i = 0; i < 64; ++i) {
            // The result is integer and the reference is not, so an error of up to 2 per
            // coefficient is accepted.
            ASSERT_NEAR(block[i], ref[i], 2.0) << "trial " << trial << " coefficient " << i;
        }
    }
}

TEST(JPEGEncoder, EntropyDataIsStuffedAndPaddedAndRestartsCycle) {
    // 8 x 80 grey, one MCU per band: ten bands, RST0..RST7, RST0 after bands 1..9.
    Image im = jpegtest::test_picture(8, 80, 1);
    std::mt19937 rng(3);
    for (auto& p : im.pixels) {
        p = static_cast<uint8_t>(rng()); // noise makes many 0xFF bytes
    }
    // Quality 100 sets the quantisers to 1, which keeps the noise in the coefficients and makes
    // the scan long enough to contain 0xFF bytes.
    const auto r = encode(im, stage_header(8, 80, 1, 100));
    ASSERT_EQ(r.start, 1);
    const auto l = walk(r.stream);
    ASSERT_TRUE(l.ends_with_eoi);
    std::vector<int> restarts;
    int stuffed = 0;
    for (size_t i = 0; i < l.scan.size(); ++i) {
        if (l.scan[i] != 0xFF) {
            continue;
        }
        // A 0xFF inside the scan needs a following byte, either 0x00 for stuffed data or a restart
        // marker. The extra increment below steps over that second byte so it isn't examined
        // again.
        ASSERT_LT(i + 1, l.scan.size());
        const uint8_t next = l.scan[i + 1];
        if (next == 0x00) {
            ++stuffed;
        } else {
            ASSERT_TRUE(next >= 0xD0 && next <= 0xD7) << "only stuffing and RSTn inside the scan, at " << i;
            restarts.push_back(next & 7);
        }
        ++i;
    }
    EXPECT_GT(stuffed, 0);
    // Ten bands have nine gaps, so the number wraps from 7 to 0 once. No restart follows the last
    // band, where EOI ends the stream.
    EXPECT_EQ(restarts, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0}));
}

TEST(JPEGEncoder, ZeroRunsUseZrlAndLastCoefficientSkipsEob) {
    // A block coded by hand: DC 0 and a single coefficient at zig-zag 63 after 62 zeros gives three ZRL
    // and no EOB; the same value at position 5 ends with EOB.
    JPEGCodecContext* c = rstJPEGCreateCodecContext();
    ASSERT_NE(c, nullptr);
    MemoryOutputStorage storage(8192);
    c->stream = rstCreateStreamByRillowOutputStorage(&storage);
    // The context is filled in by hand because no stage start runs here: block coding needs a
    // stream, an output buffer, quantisers and Huffman tables in place first.
    c->components = 1;
    c->out_buffer = static_cast<uint8_t*>(std::malloc(4096));
    ASSERT_EQ(rstJPEGPrepareQuantTables(c, 1, -100), 1); // all ones
    ASSERT_EQ(rstJPEGEncoderSetupHuffman(c), 1);
    int32_t block[65] = {};
    // With quantisers of 1 this coefficient survives as 1. The 62 zeros before it split into 3 x
    // 16 + 14, so three ZRL symbols (0xF0) are followed by symbol 0xE1: run 14, size 1.
    block[63] = 1; // zig-zag 63 is natural 63
    ASSERT_EQ(rstJPEGEncodeBlock(c, block, &c->dc_tables[0], &c->ac_tables[0], &c->quant_tables[0], 0), 1);
    // Codes are gathered bit by bit, so the last partial byte reaches the storage only after this
    // flush.
    ASSERT_EQ(rstJPEGFlushBits(c), 1);
    // DC cat 0 "00", 3 x ZRL "11111111001", run 14 size 1 (0xE1: 1111111110110101? see below), value "1".
    const auto& ac = c->ac_tables[0];
    std::string expect = "00";
    auto bits = [](int code, int len) {
        std::string s;
        for (int i = len - 1; i >= 0; --i) {
            s += ((code >> i) & 1) ? '1' : '0';
        }
        return s;
    };
    for (int i = 0; i < 3; ++i) {
        expect += bits(ac.codes[0xF0].code, ac.codes[0xF0].length);
    }
    // The code is followed by the value itself in one bit, "1" for +1. Nothing comes after it,
    // because an EOB is only needed when zeros remain up to position 63.
    expect += bits(ac.codes[0xE1].code, ac.codes[0xE1].length) + "1";
    // The final byte is filled with 1 bits, as JPEG requires before a marker.
    while (expect.size() % 8 != 0) {
        expect += '1';
    }
    const auto got = jpegtest::bytes_of(storage);
    std::string gotBits;
    for (size_t i = 0; i < got.size(); ++i) {
        gotBits += bits(got[i], 8);
        // A zero stuffed after 0xFF is not part of the coded bits, so it is checked and then left
        // out of the comparison.
        if (got[i] == 0xFF) {
            ASSERT_LT(i + 1, got.size());
            EXPECT_EQ(got[i + 1], 0x00);
            ++i;
        }
    }
    EXPECT_EQ(gotBits, expect);
    EXPECT_EQ(ac.codes[0xF0].length, 11);
    c->stream->close(c->stream);
    rstJPEGFreeCodecContext(c);
}

TEST(JPEGEncoder, ShortImageRewritesTheHeightAndExtraLinesAreRefused) {
    const Image im = jpegtest::test_picture(24, 30, 3);
    {
        SCOPED_TRACE("freed after 13 of 30 lines");
        // With 2 x 2 chroma reduction an MCU is 16 lines high, so 13 lines don't fill even the
        // first band. Freeing the stage must still code that band, end the stream and correct the
        // height.
        const auto r = encode(im, stage_header(24, 30, 3, 75, {1, 2, 2, 1, 2, 2}), 1, 13);
        ASSERT_EQ(r.start, 1);
        EXPECT_EQ(r.free_result, 1);
        const auto l = walk(r.stream);
        EXPECT_TRUE(l.ends_with_eoi);
        const auto* sof = find(l, 0xC0);
        ASSERT_NE(sof, nullptr);
        // Payload byte 0 is the sample precision; bytes 1 and 2 hold the height, high byte first.
        EXPECT_EQ(sof->payload[1] << 8 | sof->payload[2], 13);
    }
    {
        SCOPED_TRACE("height 0 is written as 0xFFFF and rewritten");
        // A header height of 0 means the line count isn't known at the start; it is settled by the
        // 11 lines delivered before the free.
        auto h = stage_header(24, 0, 1, 75);
        const auto r = encode(jpegtest::test_picture(24, 11, 1), h, 1, 11);
        ASSERT_EQ(r.start, 1);
        const auto l = walk(r.stream);
        const auto* sof = find(l, 0xC0);
        ASSERT_NE(sof, nullptr);
        EXPECT_EQ(sof->payload[1] << 8 | sof->payload[2], 11);
    }
    {
        SCOPED_TRACE("one line too many");
        const auto r = encode(jpegtest::test_picture(8, 9, 1), stage_header(8, 8, 1, 75), 1, 9);
        ASSERT_EQ(r.line_results.size(), 9u);
        EXPECT_EQ(r.line_results[7], 1);
        EXPECT_EQ(r.line_results[8], -3);
        const auto l = walk(r.stream);
        EXPECT_TRUE(l.ends_with_eoi) << "the stream stays closed by the EOI of line 8";
        EXPECT_EQ(r.stream.size(),
                  encode(jpegtest::test_picture(8, 8, 1), stage_header(8, 8, 1, 75)).stream.size());
    }
}

TEST(JPEGEncoder, StartRefusesBadParameters) {
    struct Case {
        int width, height;
        std::vector<uint8_t> divisors;
        int32_t status;
        const char* why;
    };
    // The 65535 case is within the width limit itself, but rounding up to whole 8-pixel MCUs gives
    // 65536, one more than 16 bits can hold.
    const Case cases[] = {
        {65536, 8, {1, 1, 1, 1, 1, 1}, -2, "width above 0xFFFF"},
        {65535, 8, {1, 1, 1, 1, 1, 1}, -2, "width whose padding to whole MCUs exceeds 16 bits"},
        {8, 70000, {1, 1, 1, 1, 1, 1}, -2, "height above 0xFFFF"},
        {8, 8, {1, 3, 3, 1, 1, 1}, -2, "divisor 3"},
        {8, 8, {1, 2, 2, 1, 0, 0}, -2, "divisor 0 (unrecognised sampling word)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MemoryOutputStorage storage(8192);
        RillowStream* stream = rstCreateStreamByRillowOutputStorage(&storage);
        VantleStage* stage = rstCreateJPEGEncodeStage(stream, 1, 0, 1);
        auto h = stage_header(c.width, c.height, 3, 75, c.divisors);
        EXPECT_EQ(stage->callback1(stage, &h), c.status);
        // Parameters must be checked before the first marker goes out, so a refused start leaves
        // the output empty. The stage still has to be freed afterwards, and before its stream is
        // closed.
        EXPECT_EQ(storage.size(), 0) << "nothing written";
        EXPECT_EQ(stage->callback2(stage, nullptr), -2) << "no line before a start";
        EXPECT_EQ(stage->callback3(stage), 1);
        stream->close(stream);
    }
}

TEST(JPEGEncoder, WriteFailuresGiveIoError) {
    // Room for the headers only: the first band's bytes cannot be written.
    const Image im = jpegtest::test_picture(64, 64, 1);
    const auto full = encode(im, stage_header(64, 64, 1, 90));
    const auto headers = walk(full.stream);
    ASSERT_FALSE(headers.scan.empty());
    // Taking the scan and the two EOI bytes off a complete stream leaves exactly the header size.
    // The start therefore succeeds and the failure can only come from scan data.
    std::vector<uint8_t> room(full.stream.size() - headers.scan.size() - 2);
    ByteArrayOutputStorage storage(room.data(), static_cast<int32_t>(room.size()));
    RillowStream* stream = rstCreateStreamByRillowOutputStorage(&storage);
    VantleStage* stage = rstCreateJPEGEncodeStage(stream, 1, 0, 1);
    auto h = stage_header(64, 64, 1, 90);
    ASSERT_EQ(stage->callback1(stage, &h), 1);
    int32_t last = 1;
    // Lines are fed until one fails, because a line that doesn't complete a band need not write
    // anything. The test fixes the status but not the line that reports it.
    for (int y = 0; y < 64 && last == 1; ++y) {
        last = stage->callback2(stage, const_cast<uint8_t*>(im.row(y)));
    }
    EXPECT_EQ(last, -11);
    stage->callback3(stage);
    stream->close(stream);

    // Ten bytes hold the 2-byte SOI but not the 18-byte APP0 segment after it, so this time the
    // start itself fails.
    std::vector<uint8_t> tiny(10);
    ByteArrayOutputStorage small(tiny.data(), 10);
    RillowStream* s2 = rstCreateStreamByRillowOutputStorage(&small);
    VantleStage* st2 = rstCreateJPEGEncodeStage(s2, 1, 0, 1);
    auto h2 = stage_header(8, 8, 1, 90);
    EXPECT_EQ(st2->callback1(st2, &h2), -11) << "headers that do not fit";
    st2->callback3(st2);
    s2->close(s2);
}

TEST(JPEGEncoder, HuffmanBuilderRefusesOverfullTables) {
    JPEGHuffmanTableRecord rec{};
    // Entry i counts the codes of i + 1 bits, so this asks for 17 codes of three bits. That
    // exceeds the 16 entries passed as the last argument, and also the 8 codes that three bits can
    // form.
    uint8_t bits[16] = {0, 0, 17};
    uint8_t values[17] = {};
    EXPECT_EQ(rstJPEGBuildHuffmanTable(&rec, bits, values, 16), -2) << "17 symbols in a 16-entry table";
    uint8_t bits2[16] = {3};
    EXPECT_EQ(rstJPEGBuildHuffmanTable(&rec, bits2, values, 256), -2) << "three codes of one bit";
    // One 2-bit code and two 3-bit codes. Canonical numbering gives the first 00; adding 1 and
    // shifting left for the next length gives 010 and then 011, so symbols 5, 6 and 7 get codes 0,
    // 2 and 3.
    uint8_t bits3[16] = {0, 1, 2};
    uint8_t values3[3] = {5, 6, 7};
    ASSERT_EQ(rstJPEGBuildHuffmanTable(&rec, bits3, values3, 16), 1);
    EXPECT_EQ(rec.codes[5].length, 2);
    EXPECT_EQ(rec.codes[5].code, 0);
    EXPECT_EQ(rec.codes[6].code, 2);
    EXPECT_EQ(rec.codes[7].code, 3);
    // These arrays are indexed by length minus 1. Entry 0 is -1 because no 1-bit code exists, and
    // entry 2 holds the first 3-bit code, 2.
    EXPECT_EQ(rec.last_code[0], -1);
    EXPECT_EQ(rec.first_code[2], 2);
    rstJPEGFreeHuffmanTable(&rec);
}

} // namespace
