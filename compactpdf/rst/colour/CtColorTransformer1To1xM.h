#pragma once

#include "compactpdf/rst/colour/CtColorTransformer.h"

#include <cstdint>

/// A per-channel transformer over M channels: output sample c of a pixel depends only on input sample c
/// of the same pixel. Such transformers are used through CtTablizedLUT.
template <class In, class Out> class CtColorTransformer1To1xM : public CtColorTransformer<In, Out> {
public:
    explicit CtColorTransformer1To1xM(uint32_t channels) : m_channels(channels) {}
    unsigned int channels() const override { return m_channels; }
    unsigned int input_channels() const override { return m_channels; }
    bool is_valid() const override { return true; }

protected:
    uint32_t m_channels;
};
