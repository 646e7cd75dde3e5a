/*
 * One channel count, fixed at construction, serves as input and output width, so the same stride
 * walks both buffers and a copy of the object can answer as the inverse.
 */
#pragma once

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"

#include <new>

/// Reverses the channel order of each pixel (RGB to BGR and back); its own inverse.
template <class T> class CtReverseChannel : public CtColorTransformerMToN<T, T> {
public:
    using Sample = typename SampleTraits<T>::Storage;

    explicit CtReverseChannel(uint32_t channels) : CtColorTransformerMToN<T, T>(channels, channels) {}

    InverseResult inverse() const override { return InverseResult{this->clone(), 0}; }
    ColorTransformer* clone() const override { return new (std::nothrow) CtReverseChannel(*this); }

    void transform_samples(const Sample* src, Sample* dst, unsigned int pixels) const override {
        const size_t m = this->m_inputChannels;
        for (size_t p = 0; p < pixels; ++p) {
            const Sample* s = src + p * m;
            Sample* d = dst + p * m;
            for (size_t j = 0; j < m; ++j) {
                // The buffers must not overlap: with m = 3, d[0] = s[2] would overwrite s[0]
                // before d[2] reads it.
                d[j] = s[m - 1 - j];
            }
        }
    }
};
