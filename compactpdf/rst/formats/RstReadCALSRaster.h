#pragma once

#include "compactpdf/rst/formats/RstCALSRasterHeader.h"

class InputStorage;
class RstRead;

/// Reads a CALS type 1 raster file: the text header, then T.6 (MMR) code delivered as 1-bit lines
/// (1 is black).
class RstReadCALSRaster {
public:
    /// Parses the header at the storage's position (bit order from the notes). Null without a report when
    /// the first two records lack their keys; null after a report under "RstReadCALSRaster" otherwise.
    static RstReadCALSRasterHeader* private_header(InputStorage* storage);

    /// Packed 1-bit lines. bitOrderMode 0: bytes as stored, 1: every byte's bits reversed, 3: as the
    /// header's notes say. With a null header the probe runs first (its failure: -12 under
    /// "RstReadCALSRaster::create()").
    static RstRead* create(InputStorage* storage, const RstCALSRasterHeader* header, int bitOrderMode);
};

/// The T.6 decoding of a CALS image into run-length lines (coding 15).
class RstReadCALSRasterAndConvertToRLE {
public:
    /// From the storage's position (the end of the header). A null or bad storage, no header or a mode
    /// other than 0, 1, 3: -2 under "RstReadCALSRasterAndConvertToRLE::create()".
    static RstRead* create(InputStorage* storage, const RstCALSRasterHeader* header, int bitOrderMode);
};
