#pragma once

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

namespace rstgeometry {

/// The mirror forms' factory steps: -2 text for a source that cannot be read, -3 text unless
/// accepts(header); then the node make(reader) builds, ended with rst_create_end.
template <class Accepts, class Make>
RstRoot* create_mirror_form(RstRoot* source, const char* text, Accepts&& accepts, Make&& make) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    if (!accepts(h)) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(make(reader), guard);
}

/// Run-length coded single-sample bilevel lines.
inline bool rle_bilevel(const RstHeader& h) {
    return h.coding == RstHeader::CODING_RLE_BILEVEL && h.bits_per_sample == 1 && h.samples_per_pixel == 1;
}

} // namespace rstgeometry
