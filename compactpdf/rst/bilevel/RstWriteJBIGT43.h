#pragma once

#include "compactpdf/rst/bilevel/RstEncodeJBIGT43Option.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstRoot.h"

/// The writer node that codes a pipeline's colour, gray or palette lines as colour JBIG (ITU-T T.43) into a
/// storage.
class RstWriteJBIGT43 {
public:
    /// A writer node over source (raw lines of a kind RstPushWriteT43 takes) writing to storage (not
    /// owned); the caller calls write() until false and releases it, which ends the stream. Null after a
    /// report under "RstWriteJBIGT43::create()": -5 for a source of already coded data, -2 for a null source
    /// or one that is not a reader, a null or bad storage; the push writer's refusals as it reports them.
    /// option may be null (stripes of 128 lines, 200 dpi, planes interleaved). reverseBits writes least
    /// significant bit first. Takes ownership of source.
    static RstRoot* create(RstRoot* source, OutputStorage* storage, const RstEncodeJBIGT43Option* option,
                           bool reverseBits);
};
