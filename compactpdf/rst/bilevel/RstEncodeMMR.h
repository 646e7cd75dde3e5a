#pragma once

#include "compactpdf/rst/bilevel/RstEncodeCCITTNodeT_internal.h"
#include "compactpdf/rst/bilevel/RstEncodeMMRLine.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"

/// Pipeline node that codes a 1-bit image as ITU-T T.6 (MMR): reading it yields code bytes. A consumer reads
/// with a buffer of line_bytes() bytes until read answers 0; the answers, in order, make the whole code,
/// end-of-data marker and final padded byte included. Its source delivers run lines; raw 1-bit input gets
/// an RstEncodeRLE in front.
class RstEncodeMMR : public RstEncodeCCITTNodeT<RstEncodeMMRLine, RstHeader::CODING_MMR> {
public:
    /// The encoder over source, or null after a report under "RstEncodeMMR::create()": -2 for a null
    /// source or one that is not a reader, -3 for a source that is not a 1-bit, 1-sample, reversed-gray
    /// image (1 = black) of packed lines or run lines. option may be null (the defaults); the caller keeps
    /// it. Takes ownership of source.
    static RstRoot* create(RstRoot* source, const RstMMROption* option);

private:
    RstEncodeMMR(RstRead* source, int32_t width, int32_t height, const RstMMROption& option);
};
