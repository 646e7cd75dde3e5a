#pragma once

// Builders of EDMICS files for the reader and probe tests: RLC headers of both forms and the MMR
// descriptor, from the byte layouts of the formats.

#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"

#include <cstdint>
#include <vector>

namespace edmicsfiles {

using formatstest::put_be32;

inline void put_be16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// A Sane-form RLC header: signature, height, width, 262 skipped, resolution, 252 skipped.
inline std::vector<uint8_t> sane(uint32_t height, uint32_t width, uint32_t dpi = 200) {
    std::vector<uint8_t> out;
    put_be32(out, 0x53616E65); // "Sane"
    put_be16(out, height);
    put_be16(out, width);
    out.resize(out.size() + 262, 0xAA);
    put_be16(out, dpi);
    out.resize(out.size() + 252, 0xAA);
    return out;
}

// An RLC-form header with count entries.
inline std::vector<uint8_t> rlc_form(uint32_t height, uint32_t width, uint32_t dpi, uint32_t count) {
    std::vector<uint8_t> out;
    put_be32(out, 0x524C4300); // "RLC\0"
    put_be32(out, 0x11111111);
    put_be16(out, height);
    put_be16(out, width);
    put_be32(out, 0x00070000 | dpi); // only the low 16 bits count
    put_be32(out, count);
    out.resize(out.size() + 8 * count, 0x55);
    put_be32(out, 0x22222222);
    return out;
}

// The 740-byte EDMICS MMR descriptor: three records whose leading words and raster fields are given.
struct Mmr {
    int16_t ids[3] = {-1, -2, -3};
    int16_t seconds[3] = {0, 0, 0};
    int16_t dpi = 300;
    int16_t dpcm = 0;
    int32_t height = 2;
    int32_t width = 8;
};

inline std::vector<uint8_t> mmr_descriptor(const Mmr& m) {
    std::vector<uint8_t> out;
    const int lengths[3] = {132, 476, 132};
    for (int r = 0; r < 3; ++r) {
        const size_t start = out.size();
        put_be16(out, static_cast<uint16_t>(m.ids[r]));
        put_be16(out, static_cast<uint16_t>(m.seconds[r]));
        if (r == 2) {
            put_be16(out, 0);
            put_be16(out, static_cast<uint16_t>(m.dpi));
            put_be16(out, static_cast<uint16_t>(m.dpcm));
            out.resize(start + 4 + 120, 0);
            put_be32(out, static_cast<uint32_t>(m.height));
            put_be32(out, static_cast<uint32_t>(m.width));
        }
        out.resize(start + static_cast<size_t>(lengths[r]), 0);
    }
    return out;
}

// Two lines of 8 pixels in MMR (ITU-T T.6), each byte's bits reversed as EDMICS stores them:
//   line 1: H 001, white 2 0111, black 3 10, V0 1          -> columns 2 to 4 black
//   line 2: P 0001 (b2 = 5 before a1 = 8), V0 1             -> white
//   EOFB 000000000001 000000000001, one pad bit
// MSB first: 00101111 01000110 00000000 00100000 00000010, reversed below.
inline const std::vector<uint8_t> kMmrTwoLines = {0xF4, 0x62, 0x00, 0x04, 0x40};

} // namespace edmicsfiles
