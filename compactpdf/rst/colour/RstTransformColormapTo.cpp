/*
 * Recolours a colour-mapped raster by converting its map alone, so the work grows with the number
 * of entries and not with the pixels. create() turns away inputs without a map. initiate() then
 * runs the map as a one-line raster through the colour conversion into m_colormap, which header()
 * hands out, so header() describes the converted map only after initiate() has succeeded.
 */
#include "compactpdf/rst/colour/RstTransformColormapTo.h"

#include "compactpdf/rst/colour/RstReadColormap.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/colour/RstWriteColormap.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWrite.h"

#include <new>

namespace {
constexpr const char* kTransformColormapToInitiateText = "RstTransformColormapTo::initiate()";
} // namespace

RstRoot* RstTransformColormapTo::create(RstRead* input, const RstColorType* target,
                                        const RstITULABRange* range) {
    RstCreateGuard guard(input);
    if (input == nullptr || !RstHeader(input).colormap) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstTransformColormapTo::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstTransformColormapTo(input, target, range), guard);
}

void RstTransformColormapTo::header(RstHeader& out) {
    // Copying the source's header first keeps the size and index layout; only the map and colour
    // type differ.
    out = RstHeader(source());
    out.colormap = m_colormap;
    out.color_type = m_target;
}

bool RstTransformColormapTo::initiate() {
    // The source's header holds the map while the one-line pipeline reads it in place.
    const RstHeader h(source());
    if (!h.colormap) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColormapToInitiateText);
        return false;
    }
    auto* entries = dynamic_cast<RstRead*>(RstReadColormap::create(h));
    if (entries == nullptr) {
        return false;
    }
    auto* converted = dynamic_cast<RstRead*>(RstTransformColorTo::create(entries, m_target, m_range));
    if (converted == nullptr) {
        // A failed step leaves its input with this method, so the last node made is released here.
        entries->release();
        return false;
    }
    auto* writer = dynamic_cast<RstWrite*>(RstWriteColormap::create(converted, m_colormap));
    if (writer == nullptr) {
        converted->release();
        return false;
    }
    if (!m_colormap) {
        writer->release();
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColormapToInitiateText);
        return false;
    }
    // The entries reach m_colormap only through these writes; creating the writer just provides
    // the table.
    while (writer->write()) {
    }
    writer->release();
    return true;
}
