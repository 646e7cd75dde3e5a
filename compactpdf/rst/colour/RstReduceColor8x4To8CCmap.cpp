/*
 * Reduces four-channel pixels to a four-channel palette by doing the search in RGB. The palette
 * and the pixels are converted to RGB separately, the three-channel reduction picks the indices,
 * and the result is then relabelled with the source's colour type and the original palette. This
 * works because converting the map keeps the position of its entries, so an index found in RGB is
 * valid in the four-channel map.
 */
#include "compactpdf/rst/colour/RstReduceColor8x4To8CCmap.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstReduceColor8x3To8CCmap.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
constexpr const char* kReduceColor8x4To8CCmapCreateText = "RstReduceColor8x4To8CCmap::create()";
} // namespace

RstRoot* RstReduceColor8x4To8CCmap::create(RstRoot* source, const RstColormap* colormap) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || colormap == nullptr || colormap->bits() != 8 || colormap->channels() != 4) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kReduceColor8x4To8CCmapCreateText);
        return nullptr;
    }
    const RstHeader h(reader);
    if (h.bits_per_sample != 8 || h.samples_per_pixel != 4) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kReduceColor8x4To8CCmapCreateText);
        return nullptr;
    }
    // One copy serves twice: as the palette of the probe and as the map of the finished node.
    RstCountedHandle<RstColormap> map(new (std::nothrow)
                                          RstColormap(8, 4, colormap->entries(), colormap->table()));
    if (!map) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kReduceColor8x4To8CCmapCreateText);
        return nullptr;
    }
    // The map's entries in RGB: a one-pixel palette raster whose map the dispatcher converts.
    RstHeader probe;
    probe.width = 1;
    probe.height = 1;
    probe.bits_per_sample = 8;
    probe.samples_per_pixel = 1;
    probe.sample_format = h.sample_format;
    probe.color_type = h.color_type;
    probe.colormap = map;
    // Static because the raw reader takes the address of this pixel. Its value does not matter;
    // the probe exists for its colour map.
    static const uint8_t kIndexZero = 0;
    auto* one = dynamic_cast<RstRead*>(RstReadRawFromByteArray::create(&kIndexZero, probe, 1, false, false));
    if (one == nullptr) {
        return nullptr;
    }
    auto* oneRgb = dynamic_cast<RstRead*>(RstTransformColorTo::create(one, RstColorType::rgb()));
    if (oneRgb == nullptr) {
        one->release();
        return nullptr;
    }
    // The handle must be taken before the release below, as it keeps the converted map alive once
    // the probe is gone.
    const RstCountedHandle<RstColormap> rgbMap = RstHeader(oneRgb).colormap;
    oneRgb->release();

    auto* rgb = dynamic_cast<RstRead*>(RstTransformColorTo::create(reader, RstColorType::rgb()));
    if (rgb == nullptr) {
        return nullptr;
    }
    // Shares rgbMap through the handle overload, so no further copy is made.
    auto* reduced = dynamic_cast<RstRead*>(RstReduceColor8x3To8CCmap::create(rgb, rgbMap));
    if (reduced == nullptr) {
        return nullptr;
    }
    // Brings the palette raster back from RGB to the source's colour type.
    auto* back = dynamic_cast<RstRead*>(RstTransformColorTo::create(reduced, h.color_type));
    if (back == nullptr) {
        return nullptr;
    }
    RstHeader result(back);
    // Puts the original entries back; those that went to RGB and back could differ from the map
    // the caller gave.
    result.colormap = map;
    RstRoot* node = RstReinterpret::create(back, result);
    if (node != nullptr) {
        // The guard is stood down once the whole chain exists.
        guard.disarm();
    }
    return node;
}
