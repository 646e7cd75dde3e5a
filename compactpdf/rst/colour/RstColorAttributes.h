#pragma once

#include "compactpdf/rst/colour/ColorOutputAttributes.h"

#include <cstdint>

class RstRoot;

/// The bits per sample, samples per pixel and sample format of a reader's header, presented as the
/// attributes a transformer factory picks its instance from.
class RstColorAttributes : public ColorOutputAttributes {
public:
    /// Asks reader (not null) for its header once.
    explicit RstColorAttributes(RstRoot* reader);
    /// The given values.
    RstColorAttributes(uint32_t bits, uint32_t channels, int sampleKind)
        : m_bits(bits), m_channels(channels), m_sampleKind(sampleKind) {}

    unsigned int bits() const override { return m_bits; }
    unsigned int channels() const override { return m_channels; }
    int sample_kind() const override { return m_sampleKind; }

private:
    uint32_t m_bits;
    uint32_t m_channels;
    int m_sampleKind;
};
