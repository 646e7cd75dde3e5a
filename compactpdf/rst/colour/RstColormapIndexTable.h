#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

#include <cstdint>
#include <vector>

/// A grid over RGB-like 8-bit three-channel values holding, for every cell of the top b bits of each
/// channel, the index of the colour-map entry nearest to the cell's centre; a pixel's nearest entry is
/// then one lookup.
class RstColormapIndexTable {
public:
    /// Builds the table over colormap (shared). b outside 2...8, or a map missing or other than 8-bit
    /// three-channel, reports -2 under "RstColormapIndexTable::RstColormapIndexTable()"; the table then
    /// holds only zero cells.
    RstColormapIndexTable(const RstCountedHandle<RstColormap>& colormap, unsigned int bits);

    /// Fills the cells with the nearest entries of colormap to the cell centres (k x 2^s + 2^s / 2,
    /// s = 8 - b).
    void create_by_cmap(const RstCountedHandle<RstColormap>& colormap);

    /// The index for a pixel (p0, p1, p2).
    uint8_t lookup(uint8_t p0, uint8_t p1, uint8_t p2) const {
        return m_cells[(static_cast<size_t>(p0 >> m_rightShift) << m_shift0) +
                       (static_cast<size_t>(p1 >> m_rightShift) << m_shift1) + (p2 >> m_rightShift)];
    }

    const RstCountedHandle<RstColormap>& colormap() const { return m_colormap; }
    unsigned int bits() const { return m_bits; }

private:
    uint32_t m_bits;
    uint32_t m_rightShift;
    uint32_t m_shift0;
    uint32_t m_shift1;
    RstCountedHandle<RstColormap> m_colormap;
    std::vector<uint8_t> m_cells;
};
