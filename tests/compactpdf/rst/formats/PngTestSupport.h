#pragma once

// A PNG builder for the reader tests: chunks with their CRC (ISO 3309, as the PNG standard's 5.5 gives it)
// and the image data as a zlib stream of stored deflate blocks (RFC 1950/1951), so that every byte of a
// test file is known.

#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

inline uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc;
}

inline void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    formatstest::put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    formatstest::put_be32(out, crc32(out.data() + start, out.size() - start) ^ 0xFFFFFFFFu);
}

// A zlib stream of stored blocks holding raw.
inline std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out = {0x78, 0x01};
    size_t pos = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        formatstest::put_le16(out, static_cast<uint32_t>(n));
        formatstest::put_le16(out, static_cast<uint32_t>(~n & 0xFFFF));
        out.insert(out.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + n));
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    formatstest::put_be32(out, (b << 16) | a);
    return out;
}

struct Png {
    uint32_t width = 4;
    uint32_t height = 2;
    uint8_t depth = 8;
    uint8_t colourType = 0; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGB + alpha
    uint8_t interlace = 0;
    std::vector<std::vector<uint8_t>> rows; // stored rows without the filter byte (filter 0 is added)
    std::vector<std::pair<std::string, std::vector<uint8_t>>> before; // chunks between IHDR and IDAT
    size_t firstIdat = 0; // when not 0: the zlib stream's first bytes in an IDAT of their own
};

inline std::vector<uint8_t> build(const Png& p) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    formatstest::put_be32(ihdr, p.width);
    formatstest::put_be32(ihdr, p.height);
    ihdr.insert(ihdr.end(), {p.depth, p.colourType, 0, 0, p.interlace});
    put_chunk(out, "IHDR", ihdr);
    for (const auto& c : p.before)
        put_chunk(out, c.first.c_str(), c.second);
    std::vector<uint8_t> raw;
    for (const auto& row : p.rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    const std::vector<uint8_t> z = zlib_stored(raw);
    if (p.firstIdat != 0 && p.firstIdat < z.size()) {
        put_chunk(out, "IDAT", std::vector<uint8_t>(z.begin(), z.begin() + static_cast<long>(p.firstIdat)));
        put_chunk(out, "IDAT", std::vector<uint8_t>(z.begin() + static_cast<long>(p.firstIdat), z.end()));
    } else {
        put_chunk(out, "IDAT", z);
    }
    put_chunk(out, "IEND", {});
    return out;
}

} // namespace pngtest
