#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Integer area reduction of an uncoded 8-bit image in both directions: each output sample is the rounded
/// mean of an x factor by y factor block of source samples.
class RstScaleIAR {
public:
    /// RstScaleWidthIAR::create(RstScaleHeightIAR::create(source, yFactor), xFactor): height first.
    /// -2 "RstScaleIAR::create()" for a null source or a zero factor; factors of 1 answer the source
    /// itself. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t xFactor, uint32_t yFactor);
};
