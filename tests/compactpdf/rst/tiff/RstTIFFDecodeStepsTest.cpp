#include "compactpdf/rst/colour/RstGrayColorType.h"
#include "compactpdf/rst/colour/RstRGBColorType.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstReadRaw.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstDecodeTIFFLZW.h"
#include "compactpdf/rst/tiff/RstUnPackBits.h"
#include "compactpdf/rst/tiff/RstUndiffHorizontal.h"
#include "tests/compactpdf/rst/tiff/TiffTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

RstHeader header_of(int width, int height, int bits, int samples, int32_t coding) {
    RstHeader h;
    h.width = width;
    h.height = height;
    h.bits_per_sample = bits;
    h.samples_per_pixel = samples;
    h.coding = coding;
    h.color_type = samples == 3 ? static_cast<const RstColorType*>(RstRGBColorType::instance())
                                : RstGrayColorType::instance();
    return h;
}

/// A decoder over a code reader over bytes; released when the fixture goes.
struct Decoded {
    Decoded(const std::vector<uint8_t>& code, const RstHeader& h, bool lzw)
        : bytes(code), storage(bytes.data(), static_cast<int32_t>(bytes.size())) {
        RstRead* reader = RstReadCode::create(&storage, 5, h, false); // small chunks cross refills
        node = lzw ? static_cast<RstRead*>(RstDecodeTIFFLZW::create(reader))
                   : static_cast<RstRead*>(RstUnPackBits::create(reader));
    }
    ~Decoded() {
        if (node != nullptr)
            node->release();
    }
    std::vector<uint8_t> bytes;
    ByteArrayInputStorage storage;
    RstRead* node = nullptr;
};

TEST(RstUnPackBitsTest, DecodesRunsAcrossLines) {
    struct Row {
        std::vector<uint8_t> code;
        int width;
        int height;
        std::vector<uint8_t> expected;
        const char* why;
    };
    std::vector<uint8_t> long_run(100, 0x55);
    std::vector<uint8_t> two_lines = long_run;
    two_lines.insert(two_lines.end(), 30, 0x55);
    two_lines.insert(two_lines.end(), 70, 0x66);
    const Row rows[] = {
        {{0x02, 0x41, 0x42, 0x43, 0xFE, 0x44},
         6,
         1,
         {0x41, 0x42, 0x43, 0x44, 0x44, 0x44},
         "literal then repeat"},
        {{0x80, 0x00, 0x45}, 1, 1, {0x45}, "0x80 is no operation"},
        {{0x81, 0x55, 0xFF, 0x55, 0xBB, 0x66}, 100, 2, two_lines, "a repeat run continues on the next line"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Decoded d(r.code, header_of(r.width, r.height, 8, 1, RstHeader::CODING_PACKBITS), false);
        ASSERT_NE(d.node, nullptr);
        EXPECT_EQ(RstHeader(d.node).coding, RstHeader::CODING_RAW);
        int lines = 0;
        EXPECT_EQ(tifftest::read_all(d.node, &lines), r.expected);
        EXPECT_EQ(lines, r.height);
    }
}

TEST(RstUnPackBitsTest, ShortLiteralIsFilledAndMissingControlByteIsReportedOnEveryLine) {
    tifftest::StatusLog log;
    Decoded literal({0x03, 0x01}, header_of(4, 1, 8, 1, RstHeader::CODING_PACKBITS), false);
    EXPECT_EQ(tifftest::read_all(literal.node), (std::vector<uint8_t>{0x01, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(log.all().empty());

    Decoded cut({0x00, 0x07}, header_of(2, 3, 8, 1, RstHeader::CODING_PACKBITS), false);
    std::vector<uint8_t> line(2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cut.node->read(line.data()), 2) << "every line still answers its size";
    EXPECT_EQ(log.count(REC_INVALID_CODE), 3u);
    EXPECT_EQ(cut.node->read(line.data()), 0);
}

TEST(RstUnPackBitsTest, RefusesOtherCodings) {
    tifftest::StatusLog log;
    std::vector<uint8_t> code{0};
    ByteArrayInputStorage storage(code.data(), 1);
    RstRead* reader = RstReadCode::create(&storage, header_of(1, 1, 8, 1, RstHeader::CODING_TIFF_LZW), false);
    EXPECT_EQ(RstUnPackBits::create(reader), nullptr);
    EXPECT_TRUE(log.has(INVALID_DATA, "RstUnPackBits::create()"));
    reader->release();
}

/// A plain TIFF LZW encoder (clear first, early width change, no table reset) to make code in tests.
std::vector<uint8_t> lzw_encode(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    int width = 9;
    auto emit = [&](int code) {
        acc = (acc << width) | static_cast<uint32_t>(code);
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc >> (bits - 8)));
            bits -= 8;
        }
    };
    std::map<std::vector<uint8_t>, int> table;
    int next = 258;
    emit(256);
    std::vector<uint8_t> w;
    for (uint8_t c : data) {
        std::vector<uint8_t> wc = w;
        wc.push_back(c);
        if (wc.size() == 1 || table.count(wc) != 0) {
            w = wc;
            continue;
        }
        emit(w.size() == 1 ? w[0] : table[w]);
        if (next < 4094) {
            table[wc] = next++;
            if (next >= (1 << width) && width < 12) // the decoder, one entry behind, changes early
                ++width;
        }
        w = {c};
    }
    if (!w.empty())
        emit(w.size() == 1 ? w[0] : table[w]);
    emit(257);
    if (bits > 0)
        out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
    return out;
}

TEST(RstDecodeTIFFLZWTest, DecodesStringsAcrossLinesAndCodeWidths) {
    // Long enough for the code width to pass 9, 10 and 11 bits, with repeats for the KwKwK case.
    std::vector<uint8_t> data;
    for (int i = 0; i < 6000; ++i)
        data.push_back(static_cast<uint8_t>((i * 7 + (i / 13)) % 251));
    data.insert(data.end(), 400, 0xAA);
    const int width = 160;
    const int height = static_cast<int>(data.size()) / width;
    data.resize(static_cast<std::size_t>(width * height));
    Decoded d(lzw_encode(data), header_of(width, height, 8, 1, RstHeader::CODING_TIFF_LZW), true);
    ASSERT_NE(d.node, nullptr);
    int lines = 0;
    EXPECT_EQ(tifftest::read_all(d.node, &lines), data);
    EXPECT_EQ(lines, height);
}

TEST(RstDecodeTIFFLZWTest, BadOrShortCodeIsReportedOnceAndFilledWithZeros) {
    tifftest::StatusLog log;
    // Clear, 'A', then code 300 which is not defined yet.
    std::vector<uint8_t> bad{0x80, 0x10, 0x65, 0x80};
    Decoded d(bad, header_of(4, 2, 8, 1, RstHeader::CODING_TIFF_LZW), true);
    int lines = 0;
    const auto out = tifftest::read_all(d.node, &lines);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x41, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(log.count(REC_INVALID_CODE), 1u);
}

TEST(RstUndiffHorizontalTest, RestoresDifferencedLines) {
    struct Row {
        int width;
        int bits;
        int samples;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
        const char* why;
    };
    const Row rows[] = {
        {4, 8, 1, {10, 0, 0, 246}, {10, 10, 10, 0}, "gray bytes add modulo 256"},
        {8, 1, 1, {0xC0}, {0x80}, "bits exclusive-or with the previous bit"},
        {16, 1, 1, {0x01, 0x00}, {0x01, 0xFF}, "the last bit of a byte carries into the next"},
        {3, 8, 3, {10, 20, 30, 1, 1, 1, 255, 0, 0}, {10, 20, 30, 11, 21, 31, 10, 21, 31}, "RGB per sample"},
        {2, 8, 4, {1, 2, 3, 4, 1, 1, 1, 1}, {1, 2, 3, 4, 2, 3, 4, 5}, "four samples"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<uint8_t> two = r.in;
        two.insert(two.end(), r.in.begin(), r.in.end());
        ByteArrayInputStorage storage(two.data(), static_cast<int32_t>(two.size()));
        const RstHeader h = header_of(r.width, 2, r.bits, r.samples, RstHeader::CODING_RAW);
        RstRead* raw = RstReadRaw::create(&storage, h, static_cast<uint32_t>(r.in.size()), false, false);
        RstRead* node = RstUndiffHorizontal::create(raw);
        ASSERT_NE(node, nullptr);
        std::vector<uint8_t> expected = r.out;
        expected.insert(expected.end(), r.out.begin(), r.out.end());
        EXPECT_EQ(tifftest::read_all(node), expected) << "each line starts afresh";
        node->release();
    }
}

TEST(RstUndiffHorizontalTest, RefusesSixteenBitSamples) {
    tifftest::StatusLog log;
    std::vector<uint8_t> bytes(4);
    ByteArrayInputStorage storage(bytes.data(), 4);
    RstRead* raw =
        RstReadRaw::create(&storage, header_of(2, 1, 16, 1, RstHeader::CODING_RAW), 4, false, false);
    EXPECT_EQ(RstUndiffHorizontal::create(raw), nullptr);
    EXPECT_TRUE(log.has(INVALID_DATA, "RstUndiffHorizontal::create()"));
    raw->release();
}

} // namespace
