#pragma once
// The most pixels a page may have. Every page the scanners of the product family deliver passes (an A3
// page at 600 dpi has about 70 million); a page above it is refused before anything of its size is
// allocated or decoded, whatever format it comes in, so that a few bytes of input that claim a huge page
// cost nothing. The exports state the same number (KQMRCPDF.h).

#include <cstdint>

/// 2^27 pixels (134,217,728): an A3 page at 600 dpi has room to spare, as have ImageMagick's default
/// 128 megapixels.
constexpr uint64_t kRstPagePixelLimit = uint64_t{1} << 27;

/// Whether a page or image of width x height pixels is within the limit (0 sides are; no side is
/// negative here).
constexpr bool rst_pixels_within_limit(uint64_t width, uint64_t height) {
    return width == 0 || height <= kRstPagePixelLimit / width;
}
