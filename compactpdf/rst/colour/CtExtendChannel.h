#pragma once

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"
#include "compactpdf/rst/colour/CtSelectChannel.h"

#include <new>

/// Widens each pixel from M to N channels: offset fill samples, the M source samples, then fill samples
/// up to N (offset + M <= N).
template <class T> class CtExtendChannel : public CtColorTransformerMToN<T, T> {
public:
    using Sample = typename SampleTraits<T>::Storage;

    CtExtendChannel(uint32_t inputChannels, uint32_t outputChannels, uint32_t offset, Sample fill)
        : CtColorTransformerMToN<T, T>(inputChannels, outputChannels), m_offset(offset), m_fill(fill) {}

    /// The selection of the source channels again.
    InverseResult inverse() const override {
        return InverseResult{new (std::nothrow)
                                 CtSelectChannel<T>(this->m_outputChannels, this->m_inputChannels, m_offset),
                             0};
    }
    ColorTransformer* clone() const override { return new (std::nothrow) CtExtendChannel(*this); }

    void transform_samples(const Sample* src, Sample* dst, unsigned int pixels) const override {
        using S = SampleTraits<T>;
        const size_t m = this->m_inputChannels;
        const size_t n = this->m_outputChannels;
        for (size_t p = 0; p < pixels; ++p) {
            size_t j = 0;
            for (; j < m_offset; ++j) {
                S::set(dst, p * n + j, m_fill);
            }
            for (size_t k = 0; k < m; ++k, ++j) {
                S::set(dst, p * n + j, S::get(src, p * m + k));
            }
            for (; j < n; ++j) {
                S::set(dst, p * n + j, m_fill);
            }
        }
    }

private:
    uint32_t m_offset;
    Sample m_fill;
};
