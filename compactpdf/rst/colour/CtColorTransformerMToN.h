/*
 * Keeps the two channel counts that derived kernels use as strides, m_inputChannels through the
 * source and m_outputChannels through the destination.
 */
#pragma once

#include "compactpdf/rst/colour/CtColorTransformer.h"

#include <cstdint>

/// A channel-mixing transformer from M input channels to N output channels.
template <class In, class Out> class CtColorTransformerMToN : public CtColorTransformer<In, Out> {
public:
    // Stores the counts as given; a derived class must pass the ones its kernel steps by.
    CtColorTransformerMToN(uint32_t inputChannels, uint32_t outputChannels)
        : m_inputChannels(inputChannels), m_outputChannels(outputChannels) {}
    unsigned int input_channels() const override { return m_inputChannels; }
    unsigned int channels() const override { return m_outputChannels; }
    bool is_valid() const override { return true; }

protected:
    uint32_t m_inputChannels;
    uint32_t m_outputChannels;
};
