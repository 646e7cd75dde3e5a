#pragma once

// Line kernels of the 8-bit fixed-point matrix transformers. Each computes, per pixel and output j,
//   x = off[j] + sum over k of coef[j * M + k] * in[k]   (modulo 2^32)
//   out[j] = (clip(int32(x), 0, 0xFF000) + 2048) >> 12
// which is the FixedReal<long, 12> arithmetic of the matrix transformers, so the result is the same
// whichever kernel or instruction set runs it. coef holds the raw fixed-point coefficients.

#include <cstddef>
#include <cstdint>

namespace rst_colour_kernels {

void fixed12_3to3(const int32_t* coef, const uint32_t* off, const uint8_t* src, uint8_t* dst, size_t pixels);
/// The loop kernel of 3 to 3, without the 16-bit vector path that fixed12_3to3 takes on AVX2 when every
/// coefficient fits in 16 bits; the two give the same bytes.
void fixed12_3to3_portable(const int32_t* coef, const uint32_t* off, const uint8_t* src, uint8_t* dst,
                           size_t pixels);
void fixed12_3to1(const int32_t* coef, const uint32_t* off, const uint8_t* src, uint8_t* dst, size_t pixels);
void fixed12_1to3(const int32_t* coef, const uint32_t* off, const uint8_t* src, uint8_t* dst, size_t pixels);

/// The kernel of an M to N shape, or null for a shape without one.
using Fixed12Kernel = void (*)(const int32_t*, const uint32_t*, const uint8_t*, uint8_t*, size_t);
constexpr Fixed12Kernel fixed12_kernel(unsigned inputs, unsigned outputs) {
    return inputs == 3 && outputs == 3   ? fixed12_3to3
           : inputs == 3 && outputs == 1 ? fixed12_3to1
           : inputs == 1 && outputs == 3 ? fixed12_1to3
                                         : nullptr;
}

} // namespace rst_colour_kernels
