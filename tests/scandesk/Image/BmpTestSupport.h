/*
 * Turns a BmpLayout into the bytes of a BMP file in memory. BuildBmp writes file header, info
 * header, masks, colour table and pixels in that order, and the Put functions append low bytes
 * first. Fields go in as given even where they disagree, so a test can describe a faulty image or
 * overwrite part of a finished one with Set32.
 */
#pragma once
// A builder of small BMP files for the BMP image tests: it computes the file header's offsets and
// sizes from what it is given, and lets a test break any field afterwards.

#include <cstdint>
#include <utility>
#include <vector>

namespace bmp_test {

using Bytes = std::vector<uint8_t>;

struct BmpLayout {
    BmpLayout(int32_t width_, int32_t height_, uint16_t bits_, uint32_t compression_,
              std::vector<uint32_t> colors_, Bytes pixels_, int32_t xPels = 2835, int32_t yPels = 2835,
              uint32_t headerSize_ = 40, std::vector<uint32_t> masks_ = {})
        : width(width_), height(height_), bits(bits_), compression(compression_), colors(std::move(colors_)),
          pixels(std::move(pixels_)), xPelsPerMeter(xPels), yPelsPerMeter(yPels), headerSize(headerSize_),
          masks(std::move(masks_)) {}

    int32_t width;
    int32_t height; // negative: rows top-down
    uint16_t bits;
    uint32_t compression;
    std::vector<uint32_t> colors; // 0x00RRGGBB each
    Bytes pixels;                 // the pixel data exactly as stored
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t headerSize;         // 12 writes a core header
    std::vector<uint32_t> masks; // written after a 40-byte header
};

// Keeps only the low 16 bits of v, which lets Put32 pass its whole value first and the upper half
// second.
inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
inline void Set32(Bytes& b, size_t at, uint32_t v) {
    // at() throws for a position outside the file, so a wrong offset fails the test instead of
    // damaging memory.
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

inline Bytes BuildBmp(const BmpLayout& s) {
    const bool core = s.headerSize == 12;
    const uint32_t entry = core ? 3 : 4;
    // Pixels come last: a 40-byte header with two colours and no masks gives 14 + 40 + 8 = 62, a
    // core header 14 + 12 + 6 = 32.
    const uint32_t offset = 14 + s.headerSize + 4 * static_cast<uint32_t>(s.masks.size()) +
                            entry * static_cast<uint32_t>(s.colors.size());
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, offset + static_cast<uint32_t>(s.pixels.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, s.headerSize);
    if (core) {
        Put16(b, static_cast<uint32_t>(s.width));
        Put16(b, static_cast<uint32_t>(s.height));
        Put16(b, 1);
        Put16(b, s.bits);
    } else {
        Put32(b, static_cast<uint32_t>(s.width));
        Put32(b, static_cast<uint32_t>(s.height));
        Put16(b, 1);
        Put16(b, s.bits);
        Put32(b, s.compression);
        Put32(b, static_cast<uint32_t>(s.pixels.size()));
        Put32(b, static_cast<uint32_t>(s.xPelsPerMeter));
        Put32(b, static_cast<uint32_t>(s.yPelsPerMeter));
        Put32(b, static_cast<uint32_t>(s.colors.size()));
        Put32(b, 0);
        // The fields above fill 40 bytes; a longer header is padded with zeros so that the
        // computed offset stays true.
        while (b.size() < 14 + s.headerSize)
            b.push_back(0);
    }
    for (uint32_t m : s.masks)
        Put32(b, m);
    for (uint32_t c : s.colors) {
        // Blue goes first: 0x112233 is stored as 33 22 11, followed by a zero byte unless the
        // header is a core one.
        b.push_back(static_cast<uint8_t>(c));
        b.push_back(static_cast<uint8_t>(c >> 8));
        b.push_back(static_cast<uint8_t>(c >> 16));
        if (!core)
            b.push_back(0);
    }
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    return b;
}

inline std::vector<uint32_t> GreyRamp() {
    std::vector<uint32_t> colors;
    // The factor repeats i in all three channels: 128 becomes 0x808080.
    for (uint32_t i = 0; i < 256; ++i)
        colors.push_back(i * 0x010101u);
    return colors;
}

} // namespace bmp_test
