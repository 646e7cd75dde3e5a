#include "compactpdf/src/JPEGC.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

using nlaytest::Guarded;
using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

constexpr unsigned char kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

TEST(JPEGCTest, QuantTables) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    unsigned char q[64];
    JPEGC_QuantTable(ctx, 0, 50, q);
    EXPECT_EQ(q[0], 8);  // DC limited to 8
    for (int i = 1; i < 64; ++i) EXPECT_EQ(q[i], kK1[i]) << i;
    JPEGC_QuantTable(ctx, 0, 100, q);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(q[i], 1) << i;
    JPEGC_QuantTable(ctx, 0, 25, q);  // scale 2
    EXPECT_EQ(q[1], 22);
    EXPECT_EQ(q[63], 198);
    JPEGC_QuantTable(ctx, 0, 1, q);  // scale 50: clamped
    EXPECT_EQ(q[63], 255);
    JPEGC_QuantTable(ctx, 1, 50, q);
    EXPECT_EQ(q[1], 18);  // K.2
    SState_Destroy(ctx);
}

struct Marker {
    int code;
    size_t at;
};

// Marker segments up to SOS, then the entropy data up to EOI.
std::vector<Marker> Markers(const ByteBuf* b, size_t* scanBegin, size_t* scanEnd) {
    std::vector<Marker> out;
    size_t i = 0;
    while (i + 1 < static_cast<size_t>(b->used) && b->data[i] == 0xFF) {
        const int code = b->data[i + 1];
        out.push_back({code, i});
        if (code == 0xD8) {
            i += 2;
            continue;
        }
        const size_t len = static_cast<size_t>(b->data[i + 2]) << 8 | b->data[i + 3];
        i += 2 + len;
        if (code == 0xDA) break;
    }
    *scanBegin = i;
    *scanEnd = static_cast<size_t>(b->used) - 2;
    return out;
}

TEST(JPEGCTest, StreamStructure) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    JPEGCSetup s;
    s.width = 21;  // not a multiple of the MCU width
    s.height = 9;
    s.components = 3;
    s.h[0] = s.v[0] = 2;
    s.comment = "YCbCr";
    JPEGCCoder* c = JPEGC_CreateEncoder(ctx, s);
    EXPECT_EQ(c->mcusPerRow, 2);
    EXPECT_EQ(c->mcuRows, 1);
    JPEGC_WriteHeader(c);
    const int padded = 32;
    std::vector<unsigned char> y(static_cast<size_t>(padded) * 16), cb(static_cast<size_t>(padded / 2) * 8, 128),
        cr(static_cast<size_t>(padded / 2) * 8, 128);
    for (size_t i = 0; i < y.size(); ++i) y[i] = (i % 3) ? 255 : 0;  // busy data, many 0xFF bytes
    unsigned char* bufs[3] = {y.data(), cb.data(), cr.data()};
    JPEGC_EncodeMCURow(c, padded, 0, bufs);
    ByteBuf* out = JPEGC_Finish(c);
    size_t scanBegin = 0, scanEnd = 0;
    const std::vector<Marker> m = Markers(out, &scanBegin, &scanEnd);
    std::vector<int> codes;
    for (const Marker& k : m) codes.push_back(k.code);
    const std::vector<int> expected = {0xD8, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xFE, 0xC0, 0xDA};
    EXPECT_EQ(codes, expected);
    for (const Marker& k : m) {
        if (k.code != 0xC0) continue;
        const unsigned char* sof = out->data + k.at;
        EXPECT_EQ(sof[5] << 8 | sof[6], 9);   // height
        EXPECT_EQ(sof[7] << 8 | sof[8], 21);  // true width, not the padded one
        EXPECT_EQ(sof[11], 0x22);             // component 1 sampled 2x2
    }
    EXPECT_EQ(out->data[out->used - 2], 0xFF);
    EXPECT_EQ(out->data[out->used - 1], 0xD9);
    int stuffed = 0;
    for (size_t i = scanBegin; i < scanEnd; ++i) {
        if (out->data[i] != 0xFF) continue;
        ASSERT_LT(i + 1, scanEnd);
        EXPECT_EQ(out->data[i + 1], 0x00) << "at " << i;
        ++stuffed;
        ++i;
    }
    ByteBuf_Free(out);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty());
    (void)stuffed;
}

TEST(JPEGCTest, FlatBlockIsDcAndEob) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    JPEGCSetup s;
    s.width = 8;
    s.height = 8;
    s.components = 1;
    JPEGCCoder* c = JPEGC_CreateEncoder(ctx, s);
    JPEGC_WriteHeader(c);
    std::vector<unsigned char> y(64, 128);  // level shift gives 0: DC difference 0
    unsigned char* bufs[1] = {y.data()};
    JPEGC_EncodeMCURow(c, 8, 0, bufs);
    ByteBuf* out = JPEGC_Finish(c);
    size_t b = 0, e = 0;
    Markers(out, &b, &e);
    // DC category 0 (00) then EOB (1010), padded with 1 bits: 00101011 = 0x2B.
    ASSERT_EQ(e - b, 1u);
    EXPECT_EQ(out->data[b], 0x2B);
    ByteBuf_Free(out);
    SState_Destroy(ctx);
}

TEST(JPEGCTest, SetupErrors) {
    struct Row {
        const char* why;
        JPEGCSetup setup;
        const char* message;
    };
    JPEGCSetup both;
    both.width = both.height = 8;
    both.restartRows = 1;
    both.restartBlocks = 4;
    JPEGCSetup factors;
    factors.width = factors.height = 8;
    factors.components = 3;
    factors.h[0] = 5;
    JPEGCSetup blocks;
    blocks.width = blocks.height = 8;
    blocks.components = 3;
    blocks.h[0] = blocks.v[0] = 3;
    blocks.h[1] = 2;
    const Row rows[] = {
        {"both restart settings", both, "Only one of the restartR or restartB should be set\n"},
        {"sampling factor 5", factors, "Error: Bogus sampling factors"},
        {"11 blocks per MCU", blocks, "Sampling factors too large for interleaved scan"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Messages errors, infos;
        SState* ctx = NewContext(errors, infos);
        EXPECT_FALSE(Guarded(ctx, [&] { JPEGC_CreateEncoder(ctx, r.setup); }));
        EXPECT_TRUE(errors.Contains(r.message)) << errors.All();
        SState_Destroy(ctx);
    }
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    JPEGCSetup big;
    big.width = 70000;
    big.height = 8;
    JPEGCCoder* c = JPEGC_CreateEncoder(ctx, big);
    EXPECT_FALSE(Guarded(ctx, [&] { JPEGC_WriteHeader(c); }));
    EXPECT_TRUE(errors.Contains("Maximum image dimension for JFIF is 65535 pixels\n"));
    SState_Destroy(ctx);
}

}  // namespace
