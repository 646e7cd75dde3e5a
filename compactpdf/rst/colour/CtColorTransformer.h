#pragma once

#include "compactpdf/rst/colour/ColorTransformer.h"
#include "compactpdf/rst/colour/SampleTraits.h"

/// A transformer between the sample types In and Out. Implements the layout queries of the sample types
/// and transform, which views the line memory as arrays of the storage types and calls the typed kernel
/// transform_samples. For 1-bit samples the kernel receives the byte pointers of the runs, which start at
/// bit position 0 (the most significant bit of the first byte), and addresses samples through
/// SampleTraits<UIntNBit<1>>.
template <class In, class Out> class CtColorTransformer : public ColorTransformer {
public:
    using InSample = typename SampleTraits<In>::Storage;
    using OutSample = typename SampleTraits<Out>::Storage;

    unsigned int bits() const override { return SampleTraits<Out>::kBits; }
    int sample_kind() const override { return SampleTraits<Out>::kKind; }
    unsigned int input_bits() const override { return SampleTraits<In>::kBits; }
    int input_sample_kind() const override { return SampleTraits<In>::kKind; }

    void transform(const void* src, void* dst, unsigned int pixels) const override {
        transform_samples(static_cast<const InSample*>(src), static_cast<OutSample*>(dst), pixels);
    }

    /// The typed kernel: reads pixels x input_channels() samples at src, writes pixels x channels() at dst.
    virtual void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const = 0;
};
