#pragma once

// Line kernels of the projection reducers. A reduced sample is the covered source area's weighted sum
// (weights in 1/4096 of a source pixel, adding up to the footprint span s) rounded to the mean:
//   out = (2048 + sum * 4096 / s) >> 12
// With 0 <= sum <= 255 s this is floor((2 sum + s) / (2 s)), which MeanDivider computes by one
// multiplication with a reciprocal fixed once per image: for a divisor D = 2 s and the shift
// k = 31 + floor(log2 D), m = ceil(2^k / D) gives floor(N m / 2^k) = floor(N / D) for every N < 2^k / D,
// because the error N (m D - 2^k) / (D 2^k) stays below 1 / D; N < 256 D holds and 256 D <= 2^k / D
// while D <= 2^22, that is for spans up to 2^21 (reductions by less than 512). Larger spans, and the
// sums of such spans that leave 32 bits, take the division.
// Whole rows of sums go faster in single precision where N < 2^24 (spans below 32832, reductions by less
// than 8): N and its float are equal, the float estimate of N / D is off by less than 2^-15, so its
// truncation is the quotient or one of its neighbours, and one integer remainder test settles it.
// Spans up to 13107 (D = 2 s <= 26214) need no remainder test when the inverse is rounded up: with
// inv = (1 + e) / D, 0 <= e < 2^-23, the product N inv is at least N / D, so it never falls below an exact
// quotient q, and for N / D <= q + 1 - 1/D it stays below q + 1 - (1/D - 255.5 x 2^-23) <= q + 1 - 2^-17
// (as 1/D >= 5 x 2^-17), which rounds below q + 1 (float spacing under 256 is 2^-16): its truncation is q.
// A reduced row of a few source rows is made in one pass (weighted sums kept in registers, never stored).
// A reduced colour line takes each output pixel's source pixels as a fixed number of taps (groups of four
// pixels, absent taps weighing 0) so that one byte shuffle and two 16-bit multiply-adds give its three sums.

#include <cstddef>
#include <cstdint>

namespace rst_projection {

class MeanDivider {
public:
    explicit MeanDivider(int64_t span);

    /// True when the span allows 32-bit sums and the reciprocal.
    bool fast() const { return m_multiplier != 0; }
    /// The rounded mean of a sum over the span (fast() only).
    uint8_t operator()(uint32_t sum) const {
        const uint64_t n = 2 * static_cast<uint64_t>(sum) + m_span;
        return static_cast<uint8_t>((n * m_multiplier) >> m_shift);
    }
    /// The same by division, for any span.
    uint8_t divide(int64_t sum) const { return static_cast<uint8_t>((2048 + sum * 4096 / m_span) >> 12); }

    /// True when whole rows may use the single-precision estimate.
    bool single_precision() const { return m_multiplier != 0 && 511 * m_span < (int64_t{1} << 24); }
    float inverse() const { return 1.0f / static_cast<float>(2 * m_span); }
    /// True when rows may truncate N x inverse_up() without the remainder test.
    bool truncating() const { return single_precision() && m_span <= kLargestTruncatingSpan; }
    /// 1 / (2 span) rounded up to a float.
    float inverse_up() const;

    static constexpr int64_t kLargestTruncatingSpan = 13107;

    uint64_t multiplier() const { return m_multiplier; }
    int shift() const { return m_shift; }
    uint32_t span() const { return static_cast<uint32_t>(m_span); }

private:
    int64_t m_span;
    uint64_t m_multiplier = 0;
    int m_shift = 0;
};

/// sum[i] = row[i] * weight.
void start_sums(const uint8_t* row, uint32_t weight, uint32_t* sum, size_t n);
/// sum[i] += row[i] * weight.
void add_sums(const uint8_t* row, uint32_t weight, uint32_t* sum, size_t n);
/// out[i] = divider(sum[i]).
void finish_sums(const uint32_t* sum, const MeanDivider& divider, uint8_t* out, size_t n);

/// The most source rows mean_of_rows takes at once.
constexpr int kMaxFusedRows = 5;
/// out[i] = divider(sum over k < count of rows[k][i] * weights[k]), for 2 <= count <= kMaxFusedRows and a
/// divider whose rows take single precision; answers false and writes nothing otherwise.
bool mean_of_rows(const uint8_t* const* rows, const uint32_t* weights, int count, const MeanDivider& divider,
                  uint8_t* out, size_t n);

/// Tap groups of four source pixels per output pixel that colour_tap_sums serves.
constexpr int kMaxTapGroups = 2;
/// True when this processor runs colour_tap_sums (x86-64 with SSSE3).
bool colour_tap_sums_available();
/// For each output pixel i of n: sums[3 i + c] = sum over t < 4 groups of weights[8 groups i + t] x
/// line[offsets[i] + 3 t + c], where weights holds per group the four tap weights twice. Reads 16 bytes
/// from line + offsets[i] + 12 g for each group g, and writes sums[3 n] too: the caller pads both.
/// Weights are at most 4096 and each sum below 2^31. Only where colour_tap_sums_available().
void colour_tap_sums(const uint8_t* line, const uint32_t* offsets, const int16_t* weights, int groups,
                     uint32_t* sums, size_t n);

} // namespace rst_projection
