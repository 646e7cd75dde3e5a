#pragma once
// Small PNG files made by the tests (PNG specification, 5.3 chunks; 8-bit RGBA, filter None).

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace ui_test {

using Bytes = std::vector<unsigned char>;

inline void putBigEndian32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<unsigned char>(v >> s));
}

// A PNG chunk with its length and CRC (PNG specification, 5.3).
inline void chunk(Bytes& out, const char* type, const Bytes& data) {
    putBigEndian32(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An 8-bit RGBA PNG of the given size; `pixels` is width × height RGBA quadruples.
inline Bytes makePng(uint32_t width, uint32_t height, const Bytes& pixels) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    putBigEndian32(ihdr, width);
    putBigEndian32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // depth 8, colour type 6 (RGBA)
    chunk(out, "IHDR", ihdr);
    Bytes raw;
    for (uint32_t y = 0; y < height && !pixels.empty(); ++y) {
        raw.push_back(0); // filter type None
        raw.insert(raw.end(), pixels.begin() + y * width * 4, pixels.begin() + (y + 1) * width * 4);
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(size);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

} // namespace ui_test
