#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

#include <cstdint>
#include <vector>

/// The fields of a JFIF APP0 ("JFIF" or "JFXX") segment.
class RstReadJFIFAppMarker : public RstJPEGMarkerPayload {
public:
    RstReadJFIFAppMarker() : RstJPEGMarkerPayload(0xFFE0) {}
    /// The fields after "JFIF\0": version 1.x, units, densities, thumbnail size and pixels.
    bool read_JFIF_segment(const uint8_t* data, int32_t length);
    /// The fields after "JFXX\0": extension code 0x10, 0x11 (with a palette) or 0x13, and the thumbnail.
    bool read_JFXX_segment(const uint8_t* data, int32_t length);

    int major_version = 0;
    int minor_version = 0;
    int units = 1;
    int x_density = 0;
    int y_density = 0;
    int x_thumbnail = 0;
    int y_thumbnail = 0;
    int thumbnail_kind = 0;
    RstCountedHandle<RstColormap> thumbnail_palette;
    std::vector<uint8_t> thumbnail_data;
};
