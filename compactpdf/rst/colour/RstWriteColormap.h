#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

class RstRoot;

/// Collects a raster of one line into a colour map: each pixel becomes an entry.
class RstWriteColormap {
public:
    /// A writer storing source's line into the map held by target, which gets a new map of the source's
    /// width, channels and bits unless it already holds one of that shape (then overwritten in place, so
    /// every holder sees the new entries). Drive it with write() until false, then release it. Null
    /// source: -2; a source with a colour map or of other than one line: -3; no map could be made: -1; all
    /// under "RstWriteColormap::create()".
    static RstRoot* create(RstRoot* source, RstCountedHandle<RstColormap>& target);
};
