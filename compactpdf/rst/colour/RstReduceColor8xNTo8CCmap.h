#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

class RstRoot;

/// Reduces an 8-bit colour raster of three or four samples to an 8-bit palette raster over a colour map of
/// as many channels.
class RstReduceColor8xNTo8CCmap {
public:
    /// Null source, missing map, map not 8-bit with 3 or 4 channels, or samples per pixel other than the
    /// map's channels: -2; source not 8 bits with 3 or 4 samples: -3; all under
    /// "RstReduceColor8xNTo8CCmap::create()".
    static RstRoot* create(RstRoot* source, const RstColormap* colormap);
    /// The same with the map held by a handle.
    static RstRoot* create_with_cmap(RstRoot* source, const RstCountedHandle<RstColormap>& colormap);
};
