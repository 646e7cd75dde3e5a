#pragma once

// What the three CCITT encoder nodes share: the checks of their factories.

#include "compactpdf/rst/bilevel/RstEncodeRLEToCCITTBW.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"

#include <cstdint>

namespace rst_ccitt_node {

// Widest line whose code capacity and run buffers still have 32-bit sizes.
inline constexpr int32_t kMaxWidth = 268435455;

/// Checks source for a CCITT encoder and, for packed lines, puts a run-line encoder in front. Answers the
/// run-line reader to code from, or null after a report under text (-2 no reader, -3 not a 1-bit,
/// 1-sample, reversed-gray image of packed or run lines of a usable size); *header gets its header.
inline RstRead* run_line_source(RstRoot* source, const char* text, RstHeader* header) {
    if (dynamic_cast<RstRead*>(source) == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    RstHeader h(source);
    const bool layout = h.bits_per_sample == 1 && h.samples_per_pixel == 1;
    const bool polarity = h.color_type != nullptr && h.color_type->is_gray_reverse();
    const bool coding = h.coding == RstHeader::CODING_RAW || h.coding == RstHeader::CODING_RLE_BILEVEL;
    if (!layout || !polarity || !coding || h.width < 1 || h.width > kMaxWidth || h.height < 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    *header = h;
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        return static_cast<RstRead*>(source);
    }
    return static_cast<RstRead*>(RstEncodeRLE::create(source));
}

} // namespace rst_ccitt_node
