/*
 * Turns a one-line raster into a colour map by letting a memory writer store the line straight
 * into the map's table. create() checks the source, keeps or replaces the map in target and joins
 * the two; the entries are filled only when the caller drives the returned writer. The writer
 * receives the table and not the handle, so the map must outlive the writing.
 */
#include "compactpdf/rst/colour/RstWriteColormap.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWriteMemory.h"

#include <new>

namespace {
constexpr const char* kWriteColormapCreateText = "RstWriteColormap::create()";
} // namespace

RstRoot* RstWriteColormap::create(RstRoot* source, RstCountedHandle<RstColormap>& target) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kWriteColormapCreateText);
        return nullptr;
    }
    const RstHeader h(reader);
    if (h.colormap || h.height != 1) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kWriteColormapCreateText);
        return nullptr;
    }
    // An 8-bit, three-channel line of 256 pixels reuses a 256-entry map of that shape; a
    // four-channel map is replaced.
    if (!target || target->bits() != h.bits_per_sample || target->channels() != h.samples_per_pixel ||
        target->entries() != h.width) {
        target = RstCountedHandle<RstColormap>(
            new (std::nothrow) RstColormap(h.bits_per_sample, h.samples_per_pixel, h.width));
    }
    if (!target || target->table_bytes() == 0) {
        target.reset();
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kWriteColormapCreateText);
        return nullptr;
    }
    const int32_t lineBytes = h.raw_line_bytes();
    guard.disarm(); // the memory writer guards the source from here
    return RstWriteMemory::create(reader, target->table(), static_cast<uint32_t>(lineBytes),
                                  target->table_bytes());
}
