#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>
#include <vector>

/// One marked pixel of a picture: column and row.
struct RstPixelPoint {
    uint16_t x;
    uint16_t y;
};

using RstPixelPointList = std::vector<RstPixelPoint>;

/// Collects the coordinates of the marked pixels of a picture.
class RstGetPixelCoordinate {
public:
    /// Empties points and fills it with every pixel of source that is marked: for a raw 1-bit single-sample
    /// source every set bit (value non-zero), for a raw 8-bit single-sample source every sample equal to
    /// value. Rows in order, a short line ends the collection. Answers source reset to its first line
    /// (through rst_create_end), or null after a report: -2 "RstGetPixelCoordinate::create" for null
    /// arguments, -3 with the same text for another layout, a coded source or a picture wider or higher than
    /// 65535 pixels, -1 "RstGetPixelCoordinate::create()" when the line buffer or the list cannot be had.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source, RstPixelPointList* points, uint8_t value);
};
