#pragma once

#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <random>
#include <vector>

namespace rsttest {

/// Packed 1-bit line (most significant bit first) of the given pixels.
inline std::vector<uint8_t> pack_bits(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> line((pixels.size() + 7) / 8, 0);
    for (size_t x = 0; x < pixels.size(); ++x) {
        if (pixels[x]) {
            line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    }
    return line;
}

/// Maximal runs of set pixels, found pixel by pixel (the slow reference).
inline std::vector<RstRLERun> runs_of(const std::vector<uint8_t>& pixels) {
    std::vector<RstRLERun> runs;
    for (size_t x = 0; x < pixels.size(); ++x) {
        if (pixels[x] && (x == 0 || !pixels[x - 1])) {
            runs.push_back(RstRLERun{static_cast<int32_t>(x), static_cast<int32_t>(x)});
        }
        if (pixels[x]) {
            runs.back().end = static_cast<int32_t>(x);
        }
    }
    return runs;
}

/// Random pixels of a width: density is the chance that a pixel differs from its left neighbour, so
/// small densities make long runs.
inline std::vector<uint8_t> random_pixels(std::mt19937& rng, int width, double density) {
    std::bernoulli_distribution flip(density);
    std::vector<uint8_t> pixels(static_cast<size_t>(width));
    uint8_t colour = flip(rng) ? 1 : 0;
    for (auto& p : pixels) {
        if (flip(rng)) {
            colour ^= 1;
        }
        p = colour;
    }
    return pixels;
}

} // namespace rsttest
