#include "compactpdf/rst/bilevel/JBIGT43Layout.h"

#include "compactpdf/rst/framework/VantleStage.h"

#include <cstring>

JBIGT43Layout JBIGT43Layout::of_mode(int mode, const uint8_t depth[3]) {
    JBIGT43Layout l;
    l.mode = mode;
    switch (mode) {
    case 0: // one bit per colour: RGB, CMY, CMYK
    case 1:
    case 2:
        l.components = mode == 2 ? 4 : 3;
        for (int i = 0; i < l.components; ++i) {
            l.depths[i] = 1;
        }
        l.pixel_type = (l.components << 16) | (mode == 0 ? VANTLE_RGB : VANTLE_CMYK);
        break;
    case 16: // palette indexes
    case 17:
    case 32: // gray scale
        if (depth[0] < 1 || depth[0] > 16) {
            return JBIGT43Layout();
        }
        l.components = 1;
        l.depths[0] = depth[0];
        l.gray_code = mode == 32;
        // Delivered as one byte a pixel whatever the depth (see merge).
        l.pixel_type = (8 << 16) | (mode == 32 ? VANTLE_LSTAR : VANTLE_ITULAB);
        break;
    case 48: // continuous-tone Lab
        for (int i = 0; i < 3; ++i) {
            if (depth[i] < 1 || depth[i] > 16) {
                return JBIGT43Layout();
            }
            l.depths[i] = depth[i];
        }
        l.components = 3;
        l.gray_code = true;
        l.pixel_type = (24 << 16) | VANTLE_ITULAB;
        break;
    default:
        return JBIGT43Layout();
    }
    l.planes = 0;
    for (int i = 0; i < l.components; ++i) {
        l.planes += l.depths[i];
    }
    return l;
}

int JBIGT43Layout::bits_per_pixel() const {
    return planes;
}

int JBIGT43Layout::output_bits_per_pixel() const {
    return mode <= 2 ? planes : 8 * components;
}

void JBIGT43Layout::split(const uint8_t* line, int32_t width, uint8_t* const* planeRows,
                          int64_t rowOffset) const {
    const size_t rowBytes = static_cast<size_t>((width + 7) / 8);
    for (int p = 0; p < planes; ++p) {
        std::memset(planeRows[p] + rowOffset, 0, rowBytes);
    }
    int64_t bit = 0;
    for (int32_t x = 0; x < width; ++x) {
        int plane = 0;
        for (int c = 0; c < components; ++c) {
            uint32_t previous = 0;
            for (int b = 0; b < depths[c]; ++b, ++plane, ++bit) {
                const uint32_t v = (line[bit >> 3] >> (7 - (bit & 7))) & 1u;
                // Gray coding: each plane after the first holds its bit XOR the bit above it.
                const uint32_t coded = gray_code && b > 0 ? (v ^ previous) : v;
                previous = v;
                if (coded) {
                    planeRows[plane][rowOffset + (x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
                }
            }
        }
    }
}

bool JBIGT43Layout::merge(uint8_t* const* planeRows, int64_t rowOffset, int32_t width, uint8_t* line) const {
    if (mode > 2) {
        return merge_bytes(planeRows, rowOffset, width, line);
    }
    const int64_t bits = static_cast<int64_t>(width) * planes;
    std::memset(line, 0, static_cast<size_t>((bits + 7) / 8));
    int64_t bit = 0;
    for (int32_t x = 0; x < width; ++x) {
        for (int plane = 0; plane < planes; ++plane, ++bit) {
            if ((planeRows[plane][rowOffset + (x >> 3)] >> (7 - (x & 7))) & 1u) {
                line[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7));
            }
        }
    }
    return true;
}

bool JBIGT43Layout::merge_bytes(uint8_t* const* planeRows, int64_t rowOffset, int32_t width,
                                uint8_t* line) const {
    const bool palette = mode == 16 || mode == 17;
    uint8_t* out = line;
    for (int32_t x = 0; x < width; ++x) {
        const int64_t at = rowOffset + (x >> 3);
        const int shift = 7 - (x & 7);
        int plane = 0;
        for (int c = 0; c < components; ++c) {
            uint32_t v = 0;
            for (int b = 0; b < depths[c]; ++b, ++plane) {
                const uint32_t coded = (planeRows[plane][at] >> shift) & 1u;
                // Gray coding: bit b is its plane XOR bit b - 1 of the value.
                v = (v << 1) | (gray_code && b > 0 ? (coded ^ (v & 1u)) : coded);
            }
            if (palette) {
                // 12-bit indexes (mode 17) past the 256 entries a palette holds here name no colour the
                // line could carry: the image is refused rather than shown in another entry's colour.
                if (v > 255) {
                    return false;
                }
                *out++ = static_cast<uint8_t>(v);
            } else {
                // Samples of other depths are scaled to 8 bits, rounded to nearest.
                const uint32_t top = (1u << depths[c]) - 1;
                *out++ = static_cast<uint8_t>(depths[c] == 8 ? v : (v * 255 + top / 2) / top);
            }
        }
    }
    return true;
}
