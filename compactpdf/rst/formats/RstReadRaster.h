#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"

/// The reader factory that finds the format itself.
class RstReadRaster {
public:
    /// A reader of page (1-based) of storage: TIFF first, then JPEG (for page 1). A null or bad storage or
    /// page 0 reports -2, a storage no probe accepts -12, both under "RstReadRaster::create()". The storage
    /// must outlive the reader.
    static RstRead* create(InputStorage* storage, int page);
};
