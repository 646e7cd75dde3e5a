#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>
#include <vector>

/// Puts strip results back together into one image: strip i is pasted (or, with overlapping strips,
/// ORed) at row i x step over a constant background of the merged image's header.
class RstMergeStrip {
public:
    /// The merged reader. A strip that reaches below the merged image delivers only its rows inside it.
    /// Null after a report: -2 "RstMergeStrip::create()" for no strips, a null strip or a null colour, or
    /// the reports of the pixel operations. Takes ownership of the strips.
    static RstRoot* create(const std::vector<RstRoot*>& strips, const RstHeader& header, uint32_t step,
                           uint32_t overlap, const uint8_t* colour);
};
