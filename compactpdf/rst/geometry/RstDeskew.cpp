/*
 * Straightens a page by building a chain of nodes: the source is split into two readers, one
 * consumed to measure the skew and the other fed to a rotation by the opposite angle. The
 * measurement has to finish first, because the rotation node is created with its result. If the
 * original size is wanted, width and then height are brought back by clipping the centre or by
 * joining on strips of background. A failure at any stage ends in null rather than an unturned
 * page.
 */
#include "compactpdf/rst/geometry/RstDeskew.h"

#include "compactpdf/rst/framework/RstCallback.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadCallback.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstAlignX.h"
#include "compactpdf/rst/geometry/RstAlignY.h"
#include "compactpdf/rst/ops/RstClipHeight.h"
#include "compactpdf/rst/ops/RstClipWidth.h"
#include "compactpdf/rst/geometry/RstDetectSkewAngle.h"
#include "compactpdf/rst/geometry/RstRotate.h"
#include "compactpdf/rst/ops/RstGenerateConstantColorRasterRaw.h"

#include <vector>

using rstgeometry::fail;

namespace {

constexpr const char* kDeskewText = "RstDeskew::create()";

/// Joins {strip of before pixels, node, strip of after pixels} side by side (alongX) or one under the other;
/// strips of 0 are left out. The strips are constant rasters of the background in node's layout.
RstRoot* pad(RstRoot* node, uint32_t before, uint32_t after, bool alongX, const uint8_t* background) {
    RstRootPtr held(node);
    const RstHeader h(node);
    std::vector<RstRootPtr> parts;
    auto strip = [&](uint32_t size) -> bool {
        // The strip copies the node's header and changes one dimension only, so it passes the
        // layout comparison made by the join.
        RstHeader sh = h;
        if (alongX) {
            sh.width = static_cast<int32_t>(size);
        } else {
            sh.height = static_cast<int32_t>(size);
        }
        RstRoot* raster = RstGenerateConstantColorRaster::create(sh, background);
        if (raster == nullptr) {
            return false;
        }
        parts.emplace_back(raster);
        return true;
    };
    if (before > 0 && !strip(before)) {
        return nullptr;
    }
    parts.emplace_back(held);
    if (after > 0 && !strip(after)) {
        return nullptr;
    }
    std::vector<RstRoot*> list;
    for (RstRootPtr& part : parts) {
        list.push_back(part.get());
    }
    RstRoot* joined = alongX ? RstAlignX::create(list) : RstAlignY::create(list);
    if (joined == nullptr) {
        // The join's guard has marked the parts; the holders release them.
        return nullptr;
    }
    // The joined node now owns the parts, so the holders must let go; otherwise they would release
    // nodes that are still in use.
    for (RstRootPtr& part : parts) {
        part.hand_over();
    }
    return joined;
}

} // namespace

RstRoot* RstDeskew::create_from_params(RstRoot* source, RstDeskewParams params) {
    RstDeskewParams record;
    record = params;
    return create(source, &record, nullptr);
}

RstRoot* RstDeskew::create(RstRoot* source, const RstDeskewParams* params,
                           const RstReadCallbackHandler* handler) {
    RstCreateGuard guard(source);
    // The cast gives null both for a null source and for a node that cannot be read, so one test
    // covers the two.
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || params == nullptr || params->range == 0 || params->range > 44 ||
        params->confidence_threshold > 10) {
        return fail(INVALID_PARAM, kDeskewText);
    }
    const RstHeader h(source);
    const bool bilevel = h.bits_per_sample == 1 && h.samples_per_pixel == 1;
    const bool eightBit = h.bits_per_sample == 8 && (h.samples_per_pixel == 1 || h.samples_per_pixel == 3);
    if (h.coding != RstHeader::CODING_RAW || h.colormap || !(bilevel || eightBit) || h.width < 1 ||
        h.height < 1) {
        return fail(INVALID_DATA, kDeskewText);
    }
    const RstDeskewParams record = *params;
    const uint32_t width = static_cast<uint32_t>(h.width);
    const uint32_t height = static_cast<uint32_t>(h.height);

    RstDivide* divide = RstDivide::create(reader, record.divide_mode, 8);
    if (divide == nullptr) {
        // A fan-out that could not hold the page (a page shorter than its header) fails quietly; the page
        // must not pass on as deskewed.
        return fail(INVALID_DATA, kDeskewText);
    }
    RstRoot* measuring = divide->create_reader();
    RstRoot* page = divide->create_reader();
    if (measuring == nullptr || page == nullptr) {
        return nullptr;
    }
    double angle = 0.0;
    uint32_t confidence = 0;
    RstRoot* measured = RstDetectSkewAngle::create(measuring, &angle, &confidence, record.range,
                                                   record.resolution_dpi, record.detection, record.mode);
    if (measured == nullptr) {
        return nullptr;
    }
    // Only the angle and confidence are wanted from this branch, and both are set by now, so its
    // node can go.
    measured->release();
    // With the default threshold of 7, a confidence of 6 sets the angle to 0 while 7 keeps it. A
    // threshold of 0 accepts whatever was measured.
    if (confidence < record.confidence_threshold) {
        angle = 0.0;
    }

    // These defaults are static so that pointers to them stay valid after create() returns. Three
    // bytes of 0xFF serve pages of 1 and of 3 samples.
    static const uint8_t kBlackBit[1] = {0x00};
    static const uint8_t kWhite[3] = {0xFF, 0xFF, 0xFF};
    const uint8_t* background =
        record.background != nullptr ? record.background : (bilevel ? kBlackBit : kWhite);
    // A 1-bit page takes nearest neighbour whatever the record asks, since a blend of neighbouring
    // pixels has no 1-bit value.
    const int method = bilevel ? 0 : record.method;

    if (handler != nullptr) {
        // The handler sits between the page and the rotation, so it is asked as the rotation pulls
        // lines and not during the measurement.
        page = RstCallback::create(dynamic_cast<RstRead*>(page), *handler);
        if (page == nullptr) {
            return nullptr;
        }
    }
    RstRoot* node = RstRotate::create(page, -angle, background, method);
    if (record.keep_size != 1) {
        return rst_create_end_node(node, guard);
    }
    if (node == nullptr) {
        return nullptr;
    }
    // Back to the page's size: the centre of a larger turned page, strips around a smaller one.
    RstHeader r(node);
    // Width and height are decided separately, since a turned page can exceed one and fall short
    // of the other. Turned to 111 for a page of 100, the clip starts at 5 and drops 6 on the
    // right.
    if (static_cast<uint32_t>(r.width) >= width) {
        node = RstClipWidth::create(node, (static_cast<uint32_t>(r.width) - width) / 2, width);
    } else {
        // An odd shortfall puts the extra pixel on the right: 97 for a page of 100 gives left = 1
        // and a right strip of 2.
        const uint32_t left = (width - static_cast<uint32_t>(r.width)) / 2;
        node = pad(node, left, width - left - static_cast<uint32_t>(r.width), true, background);
    }
    if (node == nullptr) {
        return nullptr;
    }
    // The header is read again because the node has changed. Strips added above and below take
    // their width from it, so the width must already be settled.
    r = RstHeader(node);
    if (static_cast<uint32_t>(r.height) >= height) {
        node = RstClipHeight::create(node, (static_cast<uint32_t>(r.height) - height) / 2, height);
    } else {
        const uint32_t top = (height - static_cast<uint32_t>(r.height)) / 2;
        node = pad(node, top, height - top - static_cast<uint32_t>(r.height), false, background);
    }
    if (node == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(node, guard);
}
