#pragma once

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"
#include "compactpdf/rst/colour/CtSelectChannel.h"

#include <new>

/// Copies the M channels of each pixel and appends one channel: the sample that wins Compare against
/// every other (with std::greater, the largest; the earliest on ties). N = M + 1.
template <class T, class Compare> class CtAppendChannelOperation : public CtColorTransformerMToN<T, T> {
public:
    using Sample = typename SampleTraits<T>::Storage;

    explicit CtAppendChannelOperation(uint32_t inputChannels)
        : CtColorTransformerMToN<T, T>(inputChannels, inputChannels + 1) {}

    /// The selection of the first M channels.
    InverseResult inverse() const override {
        return InverseResult{
            new (std::nothrow) CtSelectChannel<T>(this->m_outputChannels, this->m_outputChannels - 1, 0), 0};
    }
    ColorTransformer* clone() const override { return new (std::nothrow) CtAppendChannelOperation(*this); }

    void transform_samples(const Sample* src, Sample* dst, unsigned int pixels) const override {
        using S = SampleTraits<T>;
        const size_t m = this->m_inputChannels;
        const size_t n = this->m_outputChannels;
        const Compare better{};
        for (size_t p = 0; p < pixels; ++p) {
            Sample best = S::get(src, p * m);
            for (size_t k = 0; k < m; ++k) {
                const Sample v = S::get(src, p * m + k);
                S::set(dst, p * n + k, v);
                if (better(v, best)) {
                    best = v;
                }
            }
            S::set(dst, p * n + m, best);
        }
    }
};
