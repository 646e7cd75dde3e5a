#pragma once

// Checksums that pin the exact bytes a stage makes today. The kernels behind these stages are tuned for
// speed; each must keep giving the same bytes, so a changed checksum is a fault, not a new baseline.
// On a mismatch the test writes the actual bytes beside the expected checksum for inspection.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rsttest {

/// 64-bit FNV-1a of bytes.
inline uint64_t fnv1a64(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ data[i]) * 0x100000001b3ull;
    }
    return h;
}

inline uint64_t fnv1a64(const std::vector<uint8_t>& bytes) {
    return fnv1a64(bytes.data(), bytes.size());
}

/// Expects bytes to hash to expected; otherwise writes them to <tmp>/golden_<name>.bin and fails with
/// the actual checksum.
inline void expect_checksum(const std::string& name, const std::vector<uint8_t>& bytes, uint64_t expected) {
    const uint64_t actual = fnv1a64(bytes);
    if (actual == expected) {
        return;
    }
    const std::string path = ::testing::TempDir() + "golden_" + name + ".bin";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        }
        std::fclose(f);
    }
    char text[64];
    std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(actual));
    ADD_FAILURE() << name << ": " << bytes.size() << " bytes hash to " << text << ", written to " << path;
}

/// A colour test page of interleaved 8-bit RGB: smooth gradients, hard-edged dark strokes like text, a
/// saturated band and a noisy patch (large coefficients, values at both ends of the range). Deterministic.
inline std::vector<uint8_t> golden_colour_page(int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 3);
    uint32_t seed = 12345u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 0xFF);
            uint8_t* p = &px[(static_cast<size_t>(y) * width + x) * 3];
            int r = (x * 255) / (width - 1);
            int g = (y * 255) / (height - 1);
            int b = ((x + y) * 3) & 0xFF;
            if ((y / 7) % 5 == 1 && (x / 3) % 4 != 0 && x > width / 10) {
                r = 20; // text-like strokes
                g = 10;
                b = 30 + (x & 15);
            }
            if (y > height / 2 && y < height / 2 + 9) {
                r = 255; // a saturated band
                g = 0;
                b = 255;
            }
            if (x > width * 2 / 3 && y > height * 2 / 3) {
                r = noise; // a noisy patch
                g = 255 - noise;
                b = (noise * 7) & 0xFF;
            }
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(b);
        }
    }
    return px;
}

} // namespace rsttest
