/*
 * Splits the source page into two branches: one is used up to measure the skew, the other is
 * handed back to the caller. create() checks arguments and layout, then sends the measuring branch
 * through clipping, grey reversal, a preparation chosen by mode, dot removal and contour
 * extraction into RstDetectAngle, which fills angle and confidence. Each step takes the node made
 * by the step before it, and the first null ends the chain. The contour step accepts only 8-bit
 * samples and looks for marks of 255, so both preparations have to deliver that form.
 */
#include "compactpdf/rst/geometry/RstDetectSkewAngle.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/ops/RstClip.h"
#include "compactpdf/rst/geometry/RstDetectAngle.h"
#include "compactpdf/rst/geometry/RstGetContour.h"
#include "compactpdf/rst/geometry/RstReduceTone256To2DynmicBinalization.h"
#include "compactpdf/rst/geometry/RstScaleLI.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/geometry/RstScaleOR.h"
#include "compactpdf/rst/ops/RstAverageFilterN.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"
#include "compactpdf/rst/ops/RstNoiseReductionFilter3x3.h"

#include <algorithm>

using rstgeometry::fail;

namespace {

constexpr const char* kSkewText = "RstDetectSkewAngle::create()";

RstHeader header_of(RstRoot* node) {
    return RstHeader(node);
}

/// Mode 0: a 1-bit page is expanded and smoothed, a large one halved, then binarised by local contrast.
RstRoot* prepare_general(RstRoot* node, uint32_t resolutionDpi, const RstDetectSkewAngleParams& params) {
    RstHeader h = header_of(node);
    // Averaging needs grey levels, so the two values are first spread to 0 and 255; the 3x3 mean
    // then turns hard edges into slopes that the contrast binarisation can work on.
    if (h.bits_per_sample == 1) {
        node = RstConvertBits1To8::create(node, 0, 255);
        if (node == nullptr) {
            return nullptr;
        }
        node = RstAverageFilterN<1>::create(node, RstFilterWindow{3, 3, 1, 1}, nullptr);
        if (node == nullptr) {
            return nullptr;
        }
    }
    // With the default threshold of 400, a 300 dpi page keeps its size and a 400 dpi page is
    // halved.
    if (resolutionDpi >= params.resolution_threshold_dpi) {
        h = header_of(node);
        // The lower bound of 1 keeps a one-pixel side from becoming 0 through integer division.
        node = RstScaleLI::create(node, std::max(h.width / 2, 1), std::max(h.height / 2, 1));
        if (node == nullptr) {
            return nullptr;
        }
    }
    return RstReduceTone256To2DynmicBinalization::create(node, params.binarization, 2);
}

/// Mode 1 (1-bit special documents): halved by nearest neighbour or OR, kept below 65536 pixels, expanded.
RstRoot* prepare_special(RstRoot* node, uint32_t resolutionDpi, const RstDetectSkewAngleParams& params) {
    RstHeader h = header_of(node);
    if (resolutionDpi >= params.resolution_threshold_dpi) {
        const int32_t w = std::max(h.width / 2, 1);
        const int32_t ht = std::max(h.height / 2, 1);
        // OR is reached only when the threshold in params is below 400: with a threshold of 300, a
        // 350 dpi page takes OR and a 400 dpi page takes nearest neighbour.
        node = resolutionDpi >= 400 ? RstScaleNN::create(node, w, ht) : RstScaleOR::create(node, w, ht);
        if (node == nullptr) {
            return nullptr;
        }
        h = header_of(node);
    }
    // Both sides share one factor so that the angle survives the scaling. A 131070 x 1000 page
    // gives f = 0.5 and becomes 65535 x 500.
    if (h.width > 65535 || h.height > 65535) {
        const double f = 65535.0 / std::max(h.width, h.height);
        node = RstScaleOR::create(node, std::max(static_cast<int32_t>(h.width * f), 1),
                                  std::max(static_cast<int32_t>(h.height * f), 1));
        if (node == nullptr) {
            return nullptr;
        }
    }
    return RstConvertBits1To8::create(node, 0, 255);
}

} // namespace

RstRoot* RstDetectSkewAngle::create(RstRoot* source, double* angle, uint32_t* confidence, uint32_t range,
                                    uint32_t resolutionDpi, const RstDetectSkewAngleParams& params,
                                    int mode) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    // A range smaller than the coarse step is refused; with the default step of 1.0, every whole
    // range from 1 to 44 passes.
    if (reader == nullptr || angle == nullptr || confidence == nullptr || range == 0 || range > 44 ||
        static_cast<double>(range) < params.hough_steps.coarse) {
        return fail(INVALID_PARAM, kSkewText);
    }
    const RstHeader h(source);
    const bool bilevel = h.bits_per_sample == 1 && h.samples_per_pixel == 1;
    const bool grey = h.bits_per_sample == 8 && (h.samples_per_pixel == 1 || h.samples_per_pixel == 3);
    // Mode 1 insists on bilevel input because prepare_special ends in a 1-to-8-bit expansion.
    if (h.coding != RstHeader::CODING_RAW || h.colormap || !(bilevel || grey) || (mode == 1 && !bilevel)) {
        return fail(INVALID_DATA, kSkewText);
    }
    RstDivide* divide = RstDivide::create(reader, 0, 8);
    if (divide == nullptr) {
        return nullptr;
    }
    RstRoot* measuring = divide->create_reader();
    RstRoot* page = divide->create_reader();
    if (measuring == nullptr || page == nullptr) {
        return nullptr;
    }
    // Widened to 64 bits so that the sum of two 32-bit margins cannot wrap around and pass the
    // check. With margins of 40 and 40, a width of 80 is refused and 81 leaves one column.
    const uint64_t width = static_cast<uint32_t>(h.width);
    const uint64_t height = static_cast<uint32_t>(h.height);
    if (width <= static_cast<uint64_t>(params.left_margin) + params.right_margin ||
        height <= static_cast<uint64_t>(params.top_margin) + params.bottom_margin) {
        return fail(INVALID_PARAM, kSkewText);
    }
    RstRoot* node = RstClip::create(measuring, params.left_margin, params.top_margin,
                                    static_cast<uint32_t>(width - params.left_margin - params.right_margin),
                                    static_cast<uint32_t>(height - params.top_margin - params.bottom_margin));
    if (node == nullptr) {
        return nullptr;
    }
    // Ink has to be the bright value from here on, because the contour step below treats 255 as
    // the object.
    node = RstTransformColorTo::create(dynamic_cast<RstRead*>(node), RstColorType::gray_reverse());
    if (node == nullptr) {
        return nullptr;
    }
    if (mode == 0) {
        // The test uses the size of the whole page, before margins and halving, so neither of them
        // can bring an oversized page under the limit. Mode 1 scales such a page down instead.
        if (h.width > 65535 || h.height > 65535) {
            return fail(INVALID_DATA, kSkewText);
        }
        node = prepare_general(node, resolutionDpi, params);
    } else if (mode == 1) {
        node = prepare_special(node, resolutionDpi, params);
    }
    if (node == nullptr) {
        return nullptr;
    }
    node = RstNoiseReductionFilter3x3::create(node, 1);
    if (node == nullptr) {
        return nullptr;
    }
    // Radius 1 in mode 0 keeps the pixels that a 3x3 erosion takes away, which leaves thin
    // outlines of the strokes and drops their interior.
    node = RstGetContour::create(node, 1, 255, 255, 0, 0);
    if (node == nullptr) {
        return nullptr;
    }
    const RstHeader c = header_of(node);
    const uint32_t border = c.width > 16 && c.height > 16 ? 8 : (c.width > 1 && c.height > 1 ? 1 : 0);
    if (border > 0) {
        node = RstClip::create(node, border, border, static_cast<uint32_t>(c.width) - 2 * border,
                               static_cast<uint32_t>(c.height) - 2 * border);
        if (node == nullptr) {
            return nullptr;
        }
    }
    // The results are complete when this call returns; the node it answers is of no further use
    // and is released at once.
    RstRoot* measured = RstDetectAngle::create(node, angle, confidence, range, params.hough_steps, mode);
    if (measured == nullptr) {
        return nullptr;
    }
    measured->release();
    // The returned node comes from the second branch, so none of the clipping, scaling or
    // binarising above shows in what the caller reads.
    return rst_create_end_node(page, guard);
}
