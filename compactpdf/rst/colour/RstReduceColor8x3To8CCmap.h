#pragma once

#include "compactpdf/rst/colour/RstColormapIndexTable.h"
#include "compactpdf/rst/colour/RstReduceColor8xNTo8C.h"

/// Reduces 8-bit three-channel pixels to the index of the nearest entry of an 8-bit three-channel colour
/// map through a 5-bit-per-channel index table built once per node.
class RstReduceColor8x3To8CCmap : public RstReduceColor8xNTo8C {
public:
    /// Over a private copy of colormap. Null source: -2; source other than 8 bits x 3 samples of raw lines:
    /// -3; map missing or other than 8-bit three-channel: -2; no copy of the map: -1; all under
    /// "RstReduceColor8x3To8CCmap::create()".
    static RstRoot* create(RstRoot* source, const RstColormap* colormap);
    /// The same over the caller's map, shared.
    static RstRoot* create(RstRoot* source, const RstCountedHandle<RstColormap>& colormap);
    /// The same with a table built by the caller (its map shared).
    static RstRoot* create(RstRoot* source, const RstColormapIndexTable& table);

    /// A source line too short for its width: -3 under "RstReduceColor8x3To8CCmap::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    RstReduceColor8x3To8CCmap(RstRead* source, const RstColormapIndexTable& table);
    RstColormapIndexTable m_table;
};
