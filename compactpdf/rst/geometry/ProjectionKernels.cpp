#include "compactpdf/rst/geometry/ProjectionKernels_internal.h"

#include "compactpdf/rst/framework/KernelDispatch.h"

namespace rst_projection {

MeanDivider::MeanDivider(int64_t span) : m_span(span) {
    if (span < 1 || span > (int64_t{1} << 21)) {
        return;
    }
    const uint64_t d = 2 * static_cast<uint64_t>(span);
    int log2 = 0;
    while ((d >> (log2 + 1)) != 0) {
        ++log2;
    }
    m_shift = 31 + log2;
    m_multiplier = ((uint64_t{1} << m_shift) + d - 1) / d;
}

RST_KERNEL_CLONES void start_sums(const uint8_t* row, uint32_t weight, uint32_t* sum, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        sum[i] = row[i] * weight;
    }
}

RST_KERNEL_CLONES void add_sums(const uint8_t* row, uint32_t weight, uint32_t* sum, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        sum[i] += row[i] * weight;
    }
}

RST_KERNEL_CLONES void finish_sums(const uint32_t* sum, const MeanDivider& divider, uint8_t* out, size_t n) {
    if (divider.single_precision()) {
        const float inverse = divider.inverse();
        const auto span = static_cast<int32_t>(divider.span());
        const int32_t d = 2 * span;
        for (size_t i = 0; i < n; ++i) {
            const int32_t numerator = 2 * static_cast<int32_t>(sum[i]) + span;
            int32_t q = static_cast<int32_t>(static_cast<float>(numerator) * inverse);
            const int32_t r = numerator - q * d;
            q += static_cast<int32_t>(r >= d) - static_cast<int32_t>(r < 0);
            out[i] = static_cast<uint8_t>(q);
        }
        return;
    }
    // Both factors fit 32 bits (2 sum + s < 2^30, m <= 2^31): one widening multiplication per sample.
    const auto m = static_cast<uint32_t>(divider.multiplier());
    const int k = divider.shift();
    const uint32_t span = divider.span();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t numerator = 2 * sum[i] + span;
        out[i] = static_cast<uint8_t>((static_cast<uint64_t>(numerator) * m) >> k);
    }
}

} // namespace rst_projection
