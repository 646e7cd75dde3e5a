// The JPEG library's own behaviour: library state and errors, parameters and tables, the block
// arithmetic, the bit writer and reader, samplers, segments written and read, baseline and
// lossless coding, post-write editing, and a malformed-input table.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CStdFile.h"
#include "scandesk/Common/YccTables.h"
#include "tests/scandesk/codecs/jpeg/JpegLibTestSupport.h"
#include "tests/scandesk/codecs/jpeg/JpegTestSupport.h"

namespace {

using namespace jpeg_test;

// Builds JPEG byte streams segment by segment.
struct Builder {
    // A new Builder already holds the SOI marker, so its bytes are a stream from the start. Bytes
    // meant for insertion into another file must have these first two cut off.
    Bytes b{0xFF, 0xD8};
    // The length field counts its own two bytes but not the marker, so a payload of 8 bytes is
    // stored with length 10. It has 16 bits, which limits payloads to 65533 bytes.
    Builder& Segment(uint8_t code, const Bytes& payload) {
        b.push_back(0xFF);
        b.push_back(code);
        const size_t length = payload.size() + 2;
        b.push_back(static_cast<uint8_t>(length >> 8));
        b.push_back(static_cast<uint8_t>(length));
        b.insert(b.end(), payload.begin(), payload.end());
        return *this;
    }
    // Appends bytes without marker or length, for markers that stand alone such as EOI.
    Builder& Raw(const Bytes& bytes) {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The high four bits of the first byte name the precision and the low four the table number.
    // The body stays at 64 single bytes even for 0x10, which is enough because that precision is
    // refused.
    Builder& Dqt(uint8_t pqtq = 0, uint8_t value = 1) {
        Bytes p{pqtq};
        p.insert(p.end(), 64, value);
        return Segment(0xDB, p);
    }
    // In a definition, places 1 to 16 hold the number of codes of each length and the symbols
    // start at 17; place 0 is not used. The copy therefore starts at 1 and ends after as many
    // symbols as the counts add up to.
    Builder& Dht(uint8_t tcth, const uint8_t* definition) {
        Bytes p{tcth};
        int total = 0;
        for (int l = 1; l <= 16; ++l)
            total += definition[l];
        p.insert(p.end(), definition + 1, definition + 17 + total);
        return Segment(0xC4, p);
    }
    Builder& Tables() { return Dqt().Dht(0x00, kJpegDcLuminance).Dht(0x10, kJpegAcLuminance); }
    // Each component takes three bytes: its id, the sampling factors and the quantisation table.
    // The count is derived from the list's length, so a list of 4 bytes declares one component and
    // yields a segment whose length disagrees with it. Height is stored ahead of width.
    Builder& Sof(uint8_t code, uint16_t width, uint16_t height, const Bytes& components) {
        Bytes p{8,
                static_cast<uint8_t>(height >> 8),
                static_cast<uint8_t>(height),
                static_cast<uint8_t>(width >> 8),
                static_cast<uint8_t>(width),
                static_cast<uint8_t>(components.size() / 3)};
        p.insert(p.end(), components.begin(), components.end());
        return Segment(code, p);
    }
    Builder& GreySof(uint16_t width = 8, uint16_t height = 8) {
        return Sof(0xC0, width, height, {1, 0x11, 0});
    }
    // Entries come in pairs of component id and table numbers, DC in the high four bits and AC in
    // the low. For a lossless scan ss carries the predictor and se is 0.
    Builder& Sos(const Bytes& entries, uint8_t ss = 0, uint8_t se = 63) {
        Bytes p{static_cast<uint8_t>(entries.size() / 2)};
        p.insert(p.end(), entries.begin(), entries.end());
        p.insert(p.end(), {ss, se, 0});
        return Segment(0xDA, p);
    }
    Builder& GreySos() { return Sos({1, 0x00}); }
    Builder& Eoi() { return Raw({0xFF, 0xD9}); }
};

struct HeaderRead {
    int ok;
    int32_t error;
};

// Reads a stream's headers with a fresh JFIF codec and runs `inspect` on the codec.
template <typename Inspect> HeaderRead ReadHeadersOf(const Bytes& data, Inspect inspect) {
    // The memory stream takes a writable pointer, while the data is const. The copy also has to
    // outlive the stream, which reads straight from it until it is destroyed below.
    Bytes copy = data;
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    JpegStream* stream = JpegLib_CreateMemoryStream(copy.data(), static_cast<int32_t>(copy.size()));
    JpegLib_SetStream(codec, stream);
    // Cleared after the codec is set up, so that the code read below can only come from
    // ReadHeaders.
    JpegLib_ResetError();
    const int ok = codec->cls->ReadHeaders(codec);
    // Saved before inspect runs, because the library keeps one last error and the calls made by
    // inspect may replace it.
    const int32_t error = JpegLib_GetLastError();
    inspect(codec);
    JpegLib_DestroyCodec(codec);
    JpegLib_DestroyStream(stream);
    return {ok, error};
}

// ---- library, errors, parameters -----------------------------------------------------------

TEST(JpegLibTest, StartCountGuardsCodecsAndTables) {
    // This test needs a library that has not been started, so it does without the Started helper
    // and opens and closes the starts itself.
    JpegLib_ResetError();
    EXPECT_EQ(JpegLib_CreateCodec(kJpegFormatJfif), nullptr);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrNotStarted);
    EXPECT_EQ(JpegLib_CreateBand(kJpegBandPixel), nullptr);

    // Starts are counted. Two calls of Init need two of Term: after the first the colour tables
    // are still there, after the second YccTables_Get answers null.
    ASSERT_EQ(JpegLib_Init(1), 1);
    ASSERT_EQ(JpegLib_Init(0), 1);
    EXPECT_EQ(JpegLib_CreateCodec(4), nullptr);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrImageFormat);
    JpegLib_Term();
    EXPECT_NE(YccTables_Get(), nullptr) << "one start is still open";
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatDozud);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->fileFormat, kJpegFormatDozud);
    EXPECT_EQ(codec->interleaved, 1);
    EXPECT_EQ(codec->predictor, 1);
    EXPECT_EQ(codec->components[3].id, 4);
    // A new codec has no Huffman table chosen: 0xFFFF is none of the ids, such as 0x02 or 0x10,
    // that SetHuffmanTable hands out.
    EXPECT_EQ(codec->components[0].dcTableId, 0xFFFF);
    JpegLib_DestroyCodec(codec);
    JpegLib_Term();
    EXPECT_EQ(YccTables_Get(), nullptr);
}

TEST(JpegLibTest, ErrorMessagesAndHook) {
    EXPECT_STREQ(JpegLib_GetErrorMessage(10058), "out of range APP Maker");
    EXPECT_STREQ(JpegLib_GetErrorMessage(10031), "unsupported number of componets");
    EXPECT_STREQ(JpegLib_GetErrorMessage(10059), "undefined error");
    EXPECT_STREQ(JpegLib_GetErrorMessage(9999), "undefined error");
    // Static, because the hook is a lambda converted to a plain function pointer. Such a lambda
    // cannot capture, but it can use a static local.
    static int32_t hooked = 0;
    JpegLib_SetErrorHook([](int32_t code) { hooked = code; });
    JpegLib_SetError(kJpegErrCorrupt);
    EXPECT_EQ(hooked, kJpegErrCorrupt);
    // The quiet form records the code but does not call the hook, so hooked keeps the earlier
    // value.
    JpegLib_SetErrorQuiet(kJpegErrOpen);
    EXPECT_EQ(hooked, kJpegErrCorrupt);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrOpen);
    // The hook belongs to the library and not to a codec; left in place it would also be called
    // for errors in later tests.
    JpegLib_SetErrorHook(nullptr);
}

TEST(JpegLibTest, ParameterChecksAndSegmentLimits) {
    Started started;
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    // A known error is planted first. If it is still there after the refused colour type, the
    // refusal did not touch the last error.
    JpegLib_SetError(kJpegErrCorrupt);
    EXPECT_EQ(JpegLib_SetColorType(codec, 6), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrCorrupt) << "a refused colour type sets no error";
    EXPECT_EQ(JpegLib_SetColorType(codec, kJpegYcck), 1);
    EXPECT_EQ(JpegLib_GetComponentCount(codec), 4);
    EXPECT_EQ(JpegLib_SetQuantTableIndex(codec, 0, 4), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrQuantTableId);
    // The low byte is the horizontal factor and the high byte the vertical one: 0x0102 is 2 across
    // and 1 down. The sampling codes in the tests below are read the same way.
    const uint16_t code = 0x0102;
    JpegLib_SetSampling(codec, 1, &code);
    EXPECT_EQ(JpegLib_GetSampling(codec, 1)[0], 2);
    EXPECT_EQ(JpegLib_GetSampling(codec, 1)[1], 1);

    // A segment length counts its own two bytes: payloads above 65533 bytes would wrap.
    const Bytes big(65534, 'x');
    struct Case {
        const char* reason;
        std::function<int()> call;
        int32_t error; // 0: accepted
    };
    // The limit is on the whole payload. 65534 bytes plus the two of the length make 65536, which
    // a 16-bit field would store as 0. A thumbnail shares its payload with other data: 14 bytes
    // ahead of it in the JFIF APP0 and 776 in the palette segment, so 65520 + 14 and 64758 + 776
    // both reach 65534, one too many. The 0xFFFF case is longer than the buffer, so it has to be
    // refused before the data is read.
    const Case cases[] = {
        {"comment of 65533 bytes fits", [&] { return JpegLib_SetComment(codec, big.data(), 65533); }, 0},
        {"comment of 65534 bytes", [&] { return JpegLib_SetComment(codec, big.data(), 65534); },
         kJpegErrTooLong},
        {"comment of 0xFFFF bytes", [&] { return JpegLib_SetComment(codec, big.data(), 0xFFFF); },
         kJpegErrTooLong},
        {"APP segment of 65534 bytes", [&] { return JpegLib_AddAppSegment(codec, big.data(), 65534, 0xE2); },
         kJpegErrTooLong},
        {"APP0 is not an added segment", [&] { return JpegLib_AddAppSegment(codec, "a", 1, 0xE0); },
         kJpegErrAppMarker},
        {"RGB thumbnail too large for the JFIF APP0",
         [&] { return JpegLib_SetThumbnail(codec, big.data(), 65520, 18, 255, 85, nullptr); },
         kJpegErrTooLong},
        {"palette thumbnail too large for its JFXX segment",
         [&] { return JpegLib_SetThumbnail(codec, big.data(), 65534 - 776, 17, 255, 255, nullptr); },
         kJpegErrTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Without the reset an accepted call after a refused one would still show the older code,
        // since success is expected to leave kJpegErrNone.
        JpegLib_ResetError();
        EXPECT_EQ(c.call(), c.error == 0 ? 1 : 0);
        EXPECT_EQ(JpegLib_GetLastError(), c.error == 0 ? kJpegErrNone : c.error);
    }
    const uint8_t* comment;
    uint16_t length;
    JpegLib_GetComment(codec, &comment, &length);
    EXPECT_EQ(length, 65533) << "a refused comment leaves the last one";

    // The list is still empty here, because the segments tried above were refused. The codes run
    // from 0xE1 to 0xEF and skip 0xE0, which AddAppSegment does not take.
    for (int i = 0; i < kJpegMaxAppSegments; ++i) {
        const uint8_t byte = static_cast<uint8_t>(i);
        ASSERT_EQ(JpegLib_AddAppSegment(codec, &byte, 1, static_cast<uint8_t>(0xE1 + i % 15)), 1);
    }
    EXPECT_EQ(JpegLib_AddAppSegment(codec, "z", 1, 0xE5), 0) << "the list holds 15 segments";
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrAppMarker);
    JpegLib_DestroyCodec(codec);
}

TEST(JpegLibTest, QualityScalingOfQuantTables) {
    struct Case {
        const char* reason;
        int16_t quality;
        uint16_t in, out;
    };
    // From 50 upwards the factor is 200 - 2 * quality percent, below that 5000 / quality. Quality
    // 75 is 50 percent, so 17 becomes 8.5 and rounds to 9. Quality 1 is 5000 percent: 3 becomes
    // 150, and 99 would be 4950 but stops at 255. Quality 100 is 0 percent, and the result is
    // lifted to 1, because a divisor of 0 is not a usable table value.
    const Case cases[] = {
        {"quality 50 keeps values", 50, 16, 16},   {"quality 75 halves with rounding", 75, 17, 9},
        {"quality 75 of 1 stays 1", 75, 1, 1},     {"quality 1 multiplies by 50", 1, 3, 150},
        {"quality 0 counts as 1", 0, 3, 150},      {"clamped at 255", 1, 99, 255},
        {"quality 101 counts as 100", 101, 99, 1}, {"quality -1 leaves the table", -1, 99, 99},
        {"quality 10: factor 500 %", 10, 16, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        uint16_t table[64];
        std::fill(std::begin(table), std::end(table), c.in);
        JpegLib_ScaleQuantTable(table, c.quality);
        EXPECT_EQ(table[0], c.out);
        EXPECT_EQ(table[63], c.out);
    }
}

TEST(JpegLibTest, QuantAndHuffmanTableStorage) {
    Started started;
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    uint16_t values[64];
    std::fill(std::begin(values), std::end(values), 7);
    ASSERT_EQ(JpegLib_SetQuantTable(codec, values, 2), 1);
    // One zero among the 64 values is enough to refuse the whole table. The check has to come
    // before the copy, since the old value 7 must still be found at this place afterwards.
    values[10] = 0;
    EXPECT_EQ(JpegLib_SetQuantTable(codec, values, 2), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrQuantValue);
    EXPECT_EQ(JpegLib_GetQuantTable(codec, 2)[10], 7) << "a refused table leaves the old one";
    EXPECT_EQ(JpegLib_GetQuantTable(codec, 1), nullptr);
    int32_t numbers[4];
    EXPECT_EQ(JpegLib_ListQuantTables(codec, numbers), 1);
    EXPECT_EQ(numbers[0], 2);

    // The returned id has the class in its high four bits and the number in its low four: DC 2 is
    // 0x02, AC 0 is 0x10, and -1 means refused.
    EXPECT_EQ(JpegLib_SetHuffmanTable(codec, kJpegDcChrominance, 0, 2), 0x02);
    EXPECT_EQ(JpegLib_SetHuffmanTable(codec, kJpegAcLuminance, 1, 0), 0x10) << "AC 0 shares DC 2's slot";
    // Asking for DC 2 now finds a table of class 1, because AC 0 was stored later in the same
    // slot. Code that looks up a table has to check its class, as BindHuffmanTable does below.
    EXPECT_EQ(JpegLib_GetHuffmanTable(codec, 0x02)->tableClass, 1);
    EXPECT_EQ(JpegLib_SetHuffmanTable(codec, kJpegAcLuminance, 1, 2), -1) << "AC tables are numbered 0 and 1";
    EXPECT_EQ(JpegLib_SetHuffmanTable(codec, kJpegAcLuminance, 2, 0), -1);
    // Both ids lead to the same slot. Binding as DC fails, since the slot's class is AC, while
    // binding the AC side succeeds.
    JpegLib_SetHuffmanTableIndex(codec, 0, 0x02, 0x10);
    EXPECT_EQ(JpegLib_BindHuffmanTable(codec, &codec->components[0], 0), 0) << "slot now holds AC 0";
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrHuffmanTableId);
    EXPECT_EQ(JpegLib_BindHuffmanTable(codec, &codec->components[0], 1), 1);

    // The typical tables derive complete prefix codes (T.81 Annex C): the AC luminance table has
    // 162 distinct symbols and its longest codes are 16 bits.
    const JpegHuffmanTable* ac = JpegLib_GetHuffmanTable(codec, 0x10);
    EXPECT_EQ(ac->symbolCount, 162);
    EXPECT_EQ(ac->codeLength[0x00], 4); // EOB 1010
    EXPECT_EQ(ac->code[0x00], 0b1010);
    EXPECT_EQ(ac->codeLength[0xF0], 11); // ZRL 11111111001
    EXPECT_EQ(ac->code[0xF0], 0b11111111001);
    EXPECT_EQ(ac->codeLength[0xFA], 16);
    JpegLib_DestroyCodec(codec);
}

// ---- block arithmetic ----------------------------------------------------------------------

TEST(JpegLibTest, TransformsAndQuantisation) {
    Started started;
    int16_t block[64];
    // 128 is the middle of the sample range and is subtracted before the transform, so a flat
    // block of 128 gives zeros throughout.
    std::fill(std::begin(block), std::end(block), int16_t{128});
    JpegLib_ForwardDct(block);
    EXPECT_TRUE(std::all_of(std::begin(block), std::end(block), [](int16_t v) { return v == 0; }));
    std::fill(std::begin(block), std::end(block), int16_t{255});
    JpegLib_ForwardDct(block);
    EXPECT_EQ(block[0], 8 * 1016) << "(255 - 128) x 8, with three fraction bits";
    EXPECT_TRUE(std::all_of(block + 1, block + 64, [](int16_t v) { return v == 0; }));

    // A horizontal cosine of frequency 1 lands in coefficient 1 only.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            block[8 * y + x] =
                static_cast<int16_t>(128 + std::lround(100 * std::cos((2 * x + 1) * M_PI / 16)));
    }
    JpegLib_ForwardDct(block);
    // F(1, 0) = 1/4 C(1) C(0) x 8 rows x 100 x sum of cos^2 (= 4), times 8 for the fraction bits.
    EXPECT_NEAR(block[1], 8 * 0.25 / std::sqrt(2.0) * 8 * 100 * 4, 16);
    // The result is rounded integer arithmetic on rounded samples, so a small rest may appear in
    // the other coefficients. 8 is one whole unit with three fraction bits.
    EXPECT_NEAR(block[0], 0, 8);
    EXPECT_NEAR(block[2], 0, 8);

    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    uint16_t q[64];
    std::fill(std::begin(q), std::end(q), 16);
    JpegLib_SetQuantTable(codec, q, 0);
    struct Case {
        int16_t in, out;
    };
    // The divisor is 16 * 8 = 128, as the input has three fraction bits. Halves round away from
    // zero: 64 is 0.5 and gives 1, -192 is -1.5 and gives -2. 56 is 0.4375 and gives 0; 8 * 23 =
    // 184 is 1.4375 and gives 1.
    const Case cases[] = {{64, 1}, {-64, -1}, {56, 0}, {-56, 0}, {-192, -2}, {8 * 24, 2}, {8 * 23, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        int16_t b[64] = {};
        b[5] = c.in;
        JpegLib_Quantize(codec, b, 0);
        EXPECT_EQ(b[5], c.out);
    }
    JpegLib_DestroyCodec(codec);

    // The inverse transform takes plain coefficients without fraction bits: a DC of 64 spreads as
    // 64 / 8 = 8 over the block.
    int16_t dc[64] = {64};
    JpegLib_InverseDct(dc);
    EXPECT_TRUE(std::all_of(std::begin(dc), std::end(dc), [](int16_t v) { return v == 8; }));
    // Coefficients of a damaged stream must not overflow the transform.
    int16_t extreme[64];
    std::fill(std::begin(extreme), std::end(extreme), int16_t{32767});
    JpegLib_InverseDct(extreme);
    // RangeLimit puts back the 128 taken off before the forward transform and then clamps to 0 to
    // 255: -20 gives 108, while 140 would give 268 and stops at 255.
    EXPECT_EQ(JpegLib_RangeLimit(-20), 108);
    EXPECT_EQ(JpegLib_RangeLimit(140), 255);
    EXPECT_EQ(JpegLib_RangeLimit(-32768), 0);
    EXPECT_EQ(JpegLib_RangeLimit(32767), 255);
}

TEST(JpegLibTest, BitWriterStuffsAndBitReaderStopsAtMarkers) {
    Started started;
    JpegStream* out = JpegLib_CreateGrowableStream(16, 16);
    // A 0xFF inside coded data is followed by 0x00, so that it cannot be taken for a marker. That
    // holds for the byte completed by padding as well, which is why two written values end up as
    // four bytes.
    JpegLib_PutBits(out, 0xFF, 8); // 11111111: stuffed
    JpegLib_PutBits(out, 0x7, 3);  // 111, then the flush pads with 1-bits: 11111111 again
    JpegLib_FlushBits(out);
    EXPECT_EQ(Bytes(out->begin, out->begin + JpegLib_WrittenCount(out)), (Bytes{0xFF, 0x00, 0xFF, 0x00}));
    JpegLib_DestroyStream(out);

    Bytes data{0xAB, 0xFF, 0x00, 0xFF, 0xD3, 0x12};
    JpegStream* in = JpegLib_CreateMemoryStream(data.data(), static_cast<int32_t>(data.size()));
    EXPECT_EQ(JpegLib_GetBits(in, 8), 0xABu);
    EXPECT_EQ(JpegLib_GetBits(in, 8), 0xFFu) << "0xFF 0x00 is a stuffed 0xFF";
    EXPECT_EQ(JpegLib_GetBits(in, 5), 0u) << "past the marker the reader supplies zero bits";
    // AB and the pair FF 00 are three bytes read. The reader meets FF D3 and stays in front of it,
    // however many zero bits it hands out.
    EXPECT_EQ(JpegLib_StreamTell(in), 3) << "the marker stays unread";
    // The bits supplied past the marker are dropped, so that decoding after the restart begins at
    // a byte boundary.
    JpegLib_ClearBits(in);
    JpegComponent component{};
    component.stream = in;
    // The marker's low three bits must match the number expected next: D3 is 3. After a match the
    // number moves on to 4.
    component.restartNumber = 3;
    EXPECT_EQ(JpegLib_ReadRestart(nullptr, &component), 1);
    EXPECT_EQ(component.restartNumber, 4);
    JpegLib_DestroyStream(in);
}

TEST(JpegLibTest, AcRunPastCoefficient63Fails) {
    Started started;
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    // DC table: symbol 0 as "0". AC table: 0xF0 (ZRL) "00", 0x01 "01", 0xF1 "10".
    uint8_t dc[273] = {0, 1};
    uint8_t ac[273] = {0, 0, 3};
    ac[17] = 0xF0;
    ac[18] = 0x01;
    ac[19] = 0xF1;
    JpegLib_SetHuffmanTable(codec, dc, 0, 0);
    JpegLib_SetHuffmanTable(codec, ac, 1, 0);
    uint16_t q[64];
    std::fill(std::begin(q), std::end(q), 1);
    JpegLib_SetQuantTable(codec, q, 0);
    JpegLib_SetColorType(codec, kJpegGrey);
    JpegComponent& k = codec->components[0];
    k.dcTableId = 0x00;
    k.acTableId = 0x10;
    ASSERT_TRUE(JpegLib_BindHuffmanTable(codec, &k, 0) && JpegLib_BindHuffmanTable(codec, &k, 1));
    // Validate is not run here, so the test sets the quantisation pointer and binds both Huffman
    // tables itself; DecodeBlocks reads them from the component.
    k.quant = &codec->quant[0];

    // DC 0; three ZRL (k = 1 + 48); 0x01 with bit 1 at k = 49; 0xF1 at k = 50 runs to 65.
    JpegStream* s = JpegLib_CreateGrowableStream(16, 16);
    JpegLib_PutBits(s, 0b0, 1);
    // Three times the code 00. Each ZRL skips 16 coefficients, so the position moves from 1 to 49.
    JpegLib_PutBits(s, 0b000000, 6);
    JpegLib_PutBits(s, 0b011, 3);
    // Code 10 is 0xF1, a run of 15 and one value bit. From 50 the run leads to 65, outside the
    // block of 64, so decoding has to stop before it stores the value.
    JpegLib_PutBits(s, 0b101, 3);
    JpegLib_FlushBits(s);
    // Writing left the position at the end; the same stream is read from its beginning.
    JpegLib_StreamSeek(s, 0, 0);
    k.stream = s;
    int16_t blocks[64];
    const uint8_t flags[1] = {1}, map[1] = {0};
    EXPECT_EQ(JpegLib_DecodeBlocks(codec, blocks, 1, flags, map), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrHuffmanCode);
    // Coefficients arrive in zigzag order and are stored in natural order, so position 49 is
    // looked up through kJpegZigZag. The quantiser is 1, which leaves the value as coded.
    EXPECT_EQ(blocks[kJpegZigZag[49]], 1) << "the coefficient before the bad run was placed";
    JpegLib_DestroyStream(s);
    JpegLib_DestroyCodec(codec);
}

TEST(JpegLibTest, SamplersOfWorkedValues) {
    Started started;
    JpegBlockBuffer* b = JpegLib_CreateBlockBuffer(1, {16, 16});
    b->planes[0][0] = 10;
    b->planes[0][1] = 13;
    // Pairs are averaged and halves round up: (10 + 13 + 1) >> 1 is 12.
    JpegLib_DownsampleH2V1(b, 0);
    EXPECT_EQ(b->planes[0][0], 12);
    // Cleared because the first call overwrote the plane with its averages.
    std::fill(b->planes[0], b->planes[0] + 256, 0);
    b->planes[0][0] = 10;
    b->planes[0][1] = 11;
    // Index 16 is the start of the second row, the plane being 16 wide. The four samples add up to
    // 47, and 11.75 rounds to 12.
    b->planes[0][16] = 12;
    b->planes[0][17] = 14;
    JpegLib_DownsampleH2V2(b, 0);
    EXPECT_EQ(b->planes[0][0], 12);
    JpegLib_DestroyBlockBuffer(b);

    // The triangle filter weighs the nearer sample 3/4 at every position, also the second one
    // (10, 20 -> 13, not 18).
    const uint8_t row[4] = {10, 20, 30, 40};
    JpegComponentRows in{};
    in.count = 1;
    in.width = 4;
    // The input is three row pointers, the row above, the row itself and the row below. The
    // horizontal filter is given the same row in all three places.
    in.rows[0] = in.rows[1] = in.rows[2] = row;
    uint8_t out[2][8] = {};
    // The end samples are copied as they are. In between the rounding term alternates between 2
    // and 1: (3 * 10 + 20 + 2) >> 2 is 13 and (3 * 20 + 10 + 1) >> 2 is 17, which keeps the
    // rounding from leaning one way.
    JpegLib_UpsampleH2V1(&in, out[0], 8);
    EXPECT_EQ(Bytes(out[0], out[0] + 8), (Bytes{10, 13, 17, 23, 27, 33, 37, 40}));

    // Vertically the rows above and below come from the neighbouring MCU rows.
    const uint8_t above[4] = {0, 0, 0, 0}, here[4] = {100, 100, 100, 100}, below[4] = {200, 200, 200, 200};
    in.rows[0] = above;
    in.rows[1] = here;
    in.rows[2] = below;
    // One input row gives two output rows, 8 bytes apart: the upper leans on the row above and the
    // lower on the row below.
    JpegLib_UpsampleH1V2(&in, out[0], 8);
    EXPECT_EQ(out[0][0], 75);  // (300 + 0 + 1) >> 2
    EXPECT_EQ(out[1][0], 125); // (300 + 200 + 2) >> 2
}

// ---- segments ------------------------------------------------------------------------------

TEST(JpegLibTest, DozudFileCarriesTheRudoSegmentItsReaderExpects) {
    Started started;
    const Image img = MakePicture(24, 16, 3);
    EncodeOptions opt;
    opt.fileFormat = kJpegFormatDozud;
    opt.comment = "scan";
    const Bytes file = Encode(img, opt);
    ASSERT_GT(file.size(), 14u);
    // SOI, then an APP1 of length 10 with the identifier, two version bytes and the colour type in
    // byte 13. The lossless test below reads the colour type from that same byte.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14),
              (Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x0A, 'R', 'U', 'D', 'O', 0x00, 0x01, 0x00, 0x03}));
    // The reading codec is created as JFIF, so a DOZUD format afterwards can only come from the
    // segment in the file.
    const HeaderRead read = ReadHeadersOf(file, [](JpegCodec* c) {
        EXPECT_EQ(c->fileFormat, kJpegFormatDozud);
        EXPECT_EQ(c->colorType, kJpegYcc);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->comment), c->commentLength), "scan");
    });
    EXPECT_EQ(read.ok, 1);
}

TEST(JpegLibTest, ApplicationSegmentsReadAsTheirKinds) {
    Started started;
    const Bytes rudo101{'R', 'U', 'D', 'O', 0, 0x01, 0x01, 3};
    const Bytes rudoLong{'R', 'U', 'D', 'O', 0, 0x01, 0x00, 3, 9};
    const Bytes legacy{'I', 'P', 'U', 'X', 0, 0x01, 0x00, 1};
    // Units 2 with 118 dots per cm: 118 * 2.54 is 299.72, and the codec keeps 299 with unit 1.
    const Bytes jfifCm{'J', 'F', 'I', 'F', 0, 1, 2, 2, 0, 118, 0, 40, 0, 0};
    const Bytes jfifBadThumb = [] {
        // A 2 x 2 thumbnail at three bytes a pixel needs 12 bytes, and the payload has 11.
        Bytes p{'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 72, 0, 72, 2, 2};
        p.insert(p.end(), 11, 0x55);
        return p;
    }();
    const Bytes jfxxRgb = [] {
        Bytes p{'J', 'F', 'X', 'X', 0, 0x13, 1, 2};
        p.insert(p.end(), 6, 0x44);
        return p;
    }();
    const Bytes jfif{'J', 'F', 'I', 'F', 0, 1, 2, 1, 0, 200, 0, 200, 0, 0};

    struct Case {
        const char* reason;
        Bytes file;
        int32_t error; // 0: reads
        // A 0 in colorType or densityX means that the case does not check it; fileFormat is
        // compared in each case that reads.
        int32_t fileFormat, colorType, densityX;
    };
    const Case cases[] = {
        {"RUDO 1.01 keeps the JFIF class",
         Builder().Segment(0xE1, rudo101).Tables().GreySof().GreySos().Eoi().b, 0, 2, 0, 0},
        {"RUDO with a byte after the type is skipped",
         Builder().Segment(0xE1, rudoLong).Tables().GreySof().GreySos().Eoi().b, 0, 2, 0, 0},
        {"earlier writers' identifier reads as DOZUD",
         Builder().Segment(0xE1, legacy).Tables().GreySof().GreySos().Eoi().b, 0, 3, 1, 0},
        {"JFIF units 2: dots per cm become dots per inch",
         Builder().Segment(0xE0, jfifCm).Tables().GreySof().GreySos().Eoi().b, 0, 2, 0, 299},
        {"JFIF thumbnail 2 x 2 with 11 bytes", Builder().Segment(0xE0, jfifBadThumb).b, kJpegErrCorrupt, 0, 0,
         0},
        {"tables only", Builder().Tables().Eoi().b, 0, 3, 0, 0},
        {"progressive frame", Builder().Tables().Sof(0xC2, 8, 8, {1, 0x11, 0}).b, kJpegErrFrame, 0, 0, 0},
        {"arithmetic conditioning", Builder().Segment(0xCC, {0, 0}).b, kJpegErrArithmetic, 0, 0, 0},
        {"JFXX three bytes a pixel (0x13)",
         Builder().Segment(0xE0, jfif).Segment(0xE0, jfxxRgb).Tables().GreySof().GreySos().Eoi().b, 0, 2, 0,
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const HeaderRead read = ReadHeadersOf(c.file, [&](JpegCodec* codec) {
            // After a refused header the codec's fields are not looked at; the error code is
            // compared further down.
            if (c.error != 0)
                return;
            EXPECT_EQ(codec->fileFormat, c.fileFormat);
            if (c.colorType != 0) {
                EXPECT_EQ(codec->colorType, c.colorType);
            }
            if (c.densityX != 0) {
                EXPECT_EQ(codec->density.unit, 1);
                EXPECT_EQ(codec->density.x, c.densityX);
            }
            // This check and the one for "tables only" are picked by the text of the case.
            // Rewording a reason without changing the text here would silently switch its checks
            // off.
            if (std::string(c.reason).find("0x13") != std::string::npos) {
                EXPECT_EQ(codec->thumbKind, kJpegThumbRgb);
                EXPECT_EQ(codec->thumbWidth, 1);
                EXPECT_EQ(codec->thumbHeight, 2);
                EXPECT_EQ(codec->thumbSize, 6u);
            }
            if (std::string(c.reason) == "tables only") {
                EXPECT_EQ(codec->dataFormat, kJpegAbbreviatedTables);
            }
        });
        EXPECT_EQ(read.ok, c.error == 0 ? 1 : 0);
        if (c.error != 0) {
            EXPECT_EQ(read.error, c.error);
        }
    }
}

TEST(JpegLibTest, SixteenthApplicationSegmentIsSkipped) {
    Started started;
    Builder b;
    // The codes stay within 0xE2 to 0xEF, away from 0xE0 and 0xE1, whose segments are read for
    // their identifiers. Each payload is its own index, so 14 in the last place shows that the
    // first 15 were kept in order and the sixteenth dropped.
    for (int i = 0; i < 16; ++i)
        b.Segment(static_cast<uint8_t>(0xE2 + i % 14), {static_cast<uint8_t>(i)});
    b.Tables().GreySof().GreySos().Eoi();
    const HeaderRead read = ReadHeadersOf(b.b, [](JpegCodec* c) {
        EXPECT_EQ(c->appCount, 15);
        EXPECT_EQ(c->apps[14].data[0], 14);
    });
    EXPECT_EQ(read.ok, 1);
}

TEST(JpegLibTest, UnusableAcTableFailsWhenTheScanUsesIt) {
    Started started;
    const Bytes file = Builder()
                           .Dqt()
                           .Dht(0x00, kJpegDcLuminance)
                           .Dht(0x12, kJpegAcLuminance)
                           .GreySof()
                           .Sos({1, 0x02})
                           .Eoi()
                           .b;
    Bytes copy = file;
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    JpegStream* stream = JpegLib_CreateMemoryStream(copy.data(), static_cast<int32_t>(copy.size()));
    JpegLib_SetStream(codec, stream);
    EXPECT_EQ(codec->cls->ReadHeaders(codec), 1) << "AC 2 is dropped without an error";
    // The table is first needed when the scan's choice is checked. Reading the headers must
    // succeed, because a file may carry tables that no scan uses.
    EXPECT_EQ(codec->cls->Validate(codec, 0), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrHuffmanTableId);
    JpegLib_DestroyCodec(codec);
    JpegLib_DestroyStream(stream);
}

TEST(JpegLibTest, FrameGeometryOfAColourFrame) {
    Started started;
    JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
    JpegStream* stream = JpegLib_CreateGrowableStream(1024, 1024);
    JpegLib_SetStream(codec, stream);
    JpegLib_SetProcess(codec, kJpegBaseline);
    JpegLib_SetColorType(codec, kJpegYcc);
    const uint16_t luma = 0x0102, chroma = 0x0101;
    // Only the first component gets 2 x 1 sampling; the fourth is set too, although a YCC frame
    // uses three.
    for (int i = 0; i < 4; ++i)
        JpegLib_SetSampling(codec, i, i == 0 ? &luma : &chroma);
    InstallTables(codec, 75);
    JpegLib_SetImageSize(codec, {100, 50});
    JpegLib_SetRestartRows(codec, 8);
    ASSERT_EQ(codec->cls->Validate(codec, 1), 1);
    EXPECT_EQ(codec->hMax, 2);
    EXPECT_EQ(codec->vMax, 1);
    // An MCU covers 16 x 8 pixels, so 100 x 50 needs 7 across and 7 down. It holds 2 + 1 + 1 = 4
    // blocks. Luminance is padded to 7 * 16 = 112 samples and chrominance, 50 wide, to 7 * 8 = 56.
    // Eight restart rows of 7 MCUs make an interval of 56.
    EXPECT_EQ(codec->mcusPerRow, 7);
    EXPECT_EQ(codec->mcuRows, 7);
    EXPECT_EQ(codec->blocksPerMcu, 4);
    EXPECT_EQ(codec->components[0].paddedWidth, 112u);
    EXPECT_EQ(codec->components[1].width, 50u);
    EXPECT_EQ(codec->components[1].paddedWidth, 56u);
    EXPECT_EQ(codec->components[1].downsampler, &JpegLib_DownsampleH2V1);
    EXPECT_EQ(codec->restartInterval, 56);

    struct Case {
        const char* reason;
        uint16_t luma;
        uint32_t width;
        int32_t error;
    };
    const Case cases[] = {
        {"width above 65535", 0x0101, 70000, kJpegErrTooBig},
        {"H of 4", 0x0104, 100, kJpegErrSampling},
        {"luminance 2 x 2 and chrominance 2 x 2: 12 blocks", 0x0202, 100, kJpegErrSampling},
    };
    // The cases share one codec and run in order: what one sets is still there in the next. The
    // last adds 4 blocks for each of three components, 12 in all, where baseline JPEG allows 10 in
    // an MCU.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        JpegLib_SetSampling(codec, 0, &c.luma);
        if (std::string(c.reason).find("12 blocks") != std::string::npos) {
            JpegLib_SetSampling(codec, 1, &c.luma);
            JpegLib_SetSampling(codec, 2, &c.luma);
        }
        JpegLib_SetImageSize(codec, {c.width, 50});
        EXPECT_EQ(codec->cls->Validate(codec, 1), 0);
        EXPECT_EQ(JpegLib_GetLastError(), c.error);
    }
    // Sampling and size go back to acceptable values, so that the colour type is the only thing
    // left to refuse. The same settings pass once the format is DOZUD.
    JpegLib_SetColorType(codec, kJpegRgb);
    JpegLib_SetSampling(codec, 0, &chroma);
    JpegLib_SetSampling(codec, 1, &chroma);
    JpegLib_SetSampling(codec, 2, &chroma);
    JpegLib_SetImageSize(codec, {100, 50});
    EXPECT_EQ(codec->cls->Validate(codec, 1), 0) << "RGB coding is not JFIF";
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrColorSpace);
    JpegLib_SetFileFormat(codec, kJpegFormatDozud);
    EXPECT_EQ(codec->cls->Validate(codec, 1), 1);

    JpegLib_SetProcess(codec, kJpegLossless);
    JpegLib_SetImageSize(codec, {300, 50});
    // A lossless restart interval has to cover whole rows. A row here is 300 samples, and 1000 is
    // not a multiple of it.
    JpegLib_SetRestartInterval(codec, 1000);
    EXPECT_EQ(codec->cls->Validate(codec, 1), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrRestartInterval);
    JpegLib_SetRestartInterval(codec, 0);
    // 300 rows of 300 samples make an interval of 90000, which does not fit the 16 bits of a DRI
    // segment. The direct interval is set back to 0 first, so that the rows decide.
    JpegLib_SetRestartRows(codec, 300);
    EXPECT_EQ(codec->cls->Validate(codec, 1), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrRestartTooBig);
    JpegLib_SetRestartRows(codec, 0);
    // Predictors run from 1 to 7. The restart setting was cleared above, so this is the only value
    // left to refuse.
    JpegLib_SetPredictor(codec, 8);
    EXPECT_EQ(codec->cls->Validate(codec, 1), 0);
    EXPECT_EQ(JpegLib_GetLastError(), kJpegErrPredictor);
    JpegLib_DestroyCodec(codec);
    JpegLib_DestroyStream(stream);
}

// ---- coding --------------------------------------------------------------------------------

TEST(JpegLibTest, LosslessFilesRoundTripExactly) {
    struct Case {
        const char* reason;
        int components;
        uint8_t predictor;
        uint16_t restartRows;
        int32_t interleaved; // -1: colour interleaved, grey not
        uint8_t pointTransform;
    };
    const Case cases[] = {
        {"grey, predictor 1", 1, 1, 0, -1, 0},
        {"grey, predictor 4, restarts every 3 rows", 1, 4, 3, -1, 0},
        {"colour, predictor 2", 3, 2, 0, -1, 0},
        {"colour, predictor 5, restarts every row", 3, 5, 1, -1, 0},
        {"colour, predictor 6", 3, 6, 8, -1, 0},
        {"colour, predictor 7", 3, 7, 0, -1, 0},
        {"grey, predictor 3", 1, 3, 0, -1, 0},
        {"colour one scan per component, predictor 4, restarts every 2 rows", 3, 4, 2, 0, 0},
        {"colour one scan per component, predictor 7, point transform 2", 3, 7, 0, 0, 2},
        {"colour one scan per component, restarts every row, point transform 1", 3, 6, 1, 0, 1},
        {"colour interleaved, point transform 3", 3, 1, 5, 1, 3},
        {"grey, predictor 5, point transform 7: one bit a sample", 1, 5, 0, -1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Image img = MakePicture(37, 29, c.components, 3);
        EncodeOptions opt;
        opt.process = kJpegLossless;
        opt.predictor = c.predictor;
        opt.restartRows = c.restartRows;
        opt.interleaved = c.interleaved;
        opt.pointTransform = c.pointTransform;
        int32_t error = 0;
        const Bytes file = Encode(img, opt, &error);
        ASSERT_FALSE(file.empty()) << error;
        // A lossless frame (SOF3) and a DOZUD segment naming the colour type.
        const Bytes sof3{0xFF, 0xC3};
        EXPECT_NE(std::search(file.begin(), file.end(), sof3.begin(), sof3.end()), file.end());
        EXPECT_EQ(file[13], c.components == 1 ? kJpegGrey : kJpegYcc);
        // One scan per component when not interleaved, each with the predictor and Pt.
        const std::vector<size_t> scans = ScanHeaders(file);
        ASSERT_EQ(scans.size(), c.components == 3 && c.interleaved == 0 ? 3u : 1u);
        for (size_t at : scans) {
            // Behind the marker and the length stands the number of components Ns, then two bytes
            // for each. The predictor follows at 5 + 2 * Ns, an unused byte, and the point
            // transform at 7 + 2 * Ns.
            const int ns = file[at + 4];
            EXPECT_EQ(file[at + 5 + 2 * ns], c.predictor);
            EXPECT_EQ(file[at + 7 + 2 * ns], c.pointTransform);
        }
        int32_t colorType = 0;
        const Image back = Decode(file, &error, &colorType);
        ASSERT_EQ(back.pixels.size(), img.pixels.size()) << error;
        // Coding is exact except for the low bits that the point transform drops: with 3 the
        // sample 203 becomes 25 and comes back as 200, and with 7 only 0 and 128 remain.
        Bytes expected = img.pixels;
        for (uint8_t& v : expected)
            v = static_cast<uint8_t>(v >> c.pointTransform << c.pointTransform);
        EXPECT_EQ(back.pixels, expected);
        EXPECT_EQ(colorType, c.components == 1 ? kJpegGrey : kJpegYcc);
    }
}

// Lossless differences worked out by hand (T.81 H.1.2) on samples scaled down by the point
// transform: the first sample of the first row against 2^(7 - Pt), the predictors on the scaled
// neighbours; each difference coded with the standard luminance DC table.
TEST(JpegLibTest, LosslessScanDataOfWorkedSamples) {
    struct Case {
        const char* reason;
        int width;
        Bytes samples;
        uint8_t predictor, pointTransform;
        Bytes scanData; // entropy-coded data, then EOI
    };
    // First case in bits: 36 has 6 bits, so code 1110 and 100100; -50 is 1110 and 001101, the
    // value plus 63. -75 has 7 bits, 11110 and 0110100, and -25 has 5, 110 and 00110. Joined they
    // make E9 38 DF 34 C6 with no padding needed.
    const Case cases[] = {
        // Scaled 100 50 / 25 0: differences 36, -50, -75, -25.
        {"predictor 1, point transform 1",
         2,
         {200, 100, 50, 0},
         1,
         1,
         {0xE9, 0x38, 0xDF, 0x34, 0xC6, 0xFF, 0xD9}},
        // Scaled 63 1 32 / 0 16 63: differences 31, -62, 31, -63, 16 - (0 + 1 - 63) = 78, 63 - 47 = 16.
        {"predictor 4, point transform 2",
         3,
         {255, 4, 128, 0, 64, 252},
         4,
         2,
         {0xDF, 0xE0, 0x77, 0xF8, 0x0F, 0x4E, 0xD0, 0xFF, 0xD9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Image img;
        img.width = c.width;
        img.height = 2;
        img.components = 1;
        img.pixels = c.samples;
        EncodeOptions opt;
        opt.process = kJpegLossless;
        opt.predictor = c.predictor;
        opt.pointTransform = c.pointTransform;
        // Restarts would put markers into the data and begin the prediction anew, and the expected
        // bytes would no longer hold.
        opt.restartRows = 0;
        int32_t error = 0;
        const Bytes file = Encode(img, opt, &error);
        const std::vector<size_t> scans = ScanHeaders(file);
        ASSERT_EQ(scans.size(), 1u) << error;
        // The two length bytes behind the marker are big-endian and count themselves, so marker
        // position + 2 + length is the first coded byte.
        const size_t data = scans[0] + 2 + (file[scans[0] + 2] << 8 | file[scans[0] + 3]);
        EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(data), file.end()), c.scanData);
        // Decoded samples come back scaled up: the low Pt bits are lost.
        Bytes expected = c.samples;
        for (uint8_t& v : expected)
            v = static_cast<uint8_t>(v >> c.pointTransform << c.pointTransform);
        const Image back = Decode(file, &error);
        EXPECT_EQ(back.pixels, expected) << error;
    }
}

TEST(JpegLibTest, BaselineCodingKeepsPicturesClose) {
    struct Case {
        const char* reason;
        int components;
        int width, height;
        uint16_t luma;
        int32_t batchRows;
    };
    // The sizes are chosen for incomplete blocks: a single pixel, a picture smaller than one MCU,
    // and widths and heights that are no multiple of 8. Those frames are padded for coding, and
    // the decoded picture must have its own size again.
    const Case cases[] = {
        {"one pixel", 1, 1, 1, 0x0101, 16},
        {"colour narrower than one MCU", 3, 5, 3, 0x0202, 16},
        {"colour 4:2:2 in batches of 8 rows", 3, 61, 35, 0x0102, 8},
        {"grey 17 x 9", 1, 17, 9, 0x0101, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Image img = MakePicture(c.width, c.height, c.components, 5);
        EncodeOptions opt;
        opt.quality = 90;
        opt.lumaSampling = c.luma;
        opt.batchRows = c.batchRows;
        int32_t error = 0;
        const Bytes file = Encode(img, opt, &error);
        ASSERT_FALSE(file.empty()) << error;
        const Image back = Decode(file, &error);
        // The sizes must agree before Psnr compares the two pictures, hence the ASSERT.
        ASSERT_EQ(back.pixels.size(), img.pixels.size()) << error;
        EXPECT_EQ(back.width, c.width);
        EXPECT_GT(Psnr(img, back), 25.0);
    }
}

// A frame coded one scan per component joins its temporary scans into any destination: a file
// by name, a program file object and memory hold the same bytes.
TEST(JpegLibTest, ScansPerComponentJoinIntoEveryDestination) {
    const Image img = MakePicture(50, 34, 3, 6);
    EncodeOptions opt;
    opt.interleaved = 0;
    opt.lumaSampling = 0x0202;
    opt.restartRows = 1;
    const Bytes reference = Encode(img, opt);
    ASSERT_EQ(ScanHeaders(reference).size(), 3u);

    const std::string byName = TempPath("join_by_name.jpg"), byObject = TempPath("join_by_object.jpg");
    JpegStream* named = JpegLib_OpenFileStream(byName.c_str(), kJpegModeWrite);
    ASSERT_NE(named, nullptr);
    int32_t error = 0;
    EXPECT_EQ(EncodeInto(named, img, opt, &error), static_cast<int32_t>(reference.size())) << error;
    // The stream is destroyed before the file is read back, so that what it still holds has
    // reached the disk.
    JpegLib_DestroyStream(named);
    EXPECT_EQ(ReadFile(byName), reference);

    {
        CStdFile file(byObject.c_str());
        file.Open(2);
        JpegStream* object = JpegLib_CreateFileStream(&file, kJpegModeWrite);
        EXPECT_EQ(EncodeInto(object, img, opt, &error), static_cast<int32_t>(reference.size())) << error;
        // This stream works on a file object that the test opened, so the test flushes and closes
        // that object itself once the stream is gone.
        JpegLib_DestroyStream(object);
        file.Flush();
        file.Close();
    }
    EXPECT_EQ(ReadFile(byObject), reference);
    std::remove(byName.c_str());
    std::remove(byObject.c_str());
}

// A frame that does not fit its destination is a failure with 10009, never a shorter file: cut
// inside the headers, inside the first scan or just before the end; a block of exactly the
// file's size takes it whole.
TEST(JpegLibTest, FrameLargerThanItsDestinationFails) {
    const Image img = MakePicture(64, 48, 3, 6);
    struct Case {
        const char* reason;
        int32_t process, interleaved;
    };
    const Case cases[] = {
        {"baseline, interleaved", kJpegBaseline, 1},
        {"baseline, one scan per component", kJpegBaseline, 0},
        {"lossless, one scan per component", kJpegLossless, 0},
    };
    for (const Case& c : cases) {
        EncodeOptions opt;
        opt.process = c.process;
        opt.interleaved = c.interleaved;
        const Bytes reference = Encode(img, opt);
        ASSERT_FALSE(reference.empty());
        // 100 bytes end within the headers, half within the scan data, and one byte less than the
        // file loses just the end of EOI. The full size is the counterpart that must succeed.
        for (const size_t size :
             {size_t{100}, reference.size() / 2, reference.size() - 1, reference.size()}) {
            SCOPED_TRACE(std::string(c.reason) + ", " + std::to_string(size) + " of " +
                         std::to_string(reference.size()) + " bytes");
            Bytes memory(size);
            JpegStream* s = JpegLib_CreateMemoryStream(memory.data(), static_cast<int32_t>(size));
            int32_t error = 0;
            const int32_t coded = EncodeInto(s, img, opt, &error);
            JpegLib_DestroyStream(s);
            if (size < reference.size()) {
                // The return value must be -1, not the number of bytes that did fit. The memory's
                // contents are not checked then.
                EXPECT_EQ(coded, -1);
                EXPECT_EQ(error, kJpegErrWrite);
            } else {
                EXPECT_EQ(coded, static_cast<int32_t>(size)) << error;
                EXPECT_EQ(memory, reference);
            }
        }
    }
}

// Between the scans of a frame coded one scan per component: tables, comments and a DNL are read
// on the way to the next scan header; anything else is refused.
TEST(JpegLibTest, SegmentsBetweenScans) {
    const Image img = MakePicture(40, 24, 3, 4);
    EncodeOptions opt;
    opt.interleaved = 0;
    opt.lumaSampling = 0x0202;
    const Bytes file = Encode(img, opt);
    const std::vector<size_t> scans = ScanHeaders(file);
    ASSERT_EQ(scans.size(), 3u);
    const Image plain = Decode(file);
    ASSERT_EQ(plain.pixels.size(), img.pixels.size());
    EXPECT_GT(Psnr(img, plain), 28.0);
    // Inserts in front of the marker of the given scan, that is right behind the coded data of the
    // one before it.
    auto before = [&](size_t scan, const Bytes& bytes) {
        Bytes changed = file;
        changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(scans[scan]), bytes.begin(),
                       bytes.end());
        return changed;
    };
    // Changes only the code byte behind the 0xFF. The old scan header's length and body stay and
    // now follow a different marker.
    auto replaced = [&](size_t scan, uint8_t code) {
        Bytes changed = file;
        changed[scans[scan] + 1] = code;
        return changed;
    };
    struct Case {
        const char* reason;
        Bytes file;
        int32_t error; // 0: decodes as the plain file
    };
    const Case cases[] = {
        {"a comment before the second scan", before(1, {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'}), 0},
        {"a DNL of the frame's height", before(2, {0xFF, 0xDC, 0x00, 0x04, 0x00, 24}), 0},
        {"the chrominance DC table again",
         before(2,
                [] {
                    const Bytes dht = Builder().Dht(0x01, kJpegDcChrominance).b;
                    return Bytes(dht.begin() + 2, dht.end()); // without the builder's SOI
                }()),
         0},
        {"a DNL of another height", before(1, {0xFF, 0xDC, 0x00, 0x04, 0x00, 23}), kJpegErrDnl},
        {"an EOI where the last scan should be", replaced(2, 0xD9), kJpegErrCorrupt},
        {"an unknown marker before the second scan", replaced(1, 0xF7), kJpegErrCorrupt},
        {"the data ends before the second scan",
         Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(scans[1])), kJpegErrRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        int32_t error = 0;
        const Image out = Decode(c.file, &error);
        EXPECT_EQ(error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(out.pixels, plain.pixels);
        }
    }
}

// ---- post-write editing --------------------------------------------------------------------

// Codes a small grey picture into a memory block with room to grow; the codec stays open.
struct FinishedFile {
    // The stream writes straight into this block, so it must not be resized while the stream
    // lives. The space past the coded file is what the later edits grow into.
    Bytes memory = Bytes(8192, 0);
    JpegCodec* codec = nullptr;
    JpegStream* stream = nullptr;
    Image img = MakePicture(16, 16, 1);

    FinishedFile() {
        codec = JpegLib_CreateCodec(kJpegFormatJfif);
        stream = JpegLib_CreateMemoryStream(memory.data(), static_cast<int32_t>(memory.size()));
        JpegLib_SetStream(codec, stream);
        JpegLib_SetProcess(codec, kJpegBaseline);
        JpegLib_SetInterleaved(codec, 0);
        JpegLib_SetColorType(codec, kJpegGrey);
        InstallTables(codec, 75);
        JpegLib_SetImageSize(codec, {16, 16});
        // Written with the headers; the editing test later replaces this segment with a longer
        // one.
        JpegLib_AddAppSegment(codec, "abc", 3, 0xE3);
        // EXPECT rather than ASSERT throughout, since GoogleTest's fatal assertions return from
        // the function and cannot be used in a constructor.
        EXPECT_EQ(codec->cls->Validate(codec, 1), 1);
        EXPECT_EQ(codec->cls->StartCompress(codec), 1);
        JpegStream* rows = JpegLib_CreateMemoryStream(img.pixels.data(), 256);
        JpegBand* band = JpegLib_CreateBand(kJpegBandPixel);
        const JpegStreamList list{1, {rows}};
        JpegLib_SetBandStreams(band, &list);
        JpegLib_SetBandSize(band, {16, 16});
        JpegLib_SetBandRect(band, {0, 0, 16, 16});
        JpegLib_SetBandComponents(band, 1);
        // CompressBand moves row forward as it takes lines, and the loop calls it until the 16
        // lines are in. A negative row ends the loop too.
        int32_t row = 0;
        while (row >= 0 && row < 16)
            EXPECT_EQ(JpegLib_CompressBand(band, codec, &row, 0), 1);
        JpegLib_DestroyBand(band);
        JpegLib_DestroyStream(rows);
        EXPECT_EQ(codec->cls->FinishCompress(codec), 1);
    }
    ~FinishedFile() {
        // The codec goes first, as it still refers to the stream.
        JpegLib_DestroyCodec(codec);
        JpegLib_DestroyStream(stream);
    }
    // Cuts the block to the coded size, which the codec keeps up to date through the edits, and
    // copies it so that the result stays unchanged by later ones.
    Bytes Coded() const { return Bytes(memory.begin(), memory.begin() + JpegLib_GetCodedSize(codec)); }
};

TEST(JpegLibTest, PostWriteEditsMoveTheRestOfTheStream) {
    Started started;
    FinishedFile f;
    const Bytes before = f.Coded();
    const int32_t at = f.codec->insertionPosition;
    // SOI takes 2 bytes and the APP0 18, its marker plus a length of 16.
    ASSERT_EQ(at, 20) << "after SOI and the JFIF APP0";
    // The return value is what the file grew by: 10 bytes of data plus 4 for marker and length.
    // Everything from the insertion point on moves back by that much, which the comparison below
    // checks.
    EXPECT_EQ(JpegLib_InsertAppSegment(f.codec, "0123456789", 10, 0xE5), 14);
    const Bytes after = f.Coded();
    ASSERT_EQ(after.size(), before.size() + 14);
    EXPECT_EQ(Bytes(after.begin() + at, after.begin() + at + 6), (Bytes{0xFF, 0xE5, 0x00, 0x0C, '0', '1'}));
    EXPECT_TRUE(std::equal(before.begin() + at, before.end(), after.begin() + at + 14));

    int32_t delta = 0;
    ASSERT_EQ(JpegLib_RewriteAppSegment(f.codec, "abcdefg", 7, 0xE3, &delta), 1);
    // Only the difference counts, 7 - 3 = 4, because marker and length are there already.
    EXPECT_EQ(delta, 4);
    // 2 bytes of marker, 2 of length, 5 of identifier, then the code 0x13, width and height, and 3
    // bytes for the one pixel: 15 in all, of which the length field counts 13.
    ASSERT_EQ(JpegLib_WriteJfifExtension(f.codec, "\x01\x02\x03", 3, kJpegThumbRgb, 1, 1), 15);
    const Bytes edited = f.Coded();
    const Bytes jfxx{0xFF, 0xE0, 0x00, 0x0D, 'J', 'F', 'X', 'X', 0, 0x13, 1, 1, 1, 2, 3};
    EXPECT_NE(std::search(edited.begin(), edited.end(), jfxx.begin(), jfxx.end()), edited.end());
    uint16_t length = 0;
    const uint8_t* stored = JpegLib_GetAppSegment(f.codec, 0xE3, &length);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored), length), "abcdefg");

    // The edited file still decodes to the same picture, and its segments read back.
    int32_t error = 0;
    const Image fromBefore = Decode(before, &error);
    const Image fromEdited = Decode(edited, &error);
    ASSERT_EQ(fromEdited.pixels.size(), 256u) << error;
    EXPECT_EQ(fromEdited.pixels, fromBefore.pixels);
    ReadHeadersOf(edited, [](JpegCodec* c) {
        uint16_t n = 0;
        const uint8_t* data = JpegLib_GetAppSegment(c, 0xE3, &n);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), n), "abcdefg");
        EXPECT_EQ(c->thumbKind, kJpegThumbRgb);
    });
}

// A frame cut short (an image whose rows stopped coming) ends at the lines asked, its last MCU row
// filled from its last line, and its header says those lines: it decodes to them. A cut to no
// line, past the frame, above the MCU rows already coded or of a frame not begun is refused.
TEST(JpegLibTest, ACutFrameSaysTheLinesItHolds) {
    Started started;
    const Image img = MakePicture(16, 40, 1);
    struct Case {
        const char* reason;
        uint32_t height;
        bool started;
        int ok;
    };
    // An MCU row is 8 lines, and two are coded before the cut. 7 lies inside what is already
    // written, while 20 and 24 both need a third row, which is partly filled for 20 and full for
    // 24.
    const Case cases[] = {
        {"20 lines, in the third MCU row", 20, true, 1},
        {"24 lines, at an MCU row's end", 24, true, 1},
        {"no line", 0, true, 0},
        {"past the frame's 40 lines", 41, true, 0},
        {"above the 16 lines already coded", 7, true, 0},
        {"a frame whose header was not written", 20, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        Bytes memory(8192, 0);
        JpegCodec* codec = JpegLib_CreateCodec(kJpegFormatJfif);
        JpegStream* stream = JpegLib_CreateMemoryStream(memory.data(), static_cast<int32_t>(memory.size()));
        JpegLib_SetStream(codec, stream);
        JpegLib_SetProcess(codec, kJpegBaseline);
        JpegLib_SetInterleaved(codec, 0);
        JpegLib_SetColorType(codec, kJpegGrey);
        InstallTables(codec, 75);
        JpegLib_SetImageSize(codec, {16, 40});
        ASSERT_EQ(codec->cls->Validate(codec, 1), 1);
        // Validate alone does not begin a frame. Without StartCompress there is no header in the
        // stream to correct, so even a good height is refused.
        if (!c.started) {
            EXPECT_EQ(JpegLib_CutFrame(codec, c.height), 0);
            JpegLib_DestroyCodec(codec);
            JpegLib_DestroyStream(stream);
            continue;
        }
        ASSERT_EQ(codec->cls->StartCompress(codec), 1);
        JpegStream* rows = JpegLib_CreateMemoryStream(const_cast<uint8_t*>(img.pixels.data()), 16 * 40);
        JpegBand* band = JpegLib_CreateBand(kJpegBandPixel);
        const JpegStreamList list{1, {rows}};
        JpegLib_SetBandStreams(band, &list);
        JpegLib_SetBandSize(band, {16, 40});
        JpegLib_SetBandRect(band, {0, 0, 16, 40});
        JpegLib_SetBandComponents(band, 1);
        int32_t row = 0;
        for (int mcuRow = 0; mcuRow < 2; ++mcuRow)
            ASSERT_EQ(JpegLib_CompressBand(band, codec, &row, 0), 1);
        EXPECT_EQ(JpegLib_CutFrame(codec, c.height), c.ok);
        if (c.ok) {
            // After the cut the remaining lines are coded up to the new height; the call that
            // takes the last of them also fills up a partial MCU row.
            while (row >= 0 && row < static_cast<int32_t>(c.height))
                ASSERT_EQ(JpegLib_CompressBand(band, codec, &row, 0), 1);
            ASSERT_EQ(codec->cls->FinishCompress(codec), 1);
            const Bytes coded(memory.begin(), memory.begin() + JpegLib_GetCodedSize(codec));
            int32_t error = 0;
            const Image back = Decode(coded, &error);
            EXPECT_EQ(error, 0);
            EXPECT_EQ(back.width, 16);
            ASSERT_EQ(back.height, static_cast<int>(c.height));
            // The picture to compare with is the top of the original: pixels are stored row by
            // row, so shortening the vector drops the lines below the cut.
            Image came = img;
            came.height = back.height;
            came.pixels.resize(back.pixels.size());
            EXPECT_GT(Psnr(came, back), 30.0);
        }
        JpegLib_DestroyBand(band);
        JpegLib_DestroyStream(rows);
        JpegLib_DestroyCodec(codec);
        JpegLib_DestroyStream(stream);
    }
}

// ---- malformed input -----------------------------------------------------------------------

TEST(JpegLibTest, MalformedStreamsEndWithTheirErrors) {
    const Image img = MakePicture(40, 24, 3);
    EncodeOptions noRestarts;
    noRestarts.restartRows = 0;
    const Bytes good = Encode(img, noRestarts);
    ASSERT_FALSE(good.empty());
    // Half the file reaches past the headers into the coded data, so the frame is read and the
    // decoding itself has to fail.
    const Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // The same file with a DRI segment inserted after SOI: restart markers that never come.
    Bytes missingRst = good;
    // Interval 1 asks for a restart marker after each MCU. The file was coded with restarts off,
    // so the first one looked for is already missing.
    missingRst.insert(missingRst.begin() + 2, {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x01});
    Bytes dqtZero = Builder().b;
    {
        Bytes p{0};
        p.insert(p.end(), 64, 1);
        // Place 0 is the table byte, so this is the fifth of the 64 values.
        p[5] = 0;
        dqtZero = Builder().Segment(0xDB, p).b;
    }
    // BITS of 10 + 255 codes: the symbols need not follow, the count is refused first.
    const Bytes tooManyCodes{0x00, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};

    struct Case {
        const char* reason;
        Bytes file;
        int32_t error;
    };
    // A case is meant to reach exactly the check it names, so what comes before that point has to
    // be acceptable. The predictor case, for one, starts with a DOZUD segment, because a lossless
    // frame in a JFIF file is refused earlier with a different code. The two 65535 x 65535 frames
    // must fail by what the tiny file holds.
    const Case cases[] = {
        {"empty", {}, kJpegErrRead},
        {"one byte", {0xFF}, kJpegErrRead},
        {"not SOI", {0x89, 'P', 'N', 'G'}, kJpegErrNotJpeg},
        {"SOI only", {0xFF, 0xD8}, kJpegErrCorrupt},
        {"fill byte instead of a marker", {0xFF, 0xD8, 0x00, 0xDB}, kJpegErrCorrupt},
        {"segment length 1", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x01}, kJpegErrCorrupt},
        {"DQT cut short", {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 1, 2}, kJpegErrCorrupt},
        {"DQT of 16-bit precision", Builder().Dqt(0x10).b, kJpegErrQuantPrecision},
        {"DQT table 5", Builder().Dqt(0x05).b, kJpegErrQuantTableId},
        {"DQT value 0", dqtZero, kJpegErrQuantValue},
        {"DHT table number 4", Builder().Dht(0x04, kJpegDcLuminance).b, kJpegErrHuffmanTableId},
        {"DHT with 265 codes", Builder().Segment(0xC4, tooManyCodes).b, kJpegErrHuffmanCodes},
        {"DHT declaring more symbols than it holds", Builder().Segment(0xC4, {0x00, 0, 5}).b,
         kJpegErrCorrupt},
        {"DRI of length 3", Builder().Segment(0xDD, {0}).b, kJpegErrCorrupt},
        {"unknown marker", Builder().Segment(0xF7, {0}).b, kJpegErrCorrupt},
        {"frame of height 0", Builder().Tables().GreySof(8, 0).b, kJpegErrHeightZero},
        {"frame of 2 components", Builder().Tables().Sof(0xC0, 8, 8, {1, 0x11, 0, 2, 0x11, 0}).b,
         kJpegErrComponentCount},
        {"frame of 5 components",
         Builder().Tables().Sof(0xC0, 8, 8, {1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0, 4, 0x11, 0, 5, 0x11, 0}).b,
         kJpegErrTooManyComponents},
        {"frame length disagreeing with its count", Builder().Tables().Sof(0xC0, 8, 8, {1, 0x11, 0, 2}).b,
         kJpegErrCorrupt},
        {"scan of 3 components in a grey frame", Builder().Tables().GreySof().Sos({1, 0, 2, 0, 3, 0}).b,
         kJpegErrTooManyComponents},
        {"scan length disagreeing with Ns", Builder().Tables().GreySof().Segment(0xDA, {1, 1, 0, 0, 63}).b,
         kJpegErrCorrupt},
        {"sampling factor 3",
         Builder()
             .Tables()
             .Sof(0xC0, 8, 8, {1, 0x31, 0, 2, 0x11, 0, 3, 0x11, 0})
             .Sos({1, 0, 2, 0, 3, 0})
             .Eoi()
             .b,
         kJpegErrSampling},
        {"undefined quantisation table", Builder().Tables().Sof(0xC0, 8, 8, {1, 0x11, 3}).GreySos().Eoi().b,
         kJpegErrQuantTableId},
        {"lossless frame in a JFIF file",
         Builder().Dht(0x00, kJpegDcLuminance).Sof(0xC3, 8, 8, {1, 0x11, 0}).Sos({1, 0}, 1, 0).Eoi().b,
         kJpegErrProcessFormat},
        {"lossless predictor 0",
         Builder()
             .Segment(0xE1, {'R', 'U', 'D', 'O', 0, 1, 0, 1})
             .Dht(0x00, kJpegDcLuminance)
             .Sof(0xC3, 8, 8, {1, 0x11, 0})
             .Sos({1, 0}, 0, 0)
             .Eoi()
             .b,
         kJpegErrPredictor},
        {"DOZUD colour type disagreeing with the frame",
         Builder().Segment(0xE1, {'R', 'U', 'D', 'O', 0, 1, 0, 3}).Tables().GreySof().GreySos().Eoi().b,
         kJpegErrColorSpace},
        {"65535 x 65535 declared by a tiny file", Builder().Tables().GreySof(65535, 65535).GreySos().Eoi().b,
         kJpegErrCorrupt},
        {"65535 x 65535 in one scan per component, declared by a tiny file",
         Builder()
             .Tables()
             .Sof(0xC0, 65535, 65535, {1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0})
             .Sos({1, 0x00})
             .Sos({3, 0x00})
             .Sos({2, 0x00})
             .Eoi()
             .b,
         kJpegErrCorrupt},
        {"entropy data cut in half", truncated, kJpegErrCorrupt},
        {"restart interval without restart markers", missingRst, kJpegErrMissingRst},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        int32_t error = 0;
        const Image out = Decode(c.file, &error, nullptr, /*keepPixels=*/false);
        // A failed decoding must hand out no picture, not even the part that was read before the
        // error, so the width stays 0 beside the error code.
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(error, c.error);
    }
}

} // namespace
