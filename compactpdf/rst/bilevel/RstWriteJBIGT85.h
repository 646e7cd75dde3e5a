#pragma once

#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstRoot.h"

/// The writer node that codes a pipeline's 1-bit lines as bilevel JBIG (ITU-T T.85) into a storage.
class RstWriteJBIGT85 {
public:
    /// A writer node over source (1-bit raw lines, 1 = black) writing to storage (not owned); the caller
    /// calls write() until false and releases it, which ends the stream. Null after a report under
    /// "RstWriteJBIGT85::create()": -5 for a source of already coded data, -2 for a null source or one
    /// that is not a reader, a null or bad storage; the push writer's refusals as it reports them. option
    /// may be null (stripes of 128 lines, no options). reverseBits writes least significant bit first.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source, OutputStorage* storage, const RstEncodeJBIGT85Option* option,
                           bool reverseBits);
};
