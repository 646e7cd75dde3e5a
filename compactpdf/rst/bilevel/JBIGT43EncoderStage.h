#pragma once

#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/JBIGT43Layout.h"
#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

/// The callback-struct encoder stage of colour JBIG (ITU-T T.43): start (stage, VantleCodingHeader*, whose
/// value is the resolution in dots per inch and whose colour map is the palette of 8-bit ITU Lab indices)
/// writes the T.43 marker segments and the JBIG header; write (stage, line) takes one pixel line and codes
/// the planes a stripe (or, planes one after the other, the whole image) at a time; after the last line
/// the stream is ended with 0xFF 0xA9. free finishes and frees the stage.
struct JBIGT43EncoderStage {
    VantleStage head;
    int32_t input_line_bytes;
    int32_t plane_line_bytes;
    JBIGContext* context;
    RillowStream* stream;
    int32_t l0;
    uint8_t mx;
    uint8_t options;
    JBIGT43Layout layout;
    int32_t width;
    int32_t height;
    int32_t resolution;
    uint8_t** planes; ///< one buffer of buffer_lines rows per plane
    int32_t buffer_lines;
    uint8_t smid;
    int32_t stripe_lines;
    int32_t lines_coded;
    int32_t lines_received;
    int32_t cycle_lines;
};

/// A new encoder stage writing to stream (reserved is ignored); on an allocation failure the stream goes
/// back to where it was and the status stage of -1 is answered.
VantleStage* rstCreateJBIGT43Encoder(RillowStream* stream, int32_t reserved, int32_t l0, int32_t mx,
                                     int32_t options);
