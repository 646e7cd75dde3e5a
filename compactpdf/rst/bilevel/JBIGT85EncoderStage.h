#pragma once

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

/// The callback-struct encoder stage of bilevel JBIG (ITU-T T.85): start (stage, VantleCodingHeader*) writes
/// the header, write (stage, line) codes one line, free finishes and frees the stage. Each answers 1 or a
/// library status.
struct JBIGT85EncoderStage {
    VantleStage head;
    int32_t line_bytes;
    int32_t reserved;
    JBIGContext* context;
    RillowStream* stream; ///< where the code goes (not owned)
    int32_t l0;
    uint8_t mx;
    uint8_t options;
    int32_t lines; ///< lines coded so far
};

/// A new encoder stage writing to stream; the reserved argument is ignored. On an allocation failure the
/// stream goes back to where it was and the status stage of -1 is answered.
VantleStage* rstCreateJBIGT85Encoder(RillowStream* stream, int32_t reserved, int32_t l0, int32_t mx,
                                     int32_t options);
