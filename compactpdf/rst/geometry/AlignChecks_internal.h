#pragma once

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <algorithm>
#include <vector>

namespace rstgeometry {

inline bool same_map(const RstHeader& first, const RstHeader& other) {
    if (!first.colormap) {
        return true;
    }
    return other.colormap && *first.colormap == *other.colormap;
}

/// Checks shared by the joins: every entry a reader, and each further image matching the first in the
/// fields the join needs (height for side by side, width for stacked).
inline bool all_readers(const std::vector<RstRoot*>& list) {
    return std::all_of(list.begin(), list.end(),
                       [](RstRoot* n) { return dynamic_cast<RstRead*>(n) != nullptr; });
}

inline bool all_match(const std::vector<RstRoot*>& list, bool sideBySide) {
    const RstHeader first(list[0]);
    for (size_t i = 1; i < list.size(); ++i) {
        const RstHeader h(list[i]);
        const bool size = sideBySide ? h.height == first.height : h.width == first.width;
        if (!size || h.bits_per_sample != first.bits_per_sample ||
            h.samples_per_pixel != first.samples_per_pixel || h.color_type != first.color_type ||
            h.sample_format != first.sample_format || h.coding != first.coding || !same_map(first, h)) {
            return false;
        }
    }
    return true;
}

/// The join forms' factory steps: -2 text for an empty list or an entry that cannot be read, the single
/// image itself for a list of one; then the status refuse(first header) answers under text (RST_FALSE:
/// accepted), or the node make() builds, ended with rst_create_end.
template <class Refuse, class Make>
RstRoot* create_join_form(const std::vector<RstRoot*>& list, const char* text, Refuse&& refuse, Make&& make) {
    RstCreateGuard guard(list);
    if (list.empty() || !all_readers(list)) {
        return fail(INVALID_PARAM, text);
    }
    if (list.size() == 1) {
        guard.disarm();
        return list[0];
    }
    const int32_t status = refuse(RstHeader(list[0]));
    if (status != RST_FALSE) {
        return fail(status, text);
    }
    return rst_create_end(make(), guard);
}

} // namespace rstgeometry
