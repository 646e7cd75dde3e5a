/*
 * Codes small inputs with the PackBits and LZW strip coders and compares the result with streams
 * worked out by hand. The helpers code into a memory file of their own and return its bytes, or
 * its bits for LZW, whose codes do not end on byte boundaries. One test drives the LZW encoder
 * object step by step instead: its tables are made first, a short stream binds the file, and a
 * reset comes before single bytes are added.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scandesk/Common/CMemoryFile.h"
#include "scandesk/codecs/PackBitsStrip.h"
#include "scandesk/codecs/TiffLzwEncoder.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"

namespace {

using namespace codec_test;

Bytes PackBits(const Bytes& data, uint32_t rowBytes) {
    CMemoryFile file;
    file.OpenAlways(3);
    WritePackBitsStrip(file, data.data(), static_cast<uint32_t>(data.size()), rowBytes);
    return Contents(file);
}

Bytes Repeat(uint8_t value, size_t count) {
    return Bytes(count, value);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Neighbouring bytes always differ, as the value rises by one and wraps from 255 to 0.
Bytes Sequence(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

TEST(PackBitsStripTest, PiecesOfRunsAndLiterals) {
    struct Case {
        const char* reason;
        Bytes data;
        uint32_t rowBytes;
        Bytes expected;
    };
    const Bytes seq200 = Sequence(200);
    // A literal piece of n bytes starts with n - 1, so 128 gives 0x7F and 72 gives 0x47. A run of
    // n starts with 1 - n as a signed byte, so 128 gives -127, or 0x81, and 2 gives -1, or 0xFF.
    const Case cases[] = {
        {"129 equal bytes: replicate 128 and a 1-byte literal", Repeat(9, 129), 129, {0x81, 9, 0x00, 9}},
        {"130 equal bytes: replicate 128 and replicate 2", Repeat(9, 130), 130, {0x81, 9, 0xFF, 9}},
        {"no equal neighbours: literal pieces of 128 and 72", seq200, 200,
         Concat({{0x7F},
                 Bytes(seq200.begin(), seq200.begin() + 128),
                 {0x47},
                 Bytes(seq200.begin() + 128, seq200.end())})},
        {"literal then a pair, which is always replicated", {1, 2, 3, 3}, 4, {0x01, 1, 2, 0xFF, 3}},
        {"runs never cross a row boundary", {5, 5, 5, 5}, 2, {0xFF, 5, 0xFF, 5}},
        {"single byte row", {7}, 1, {0x00, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const Bytes coded = PackBits(c.data, c.rowBytes);
        EXPECT_EQ(coded, c.expected);
    }
}

// Bits of the LZW stream of `data`.
std::string LzwBits(const Bytes& data) {
    CMemoryFile file;
    file.OpenAlways(3);
    EXPECT_TRUE(WriteLzwStrip(data.data(), static_cast<uint32_t>(data.size()), &file));
    const Bytes coded = Contents(file);
    return BitString(coded.data(), coded.size());
}

// Most significant bit first, the order in which TIFF packs LZW codes into bytes.
std::string Code(int value, int width) {
    std::string bits;
    for (int i = width - 1; i >= 0; --i)
        bits += ((value >> i) & 1) ? '1' : '0';
    return bits;
}

TEST(TiffLzwTest, StreamsOfKnownCodes) {
    EXPECT_EQ(LzwBits({0x41}), Code(256, 9) + Code(0x41, 9) + Code(257, 9) + "00000")
        << "one byte: Clear, the byte and EOI in 9 bits, 4 bytes";
    // After the first 7 the string "7 7" gets code 258, the first free one, and the remaining two
    // bytes are coded with it at once. Four codes take 36 bits, padded to 40.
    EXPECT_EQ(LzwBits({7, 7, 7}), Code(256, 9) + Code(7, 9) + Code(258, 9) + Code(257, 9) + "0000")
        << "a repeated byte reuses the new string's code";
    // 253 bytes without a repeated pair: the last code leaves the next code at 511, EOI stays 9 bits.
    const std::string narrow = LzwBits(Sequence(253));
    // Clear, 253 bytes and EOI are 255 codes of 9 bits: 2295 bits, padded to 2296.
    EXPECT_EQ(narrow.size(), static_cast<size_t>((9 * 255 + 7) / 8 * 8));
    EXPECT_EQ(narrow.substr(9 * 254, 9), Code(257, 9));
    // 254 bytes: the entry a reader adds for the last code passes 511, so EOI is one bit wider.
    const std::string wide = LzwBits(Sequence(254));
    // Clear and 254 bytes take 2295 bits, and the 10-bit EOI makes 2305, padded to 2312.
    EXPECT_EQ(wide.size(), static_cast<size_t>((9 * 255 + 10 + 7) / 8 * 8));
    EXPECT_EQ(wide.substr(9 * 255, 10), Code(257, 10));
}

TEST(TiffLzwTest, FullTableIsClearedAndCodingRestartsAtNineBits) {
    // Each byte pair is new until the table fills: 3838 new strings reach code 4095.
    Bytes data;
    // A byte adds at most one string, so the 4000 bytes can fill the 3838 free codes once but not
    // twice.
    for (int a = 0; a < 256 && data.size() < 4000; ++a) {
        for (int b = 0; b < 256 && data.size() < 4000; b += 17) {
            data.push_back(static_cast<uint8_t>(a));
            data.push_back(static_cast<uint8_t>(b));
        }
    }
    CMemoryFile file;
    file.OpenAlways(3);
    TiffLzwEncoder* coder = TiffLzw_Make();
    ASSERT_NE(coder, nullptr);
    ASSERT_TRUE(TiffLzw_MakeTables(coder, 5003));
    int clears = 0;
    int prefix = data[0];
    TiffLzw_Encode(coder, data.data(), &file, 1); // binds the file; a 1-byte stream
    // Drops what the one-byte stream left in the table, so that counting starts from a fresh one.
    TiffLzw_Reset(coder);
    int lastNext = coder->nextCode;
    for (size_t i = 1; i < data.size(); ++i) {
        prefix = TiffLzw_AddByte(coder, prefix, data[i]);
        // The next code falls only when the table is cleared; lastNext still holds its value from
        // before this byte.
        if (coder->nextCode < lastNext) {
            ++clears;
            EXPECT_EQ(coder->nextCode, 258);
            EXPECT_EQ(coder->codeWidth, 9);
            EXPECT_EQ(lastNext, 4095) << "cleared when code 4095 was given out";
        }
        lastNext = coder->nextCode;
    }
    EXPECT_EQ(clears, 1);
    TiffLzw_Release(coder);
}

TEST(TiffLzwTest, EmptyStripIsRefused) {
    CMemoryFile file;
    file.OpenAlways(3);
    // The pointer is valid, so the refusal comes from the count of 0 alone. Not even a Clear or
    // EOI code may reach the file.
    const uint8_t byte = 0;
    EXPECT_FALSE(WriteLzwStrip(&byte, 0, &file));
    EXPECT_TRUE(Contents(file).empty());
}

} // namespace
