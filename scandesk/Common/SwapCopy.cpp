#include "scandesk/Common/SwapCopy.h"

#include <cstring>

namespace {

// Reverses the bytes of each `Unit`-byte unit. When the destination starts inside the source
// the units are taken from the end backwards, so each is read before it is overwritten;
// otherwise (disjoint, in place, or destination before the source) forwards is safe.
template <unsigned Unit> void SwapUnits(const void* source, void* destination, uint32_t byteLength) {
    const uint32_t units = byteLength / Unit;
    const auto* src = static_cast<const unsigned char*>(source);
    auto* dst = static_cast<unsigned char*>(destination);
    const bool backwards = dst > src && dst < src + static_cast<size_t>(units) * Unit;
    for (uint32_t n = 0; n < units; ++n) {
        const uint32_t i = backwards ? units - 1 - n : n;
        unsigned char unit[Unit];
        std::memcpy(unit, src + static_cast<size_t>(i) * Unit, Unit);
        for (unsigned b = 0; b < Unit; ++b)
            dst[static_cast<size_t>(i) * Unit + b] = unit[Unit - 1 - b];
    }
}

} // namespace

void SwapCopy16(const void* source, void* destination, uint32_t byteLength) {
    SwapUnits<2>(source, destination, byteLength);
}

void SwapCopy32(const void* source, void* destination, uint32_t byteLength) {
    SwapUnits<4>(source, destination, byteLength);
}
