#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

/// The stage header of the JPEG encoder stage, made from an image header and a writer option. Building it
/// installs the option's quantisation tables as the encoder's working tables (the Annex K tables when the
/// option carries none); the encoder copies them when its stage starts.
class RstWriteJPEGVantleHeader {
public:
    RstWriteJPEGVantleHeader(const RstHeader& header, const RstWriteJPEGOption& option);

    /// The record handed to the encoder's start.
    JPEGEncodeStageHeader* record() { return &m_record; }
    /// Whether the option's sampling word was recognised (the divisors are set).
    bool sampling_known() const { return m_samplingKnown; }
    const RstWriteJPEGOption& option() const { return m_option; }
    const RstColorType* color_type() const { return m_colorType; }

private:
    RstWriteJPEGOption m_option;
    JPEGEncodeStageHeader m_record{};
    const RstColorType* m_colorType;
    bool m_samplingKnown = false;
};
