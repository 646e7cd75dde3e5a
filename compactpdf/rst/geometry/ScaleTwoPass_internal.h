#pragma once

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <cstdint>

namespace rstgeometry {

/// Chains a height and a width scaler over reader in the order every two-pass scaling uses: a height
/// reduction (new height below the input's, unsigned) comes first and the width pass runs on its output;
/// otherwise the width pass comes first. The chain is ended under guard. Answers null when a pass fails
/// (that pass has reported).
template <class HeightFn, class WidthFn>
RstRoot* scale_two_pass(RstRoot* reader, int32_t newWidth, int32_t newHeight, RstCreateGuard& guard,
                        HeightFn height, WidthFn width) {
    const RstHeader h(reader);
    RstRoot* node = nullptr;
    if (static_cast<uint32_t>(newHeight) < static_cast<uint32_t>(h.height)) {
        node = height(reader, static_cast<uint32_t>(newHeight));
        if (node != nullptr) {
            node = width(node, newWidth);
        }
    } else {
        node = width(reader, newWidth);
        if (node != nullptr) {
            node = height(node, static_cast<uint32_t>(newHeight));
        }
    }
    if (node == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(node, guard);
}

/// The two-pass fronts that take uncoded sources of any depth: -2 text for a null source or a zero size,
/// run-length bilevel lines to runs(reader, w, h), -3 text for another coding; then scale_two_pass.
template <class HeightFn, class WidthFn, class RunsFn>
RstRoot* scale_two_pass_raw(RstRoot* reader, int32_t newWidth, int32_t newHeight, const char* text,
                            HeightFn height, WidthFn width, RunsFn runs) {
    RstCreateGuard guard(reader);
    if (reader == nullptr || newWidth == 0 || newHeight == 0) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(reader);
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        RstRoot* node = runs(reader, newWidth, newHeight);
        if (node != nullptr) {
            guard.disarm();
        }
        return node;
    }
    if (h.coding != RstHeader::CODING_RAW) {
        return fail(INVALID_DATA, text);
    }
    return scale_two_pass(reader, newWidth, newHeight, guard, height, width);
}

} // namespace rstgeometry
