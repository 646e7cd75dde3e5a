#pragma once

#include "compactpdf/rst/colour/RstApplyColormap.h"
#include "compactpdf/rst/colour/SampleTraits.h"

#include <cstdint>
#include <vector>

/// Palette expansion of I-bit indices into E-bit entries (I, E = 1, 8 or 16). The map is widened to 32-bit
/// values once, at initiation, so that each output sample is one indexed load. An index at or beyond the
/// map's entries takes the last entry.
template <int I, int E> class RstApplyColormapNBit : public RstApplyColormap {
public:
    /// The node, or source itself without colour map. Null source: -2; not a palette raster of I-bit
    /// indices and E-bit entries: -3; both under "RstApplyColormapNBit::create()".
    static RstRoot* create(RstRoot* source);

    bool initiate() override;
    int read(uint8_t* line) override;
    int line_bytes() override {
        return static_cast<int>((static_cast<uint64_t>(m_width) * m_channels * E + 7) / 8);
    }

private:
    using RstApplyColormap::RstApplyColormap;
    uint32_t m_channels = 0;
    uint32_t m_width = 0;
    uint32_t m_entries = 0;
    std::vector<uint32_t> m_table;
};

extern template class RstApplyColormapNBit<1, 1>;
extern template class RstApplyColormapNBit<1, 8>;
extern template class RstApplyColormapNBit<1, 16>;
extern template class RstApplyColormapNBit<8, 1>;
extern template class RstApplyColormapNBit<8, 8>;
extern template class RstApplyColormapNBit<8, 16>;
extern template class RstApplyColormapNBit<16, 1>;
extern template class RstApplyColormapNBit<16, 8>;
extern template class RstApplyColormapNBit<16, 16>;
