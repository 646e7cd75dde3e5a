/*
 * Checks the baseline JPEG encoder and decoder on images of a few blocks. The encoder tests read
 * the finished stream byte by byte: tables, marker order, frame header and entropy data. The
 * decoder tests use the encoder's own streams, first intact and compared with the formula that
 * made the pixels, then damaged at chosen offsets to provoke one specific message each. Encoding
 * goes from creation through the header and the MCU rows in order to the finish, which hands over
 * a buffer the caller frees. Calls that are expected to fail run inside a guard that answers
 * false.
 */
#include "compactpdf/src/JPEGC.h"

#include "tests/compactpdf/src/NLayTestSupport.h"

#include <gtest/gtest.h>

using nlaytest::Guarded;
using nlaytest::Messages;
using nlaytest::NewContext;

namespace {

// The luminance table K.1 of the JPEG standard in row order, not zigzag: entry 2 is 10, where
// zigzag order would have 12. The comparison below therefore also fixes the order in which the
// tables are delivered.
constexpr unsigned char kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                   14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                   18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                   49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

TEST(JPEGCTest, QuantTables) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    unsigned char q[64];
    JPEGC_QuantTable(ctx, 0, 50, q);
    EXPECT_EQ(q[0], 8); // DC limited to 8
    for (int i = 1; i < 64; ++i)
        EXPECT_EQ(q[i], kK1[i]) << i;
    // At quality 100 every step is 1, the DC entry included.
    JPEGC_QuantTable(ctx, 0, 100, q);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(q[i], 1) << i;
    // Entry 1 is 11 * 2 = 22 and entry 63 is 99 * 2 = 198, both still within a byte.
    JPEGC_QuantTable(ctx, 0, 25, q); // scale 2
    EXPECT_EQ(q[1], 22);
    EXPECT_EQ(q[63], 198);
    // 99 * 50 = 4950 does not fit a byte, so the entry must stop at 255 and not wrap.
    JPEGC_QuantTable(ctx, 0, 1, q); // scale 50: clamped
    EXPECT_EQ(q[63], 255);
    // Entry 1 is 18 in K.2 and 11 in K.1, so it shows which of the two tables was used.
    JPEGC_QuantTable(ctx, 1, 50, q);
    EXPECT_EQ(q[1], 18); // K.2
    SState_Destroy(ctx);
}

// The second byte of a marker and the offset of its 0xFF byte in the stream.
struct Marker {
    int code;
    size_t at;
};

// Marker segments up to SOS, then the entropy data up to EOI.
std::vector<Marker> Markers(const ByteBuf* b, size_t* scanBegin, size_t* scanEnd) {
    // Walks from segment to segment by their lengths, so bytes inside a segment that look like a
    // marker are not taken for one. The stream must end with EOI, because the scan's end is simply
    // taken two bytes before the end of the buffer.
    std::vector<Marker> out;
    size_t i = 0;
    while (i + 1 < static_cast<size_t>(b->used) && b->data[i] == 0xFF) {
        const int code = b->data[i + 1];
        out.push_back({code, i});
        // SOI has no length field, so only its two bytes are skipped.
        if (code == 0xD8) {
            i += 2;
            continue;
        }
        // The big-endian length counts its own two bytes but not the marker's: a frame header for
        // one component has length 11 and takes 13 bytes.
        const size_t len = static_cast<size_t>(b->data[i + 2]) << 8 | b->data[i + 3];
        i += 2 + len;
        // The test comes after the step forward, so i already stands on the first entropy-coded
        // byte behind the SOS header.
        if (code == 0xDA)
            break;
    }
    *scanBegin = i;
    *scanEnd = static_cast<size_t>(b->used) - 2;
    return out;
}

TEST(JPEGCTest, StreamStructure) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    JPEGCSetup s;
    // With 2x2 luminance an MCU covers 16 x 16 pixels, so 21 x 9 needs two MCUs in one row. The
    // planes are padded to match: 32 x 16 for luminance and 16 x 8 for each chrominance plane.
    s.width = 21; // not a multiple of the MCU width
    s.height = 9;
    s.components = 3;
    s.h[0] = s.v[0] = 2;
    s.comment = "YCbCr";
    JPEGCCoder* c = JPEGC_CreateEncoder(ctx, s);
    EXPECT_EQ(c->mcusPerRow, 2);
    EXPECT_EQ(c->mcuRows, 1);
    JPEGC_WriteHeader(c);
    const int padded = 32;
    std::vector<unsigned char> y(static_cast<size_t>(padded) * 16),
        cb(static_cast<size_t>(padded / 2) * 8, 128), cr(static_cast<size_t>(padded / 2) * 8, 128);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (i % 3) ? 255 : 0; // busy data, many 0xFF bytes
    unsigned char* bufs[3] = {y.data(), cb.data(), cr.data()};
    JPEGC_EncodeMCURow(c, padded, 0, bufs);
    ByteBuf* out = JPEGC_Finish(c);
    size_t scanBegin = 0, scanEnd = 0;
    const std::vector<Marker> m = Markers(out, &scanBegin, &scanEnd);
    std::vector<int> codes;
    for (const Marker& k : m)
        codes.push_back(k.code);
    // SOI, two quantisation tables, four Huffman tables in segments of their own, the comment set
    // above, the frame header and the scan header.
    const std::vector<int> expected = {0xD8, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xFE, 0xC0, 0xDA};
    EXPECT_EQ(codes, expected);
    for (const Marker& k : m) {
        if (k.code != 0xC0)
            continue;
        // Counted from the marker's 0xFF, the length is at 2, the precision at 4, the height at 5,
        // the width at 7 and the component count at 9. The first component starts at 10 with its
        // id, followed by its sampling factors at 11.
        const unsigned char* sof = out->data + k.at;
        EXPECT_EQ(sof[5] << 8 | sof[6], 9);  // height
        EXPECT_EQ(sof[7] << 8 | sof[8], 21); // true width, not the padded one
        EXPECT_EQ(sof[11], 0x22);            // component 1 sampled 2x2
    }
    EXPECT_EQ(out->data[out->used - 2], 0xFF);
    EXPECT_EQ(out->data[out->used - 1], 0xD9);
    int stuffed = 0;
    // An 0xFF in entropy data must be followed by a stuffed 0x00, or a decoder would read it as a
    // marker. No restart interval is set here, so restart markers are no exception.
    for (size_t i = scanBegin; i < scanEnd; ++i) {
        if (out->data[i] != 0xFF)
            continue;
        // Keeps the look at the next byte inside the scan; without it, a trailing 0xFF would be
        // compared with the EOI marker.
        ASSERT_LT(i + 1, scanEnd);
        EXPECT_EQ(out->data[i + 1], 0x00) << "at " << i;
        ++stuffed;
        // Steps over the stuffed byte, which belongs to the 0xFF just checked.
        ++i;
    }
    ByteBuf_Free(out);
    SState_Destroy(ctx);
    EXPECT_TRUE(errors.texts.empty());
    (void)stuffed;
}

// One grey 8 x 8 block gives the shortest possible scan, so the entropy data can be compared as a
// whole. The marker list is not needed here, only the bounds of the scan.
TEST(JPEGCTest, FlatBlockIsDcAndEob) {
    Messages errors, infos;
    SState* ctx = NewContext(errors, infos);
    JPEGCSetup s;
    s.width = 8;
    s.height = 8;
    s.components = 1;
    JPEGCCoder* c = JPEGC_CreateEncoder(ctx, s);
    JPEGC_WriteHeader(c);
    std::vector<unsigned char> y(64, 128); // level shift gives 0: DC difference 0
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
    // Each setup is valid except for the one setting under test, so the message can have no other
    // cause.
    JPEGCSetup both;
    both.width = both.height = 8;
    both.restartRows = 1;
    both.restartBlocks = 4;
    JPEGCSetup factors;
    factors.width = factors.height = 8;
    factors.components = 3;
    // JPEG allows sampling factors from 1 to 4.
    factors.h[0] = 5;
    JPEGCSetup blocks;
    blocks.width = blocks.height = 8;
    blocks.components = 3;
    // Component 0 alone brings 3 * 3 = 9 blocks, and an interleaved MCU may hold at most 10. The
    // doubled width of component 1 goes past that, although each factor is valid by itself.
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
    // The size limit is checked when the header is written and not at creation, so creating the
    // encoder stays outside the guard. JPEG stores width and height in 16 bits each, hence 65535.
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

} // namespace

namespace {

// A small stream of our encoder: 24 x 16 pixels, grey or 3 components with 2x2 luminance.
std::vector<unsigned char> SmallStream(SState* ctx, int components, int restartBlocks = 0) {
    // Draws a luminance ramp of x * 8 + y * 2 with flat chrominance of 90 and 170, which the
    // decoding test recomputes. With restartBlocks 0 the stream has no DRI segment; the case of a
    // stray restart marker depends on that.
    JPEGCSetup s;
    s.width = 24;
    s.height = 16;
    s.components = components;
    s.h[0] = s.v[0] = components == 3 ? 2 : 1;
    s.restartBlocks = restartBlocks;
    JPEGCCoder* c = JPEGC_CreateEncoder(ctx, s);
    JPEGC_WriteHeader(c);
    // Three components give 16 x 16 MCUs, so the row is padded to 32 and there is one MCU row.
    // Grey gives 8 x 8 MCUs, so the row stays at 24 and there are two MCU rows.
    const int padded = c->mcusPerRow * c->mcuWidth;
    const int rows = components == 3 ? 16 : 8;
    for (int mr = 0; mr < c->mcuRows; ++mr) {
        std::vector<unsigned char> y(static_cast<size_t>(padded) * rows),
            cb(static_cast<size_t>(padded) * 8, 90), cr(static_cast<size_t>(padded) * 8, 170);
        // The row within the image is mr * rows + r, so the ramp runs on across MCU rows. Visible
        // samples reach at most 23 * 8 + 15 * 2 = 214. Only padding columns can pass 255 and wrap,
        // and these lie in blocks of their own from column 24 on, so they don't disturb the
        // visible ones.
        for (int r = 0; r < rows; ++r)
            for (int x = 0; x < padded; ++x)
                y[static_cast<size_t>(r) * padded + x] =
                    static_cast<unsigned char>(x * 8 + (mr * rows + r) * 2);
        unsigned char* bufs[3] = {y.data(), cb.data(), cr.data()};
        JPEGC_EncodeMCURow(c, padded, mr, bufs);
    }
    ByteBuf* out = JPEGC_Finish(c);
    // The bytes are copied because the buffer is freed before returning; the result doesn't depend
    // on the context.
    std::vector<unsigned char> bytes(out->data, out->data + out->used);
    ByteBuf_Free(out);
    return bytes;
}

// Searches byte pairs without following segment lengths and answers the first match, or the size
// if there is none. With several tables in a stream, it finds the first one.
size_t FindMarker(const std::vector<unsigned char>& b, int code) {
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code)
            return i;
    return b.size();
}

TEST(JPEGCDecodeTest, DecodesOwnStreamsCloseToTheSource) {
    for (int components : {1, 3}) {
        for (int restart : {0, 1}) {
            SCOPED_TRACE(std::to_string(components) + " components, restart " + std::to_string(restart));
            Messages errors, infos;
            SState* ctx = NewContext(errors, infos);
            const std::vector<unsigned char> bytes = SmallStream(ctx, components, restart);
            JPEGCDecoder* d = JPEGC_CreateDecoder(ctx);
            // The header is parsed here, before any size or row can be asked for.
            ASSERT_TRUE(Guarded(ctx, [&] {
                JPEGC_DecompressSegInit(d, bytes.data(), static_cast<int>(bytes.size()));
            })) << errors.All();
            int w = 0, h = 0, n = 0;
            JPEGC_DecodedSize(d, &w, &h, &n);
            EXPECT_EQ(w, 24);
            EXPECT_EQ(h, 16);
            EXPECT_EQ(n, components);
            int worst = 0;
            ASSERT_TRUE(Guarded(ctx, [&] {
                for (int y = 0; y < h; ++y) {
                    const unsigned char* row = JPEGC_DecodeRow(d, y, 0);
                    // Recomputes the source ramp for each visible pixel and keeps the largest
                    // deviation, so one limit covers the whole image.
                    for (int x = 0; x < w; ++x)
                        worst = std::max(worst, std::abs(row[x] - (x * 8 + y * 2)));
                    if (components == 3) {
                        // Column 23 is the last of the image, so chrominance rows are expected at
                        // full width although they were stored at half of it.
                        EXPECT_NEAR(JPEGC_DecodeRow(d, y, 1)[23], 90, 3);
                        EXPECT_NEAR(JPEGC_DecodeRow(d, y, 2)[0], 170, 3);
                    }
                }
            })) << errors.All();
            EXPECT_LE(worst, 12); // quality 50 on a smooth ramp
            JPEGC_FreeDecoder(d);
            SState_Destroy(ctx);
            // Checked after both the decoder and the context are gone, so that messages from their
            // release are included.
            EXPECT_FALSE(errors.Contains("residue"));
        }
    }
}

TEST(JPEGCDecodeTest, MalformedStreamsEndWithTheSpecificError) {
    Messages errors0, infos0;
    SState* ctx0 = NewContext(errors0, infos0);
    const std::vector<unsigned char> good = SmallStream(ctx0, 1);
    const std::vector<unsigned char> colour = SmallStream(ctx0, 3);
    SState_Destroy(ctx0);
    // Offsets into the grey stream, on which the patches below are based. In the scan header, the
    // component id is at 5 and its table selectors at 6. In the table segments, the table number
    // is at 4, and the sixteen DHT code counts start at 5.
    const size_t sof = FindMarker(good, 0xC0), sos = FindMarker(good, 0xDA), dht = FindMarker(good, 0xC4),
                 dqt = FindMarker(good, 0xDB);
    // Takes the stream by value, so each row damages a copy of its own. Bytes are overwritten and
    // not inserted, which keeps all later offsets valid.
    auto patched = [](std::vector<unsigned char> b, size_t at, std::initializer_list<unsigned char> bytes) {
        for (unsigned char v : bytes)
            b[at++] = v;
        return b;
    };
    // The patches break one rule each. A frame length of 12 contradicts the 8 + 3 = 11 bytes of
    // one component, counts of 255 + 255 exceed 256, and one bit can't give three codes. The
    // header cut at sof + 6 ends in the middle of the height. With decodeRows false, the error
    // must already come from reading the headers.
    struct Row {
        const char* why;
        std::vector<unsigned char> bytes;
        bool decodeRows;
        const char* message;
    } rows[] = {
        {"not starting with SOI", patched(good, 0, {0x00}), false, "Not a JPEG file\n"},
        {"progressive frame", patched(good, sof + 1, {0xC2}), false, "Unsupported SOF marker type 0xc2"},
        {"12-bit precision", patched(good, sof + 4, {12}), false, "Unsupported JPEG data precision"},
        {"zero width", patched(good, sof + 7, {0, 0}), false, "Empty JPEG image (DNL not supported)"},
        {"frame length wrong", patched(good, sof + 3, {12}), false, "Bogus SOF length"},
        {"scan of an unknown component", patched(good, sos + 5, {9}), false,
         "Invalid component number in SOS"},
        {"scan using an undefined table", patched(good, sos + 6, {0x22}), false,
         "Error: Use of undefined Huffman table\n"},
        {"DHT counts above 256", patched(good, dht + 5, {0xFF, 0xFF}), false, "Bogus DHT counts"},
        {"DHT table number 5", patched(good, dht + 4, {0x05}), false, "Bogus DHT index 5"},
        {"three codes of length 1", patched(good, dht + 5, {3, 0, 3}), false, "Bogus DHT counts"},
        {"DQT table number 5", patched(good, dqt + 4, {0x05}), false, "Bogus table number 5"},
        {"truncated header",
         std::vector<unsigned char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sof) + 6), false,
         "JPIOC_GetOneByte() returns -1\n"},
        {"truncated scan without EOI",
         std::vector<unsigned char>(
             colour.begin(), colour.begin() + static_cast<std::ptrdiff_t>(FindMarker(colour, 0xDA)) + 16),
         true, "JPIOC_GetOneByte() returns -1\n"},
        {"restart marker without DRI",
         [&] {
             // The SOS segment for three components takes 14 bytes with its marker, so offset 16
             // puts the restart marker behind two bytes of entropy data. The headers stay intact,
             // and the error can only appear while rows are decoded.
             std::vector<unsigned char> b = colour;
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(FindMarker(b, 0xDA)) + 16, {0xFF, 0xD0});
             return b;
         }(),
         true, "Corrupt JPEG data: Found Restart Marker but no DRI in the header"},
    };
    // Every row gets its own messages and context, so a message left by one stream can't satisfy
    // the check for another.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Messages errors, infos;
        SState* ctx = NewContext(errors, infos);
        JPEGCDecoder* d = JPEGC_CreateDecoder(ctx);
        EXPECT_FALSE(Guarded(ctx, [&] {
            JPEGC_DecompressSegInit(d, r.bytes.data(), static_cast<int>(r.bytes.size()));
            if (r.decodeRows)
                for (int y = 0; y < 16; ++y)
                    JPEGC_DecodeRow(d, y, 0);
        }));
        EXPECT_TRUE(errors.Contains(r.message)) << errors.All();
        SState_Destroy(ctx);
    }
}

} // namespace
