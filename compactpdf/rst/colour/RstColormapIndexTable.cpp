/*
 * Precomputes a three-dimensional grid of palette indices, so that mapping a pixel takes three
 * shifts and one read. The constructor sets the shifts, sizes the cells and then runs one
 * nearest-entry search per cell, 2^(3b) in all. Lookup relies on the shifts and the number of
 * cells agreeing, so they must be changed together.
 */
#include "compactpdf/rst/colour/RstColormapIndexTable.h"

#include "compactpdf/rst/colour/RstColormapIndexFinder.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstColormapIndexTable::RstColormapIndexTable(const RstCountedHandle<RstColormap>& colormap, unsigned int bits)
    : m_bits(bits), m_rightShift(8 - bits), m_shift0(2 * bits), m_shift1(bits), m_colormap(colormap) {
    const bool fits =
        bits >= 2 && bits <= 8 && colormap && colormap->bits() == 8 && colormap->channels() == 3;
    if (!fits) {
        // Zero cells of the smallest sizes that lookup can address for any byte.
        m_bits = 8;
        // A byte shifted right by 8 is 0, so every lookup lands on the single cell.
        m_rightShift = 8;
        m_shift0 = 0;
        m_shift1 = 0;
        m_cells.assign(1, 0);
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstColormapIndexTable::RstColormapIndexTable()");
        return;
    }
    m_cells.assign(size_t{1} << (3 * bits), 0);
    create_by_cmap(colormap);
}

void RstColormapIndexTable::create_by_cmap(const RstCountedHandle<RstColormap>& colormap) {
    const RstColormapIndexFinder finder(colormap);
    const uint32_t s = m_rightShift;
    const uint32_t n = 1u << m_bits;
    // For b = 5, s is 3 and k = 31 gives 248 + 4 = 252; for b = 8 the half step is 1 / 2 = 0, so
    // the centre is k itself.
    const auto centre = [s](uint32_t k) { return static_cast<int>((k << s) + ((1u << s) / 2)); };
    std::vector<int> probe(3);
    for (uint32_t k0 = 0; k0 < n; ++k0) {
        for (uint32_t k1 = 0; k1 < n; ++k1) {
            for (uint32_t k2 = 0; k2 < n; ++k2) {
                probe[0] = centre(k0);
                probe[1] = centre(k1);
                probe[2] = centre(k2);
                m_cells[(static_cast<size_t>(k0) << m_shift0) + (static_cast<size_t>(k1) << m_shift1) + k2] =
                    static_cast<uint8_t>(finder.index(probe));
            }
        }
    }
}
