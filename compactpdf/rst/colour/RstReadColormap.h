#pragma once

class RstHeader;
class RstRoot;

/// Offers the colour map of a header as a raster of one line: entries pixels of the map's channels and
/// entry width, read in place from the map's table (the map must stay held while the reader is used).
class RstReadColormap {
public:
    /// The reader; a header without colour map reports -2 under "RstReadColormap::create()".
    static RstRoot* create(const RstHeader& header);
};
