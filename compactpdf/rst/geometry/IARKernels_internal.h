#pragma once

// Line kernels of the integer area reduction in height: output byte k is (n / 2 + sum) / n, the sum running
// over byte k of n source rows.
// The plain kernels keep 32-bit sums and divide. The fast ones serve n <= 256: the sums of n rows of bytes
// then fit 16 bits (255 x 256 < 2^16), which doubles the bytes a vector adds at once, and the mean is one
// multiplication by m = ceil(2^24 / n) and a shift: for N = n / 2 + sum <= 255.5 n the product N m stays
// below 2^32, and floor(N m / 2^24) = floor(N / n) because N m / 2^24 exceeds N / n by less than
// N / 2^24 <= 255.5 n / 2^24, which is below 1 / n for n <= 256 (n^2 < 2^24 / 255.5), while the fraction of
// N / n is at most 1 - 1 / n.

#include <cstddef>
#include <cstdint>

namespace rst_iar {

/// The largest factor the fast kernels serve.
constexpr uint32_t kFastFactorMax = 256;

/// sum[k] = row[k] (first) or sum[k] += row[k], k < n.
void add_row_plain(uint32_t* sum, const uint8_t* row, size_t n, bool first);
/// out[k] = (factor / 2 + sum[k]) / factor.
void mean_plain(uint8_t* out, const uint32_t* sum, size_t n, uint32_t factor);

/// As add_row_plain with 16-bit sums (at most kFastFactorMax rows).
void add_row_fast(uint16_t* sum, const uint8_t* row, size_t n, bool first);
/// As mean_plain for 16-bit sums and factor 2 .. kFastFactorMax.
void mean_fast(uint8_t* out, const uint16_t* sum, size_t n, uint32_t factor);

} // namespace rst_iar
