#pragma once

#include "compactpdf/rst/colour/CtUpperBoundLUT.h"

#include <new>

/// A per-channel lookup table with an entry for every input value (256 per channel for 8-bit input,
/// 65536 for 16-bit input).
template <class In, class Out> class CtLUT : public CtUpperBoundLUT<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::OutSample;
    static constexpr uint32_t kEntries = 1u << SampleTraits<In>::kBits;

    /// M tables copied from table (channel-major, kEntries each), or zero-filled when table is null.
    CtLUT(uint32_t channels, const OutSample* table) : CtUpperBoundLUT<In, Out>(kEntries, channels, table) {}

    ColorTransformer* clone() const override {
        try {
            return new CtLUT(*this);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
};
