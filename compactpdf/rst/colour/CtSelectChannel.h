/*
 * Copies a run of neighbouring channels out of wider pixels, addressing samples by element index
 * through SampleTraits. The constructor stores the two channel counts and the start, and the copy
 * loop relies on them without checking the range.
 */
#pragma once

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"

#include <new>

/// Keeps N consecutive channels of each M-channel pixel, starting at first_channel
/// (first_channel + N <= M). A projection: no inverse.
template <class T> class CtSelectChannel : public CtColorTransformerMToN<T, T> {
public:
    using Sample = typename SampleTraits<T>::Storage;

    CtSelectChannel(uint32_t inputChannels, uint32_t outputChannels, uint32_t firstChannel)
        : CtColorTransformerMToN<T, T>(inputChannels, outputChannels), m_firstChannel(firstChannel) {}

    InverseResult inverse() const override { return InverseResult{nullptr, 2}; }
    ColorTransformer* clone() const override { return new (std::nothrow) CtSelectChannel(*this); }

    void transform_samples(const Sample* src, Sample* dst, unsigned int pixels) const override {
        using S = SampleTraits<T>;
        const size_t m = this->m_inputChannels;
        const size_t n = this->m_outputChannels;
        for (size_t p = 0; p < pixels; ++p) {
            for (size_t j = 0; j < n; ++j) {
                // With m = 4, n = 1 and first channel 3, pixel 2 reads element 2 x 4 + 3 = 11 and
                // writes element 2.
                S::set(dst, p * n + j, S::get(src, p * m + m_firstChannel + j));
            }
        }
    }

    uint32_t first_channel() const { return m_firstChannel; }

private:
    uint32_t m_firstChannel;
};
