#pragma once
// Reader of Windows bitmap files and bitmap resources (the same data without the 14-byte file
// header): BITMAPINFOHEADER and later headers, 1, 4, 8, 24 and 32 bits a pixel, uncompressed,
// bottom-up or top-down. Every size is checked against the bytes present before anything is
// allocated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdui {

struct DecodedBitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;         // as stored
    std::vector<uint32_t> pixels; // top-down rows of COLORREF values (0x00BBGGRR)
};

class BmpReader {
public:
    /// Decodes `data`; false with `error` naming the field and what was found when the bytes are
    /// not a bitmap this reader takes (compressed, truncated, a size past the end, over 16384).
    static bool decode(const uint8_t* data, size_t size, DecodedBitmap& out, std::string& error);
};

} // namespace sdui
