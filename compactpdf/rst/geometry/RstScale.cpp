/*
 * Turns a scaling method object into a chain of raster nodes. RstScale::create() checks its
 * arguments and calls the command's create_scaler(), which runs its factory inside guarded(). The
 * interpolating methods first put expand_to_8bit() in front of their scaler, while nearest
 * neighbour and the two lightness methods scale the reader as it comes. A null from any step stops
 * the chain and is handed back to the caller.
 */
#include "compactpdf/rst/geometry/RstScale.h"

#include "compactpdf/rst/colour/RstApplyColormap.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstScale2D.h"
#include "compactpdf/rst/geometry/RstScaleBS.h"
#include "compactpdf/rst/geometry/RstScaleCC.h"
#include "compactpdf/rst/geometry/RstScaleLI.h"
#include "compactpdf/rst/geometry/RstScaleLightness.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/geometry/RstScalePP.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"

// No guard is set up here: the check comes before any node is made, and the command's own
// guarded() call covers the reader from then on.
RstRoot* RstScale::create(RstRoot* reader, int32_t newWidth, int32_t newHeight, const ScaleCommand* command) {
    if (reader == nullptr || newWidth == 0 || newHeight == 0 || command == nullptr) {
        return rstgeometry::fail(INVALID_PARAM, "RstScale::create()");
    }
    return command->create_scaler(reader, newWidth, newHeight);
}

// The order matters: bits are widened first, and the colormap step then works on the widened node.
// A failed widening returns at once, so RstApplyColormap is never given null.
RstRoot* RstScale::expand_to_8bit(RstRoot* reader) {
    RstRoot* expanded = RstConvertBits1To8::create(reader, 0, 255);
    if (expanded == nullptr) {
        return nullptr;
    }
    return RstApplyColormap::create(expanded);
}

namespace {
// Keeps one guard over the original reader while the factory builds the whole chain, then ends the
// head node under that same guard. A null from the factory returns without ending anything.
template <class Factory> RstRoot* guarded(RstRoot* reader, Factory factory) {
    RstCreateGuard guard(reader);
    RstRoot* node = factory(reader);
    if (node == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(node, guard);
}
} // namespace

RstRoot* RstScale::NearestNeighbor::create_scaler(RstRoot* reader, int32_t newWidth,
                                                  int32_t newHeight) const {
    // Capturing the sizes by reference is sound because guarded() calls the factory before it
    // returns and does not keep it.
    return guarded(reader, [&](RstRoot* r) { return RstScaleNN::create(r, newWidth, newHeight); });
}

RstRoot* RstScale::Linear::create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const {
    return guarded(reader, [&](RstRoot* r) -> RstRoot* {
        RstRoot* expanded = RstScale::expand_to_8bit(r);
        return expanded == nullptr ? nullptr : RstScaleLI::create(expanded, newWidth, newHeight);
    });
}

RstRoot* RstScale::TwoDimension::create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const {
    return guarded(reader, [&](RstRoot* r) -> RstRoot* {
        RstRoot* expanded = RstScale::expand_to_8bit(r);
        // Passing a null expansion on would make RstScale2D::create() report INVALID_PARAM for a
        // failure that lies in the expansion.
        return expanded == nullptr ? nullptr : RstScale2D::create(expanded, newWidth, newHeight);
    });
}

RstRoot* RstScale::CubicConvolution::create_scaler(RstRoot* reader, int32_t newWidth,
                                                   int32_t newHeight) const {
    return guarded(reader, [&](RstRoot* r) -> RstRoot* {
        RstRoot* expanded = RstScale::expand_to_8bit(r);
        return expanded == nullptr ? nullptr : RstScaleCC::create(expanded, newWidth, newHeight);
    });
}

RstRoot* RstScale::BSpline::create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const {
    return guarded(reader, [&](RstRoot* r) -> RstRoot* {
        RstRoot* expanded = RstScale::expand_to_8bit(r);
        // As with the other interpolating methods, the scaler sees the expanded node, not r, so
        // the expansion becomes part of the chain that guarded() ends.
        return expanded == nullptr ? nullptr : RstScaleBS::create(expanded, newWidth, newHeight);
    });
}

RstRoot* RstScale::Projection::create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const {
    return guarded(reader, [&](RstRoot* r) -> RstRoot* {
        RstRoot* expanded = RstScale::expand_to_8bit(r);
        return expanded == nullptr ? nullptr : RstScalePP::create(expanded, newWidth, newHeight);
    });
}

RstRoot* RstScale::MinLightness::create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const {
    // The last argument selects the extreme: 1 keeps the darkest pixel, 0 in MaxLightness the
    // lightest. No 8-bit expansion comes first.
    return guarded(reader, [&](RstRoot* r) { return RstScaleLightness::create(r, newWidth, newHeight, 1); });
}

RstRoot* RstScale::MaxLightness::create_scaler(RstRoot* reader, int32_t newWidth, int32_t newHeight) const {
    return guarded(reader, [&](RstRoot* r) { return RstScaleLightness::create(r, newWidth, newHeight, 0); });
}
