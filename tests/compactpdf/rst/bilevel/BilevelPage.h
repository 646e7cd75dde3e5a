#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rsttest {

/// A 1-bit page: rows packed most significant bit first, (width + 7) / 8 bytes each, 1 = black, padding
/// bits clear.
struct BilevelPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;

    int row_bytes() const { return (width + 7) / 8; }
    const uint8_t* row(int y) const { return bits.data() + static_cast<size_t>(y) * row_bytes(); }
    uint8_t* row(int y) { return bits.data() + static_cast<size_t>(y) * row_bytes(); }
    bool pixel(int x, int y) const { return (row(y)[x / 8] >> (7 - x % 8)) & 1; }
    void set(int x, int y) { row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }
};

/// Kinds of generated page content.
enum class PageKind { White, Black, Random, Text };

/// A generated page: all white, all black, random runs (density: chance that a pixel differs from its
/// left neighbour, with lines correlated to the line above as scanned pages are), or text-like strokes.
BilevelPage make_page(PageKind kind, int width, int height, double density, uint32_t seed);

/// Short name of a page for traces.
std::string describe(PageKind kind, int width, int height, double density);

} // namespace rsttest
