#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"

/// The reader factory that finds the format itself.
class RstReadRaster {
public:
    /// A reader of page (1-based) of storage. The probes are asked from the storage's position in this
    /// order: TIFF, JPEG (which also covers JPEG fax, JFIF and Exif-in-JPEG), BMP (delivered top line
    /// first), Exif, PDF, PNG, Sun raster, CALS, EDMICS MMR and RLC, GIF; pages above 1 only in TIFF and
    /// PDF. A null or bad storage or page 0 reports -2, a storage no probe accepts -12, both under
    /// "RstReadRaster::create()". The storage must outlive the reader.
    static RstRead* create(InputStorage* storage, int page);
};
