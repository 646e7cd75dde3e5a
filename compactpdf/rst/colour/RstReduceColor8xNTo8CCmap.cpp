/*
 * Chooses the three- or four-channel palette reduction from the source's samples per pixel. It
 * checks source and map against each other first, then passes both on with the source's ownership.
 */
#include "compactpdf/rst/colour/RstReduceColor8xNTo8CCmap.h"

#include "compactpdf/rst/colour/RstReduceColor8x3To8CCmap.h"
#include "compactpdf/rst/colour/RstReduceColor8x4To8CCmap.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {
constexpr const char* kReduceColor8xNTo8CCmapCreateText = "RstReduceColor8xNTo8CCmap::create()";
} // namespace

RstRoot* RstReduceColor8xNTo8CCmap::create(RstRoot* source, const RstColormap* colormap) {
    RstCreateGuard guard(source);
    if (source == nullptr || colormap == nullptr || colormap->bits() != 8 ||
        (colormap->channels() != 3 && colormap->channels() != 4)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kReduceColor8xNTo8CCmapCreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 8 || (h.samples_per_pixel != 3 && h.samples_per_pixel != 4)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kReduceColor8xNTo8CCmapCreateText);
        return nullptr;
    }
    // Both counts are valid by now but may still differ: 3 samples with a 4-channel map end here
    // with -2, whereas a 1-sample source has already been turned away with -3.
    if (h.samples_per_pixel != colormap->channels()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kReduceColor8xNTo8CCmapCreateText);
        return nullptr;
    }
    guard.disarm(); // the reduction's own factory guards the source from here
    // Both factories receive a plain pointer and make their own copy of the map.
    return h.samples_per_pixel == 3 ? RstReduceColor8x3To8CCmap::create(source, colormap)
                                    : RstReduceColor8x4To8CCmap::create(source, colormap);
}

RstRoot* RstReduceColor8xNTo8CCmap::create_with_cmap(RstRoot* source,
                                                     const RstCountedHandle<RstColormap>& colormap) {
    // Passing the plain pointer means the map is copied, not shared, and an empty handle is
    // reported as a missing map.
    return create(source, colormap.get());
}
