#pragma once

#include "compactpdf/rst/framework/RstColormap.h"

class RstRoot;

/// Reduces 8-bit four-channel pixels to the nearest entry of an 8-bit four-channel colour map, nearness
/// measured in RGB; the result carries a copy of the given map in the source's colour type.
class RstReduceColor8x4To8CCmap {
public:
    /// Null source, map missing or other than 8-bit four-channel: -2; source other than 8 bits x 4
    /// samples: -3; both under "RstReduceColor8x4To8CCmap::create()".
    static RstRoot* create(RstRoot* source, const RstColormap* colormap);
};
