#pragma once

#include "compactpdf/rst/colour/CtReverseChannel.h"

/// The reversal with the channel count fixed at compile time (3 or 4), so that its inner loop has a
/// constant length.
template <class T, unsigned int N> class CtReverseChannelN : public CtReverseChannel<T> {
public:
    using Sample = typename SampleTraits<T>::Storage;
    static_assert(N == 3 || N == 4, "three or four channels");

    CtReverseChannelN() : CtReverseChannel<T>(N) {}

    ColorTransformer* clone() const override { return new (std::nothrow) CtReverseChannelN(*this); }

    void transform_samples(const Sample* src, Sample* dst, unsigned int pixels) const override {
        for (size_t p = 0; p < pixels; ++p) {
            const Sample* s = src + p * N;
            Sample* d = dst + p * N;
            for (unsigned int j = 0; j < N; ++j) {
                d[j] = s[N - 1 - j];
            }
        }
    }
};
