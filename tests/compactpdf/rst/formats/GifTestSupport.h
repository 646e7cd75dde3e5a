#pragma once

// A small GIF writer for the reader tests: one image, optional global and local tables, interlace, an
// extension before the image, and the LZW code of the shared test encoder.

#include "tests/compactpdf/rst/formats/FormatsTestSupport.h"
#include "tests/compactpdf/rst/formats/LzwTestSupport.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

using Rgb = std::array<uint8_t, 3>;

struct GifLayout {
    std::string version = "GIF89a";
    int width = 0;
    int height = 0;
    std::vector<Rgb> global; ///< size a power of two from 2 to 256, or empty for none
    std::vector<Rgb> local;  ///< the same
    bool interlaced = false;
    bool extension = false; ///< a graphic control extension before the image
    int minCodeSize = 8;
    std::vector<uint8_t> pixels; ///< indices in image order, row after row
};

inline int table_bits(size_t entries) {
    int bits = 1;
    while ((size_t{1} << bits) < entries)
        ++bits;
    return bits;
}

inline void put_table(std::vector<uint8_t>& out, const std::vector<Rgb>& table) {
    for (const Rgb& e : table)
        out.insert(out.end(), e.begin(), e.end());
}

/// Rows in stored order: image order, or the four interlace passes.
inline std::vector<int> stored_rows(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int r = 0; r < height; ++r)
            rows.push_back(r);
        return rows;
    }
    const int starts[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (int r = starts[p]; r < height; r += steps[p])
            rows.push_back(r);
    return rows;
}

/// Everything up to and including the image descriptor and its local table.
inline std::vector<uint8_t> gif_head(const GifLayout& s) {
    std::vector<uint8_t> out(s.version.begin(), s.version.end());
    formatstest::put_le16(out, static_cast<uint32_t>(s.width));
    formatstest::put_le16(out, static_cast<uint32_t>(s.height));
    out.push_back(s.global.empty() ? 0 : static_cast<uint8_t>(0x80 | (table_bits(s.global.size()) - 1)));
    out.push_back(0);
    out.push_back(0);
    put_table(out, s.global);
    if (s.extension)
        out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, 3, 0});
    out.push_back(0x2C);
    formatstest::put_le16(out, 0);
    formatstest::put_le16(out, 0);
    formatstest::put_le16(out, static_cast<uint32_t>(s.width));
    formatstest::put_le16(out, static_cast<uint32_t>(s.height));
    uint8_t flags = s.interlaced ? 0x40 : 0;
    if (!s.local.empty())
        flags = static_cast<uint8_t>(flags | 0x80 | (table_bits(s.local.size()) - 1));
    out.push_back(flags);
    put_table(out, s.local);
    return out;
}

inline std::vector<uint8_t> gif_file(const GifLayout& s) {
    std::vector<uint8_t> out = gif_head(s);
    std::vector<uint8_t> stored;
    for (int r : stored_rows(s.height, s.interlaced))
        stored.insert(stored.end(), s.pixels.begin() + r * s.width, s.pixels.begin() + (r + 1) * s.width);
    out.push_back(static_cast<uint8_t>(s.minCodeSize));
    lzwtest::EncodeOptions o;
    o.minCodeSize = s.minCodeSize;
    const std::vector<uint8_t> code = lzwtest::sub_blocks(lzwtest::encode(stored, o));
    out.insert(out.end(), code.begin(), code.end());
    out.push_back(0x3B);
    return out;
}

} // namespace giftest
