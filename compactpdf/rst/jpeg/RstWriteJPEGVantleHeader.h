#pragma once

#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstWriteVantleHeaderBase.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

/// The start record of the JPEG encoder stage, made from an image header and a writer option (init).
/// Building it installs the option's quantisation tables as the encoder's working tables (the Annex K
/// tables when the option carries none); the encoder copies them when its stage starts. The tables are
/// process-wide: two encoders with different tables must not be set up and run interleaved.
class RstWriteJPEGVantleHeader : public RstWriteVantleHeaderBase {
public:
    /// Copies the option (its table set shared) and fills the record. When the record cannot be allocated
    /// it is absent after a report of -1 under "RstWriteJPEGVantleHeader::init()".
    RstWriteJPEGVantleHeader(const RstHeader& header, const RstWriteJPEGOption& option);

    /// The record handed to the encoder's start; null when it could not be made.
    JPEGEncodeStageHeader* record() const { return m_record.get(); }
    /// Whether the option's sampling word was recognised (the divisors are set; otherwise they stay 0).
    bool sampling_known() const { return m_samplingKnown; }
    const RstWriteJPEGOption& option() const { return m_option; }

private:
    void init();

    RstCountedHandle<JPEGEncodeStageHeader> m_record;
    RstWriteJPEGOption m_option;
    bool m_samplingKnown = false;
};
