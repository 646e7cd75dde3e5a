#pragma once

#include "compactpdf/rst/framework/RstDefaultResolution.h"

/// What every PDF page writer is told about one page: the resolution that turns pixels into page units,
/// the page's rotation, the thumbnail switch and where the image sits on the page box (hundredths of a
/// millimetre; a page size of 0 means the image's own size, and the box is taken from the page size only
/// when both are set).
class RstWritePDFPageOption {
public:
    /// Note the order: thumbnail before rotation. The rotation is kept below 360.
    RstWritePDFPageOption(int resolution = kRstDefaultDpi, bool thumbnail = false, unsigned rotation = 0,
                          int x_offset = 0, int y_offset = 0, int page_width = 0, int page_height = 0);
    virtual ~RstWritePDFPageOption() = default;
    RstWritePDFPageOption(const RstWritePDFPageOption&) = default;
    RstWritePDFPageOption& operator=(const RstWritePDFPageOption&) = default;

    /// Stores degrees modulo 360.
    void set_rotation(unsigned degrees) { rotation = degrees % 360u; }

    int resolution;
    unsigned rotation;
    bool thumbnail;
    int x_offset;
    int y_offset;
    int page_width;
    int page_height;
};
