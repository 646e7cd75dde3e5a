/*
 * Finds the palette entry closest to a three-value colour by scanning the map linearly. The
 * constructor judges the map once and stores the verdict, and the search consults that verdict
 * before it touches the table. A refused map or value list gives index 0, which a caller cannot
 * tell from a genuine match on the first entry.
 */
#include "compactpdf/rst/colour/RstColormapIndexFinder.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstdint>

RstColormapIndexFinder::RstColormapIndexFinder(const RstCountedHandle<RstColormap>& colormap)
    : m_colormap(colormap) {
    m_valid = m_colormap && m_colormap->bits() == 8 && m_colormap->channels() == 3;
    if (!m_valid) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstColormapIndexFinder::RstColormapIndexFinder()");
    }
}

int RstColormapIndexFinder::index(const std::vector<int>& values) const {
    if (values.size() != 3) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstColormapIndexTable::ColormapIndexFinder::index()");
        return 0;
    }
    if (!m_valid) {
        return 0;
    }
    const uint8_t* e = m_colormap->table();
    const int entries = std::min(m_colormap->entries(), 256);
    uint32_t best = UINT32_MAX;
    int result = 0;
    for (int i = 0; i < entries; ++i, e += 3) {
        const int d0 = e[0] - values[0];
        const int d1 = e[1] - values[1];
        const int d2 = e[2] - values[2];
        const auto d = static_cast<uint32_t>(d0 * d0 + d1 * d1 + d2 * d2);
        // The strict comparison keeps the first of equally near entries: distances 9, 4, 4 give
        // index 1.
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}
