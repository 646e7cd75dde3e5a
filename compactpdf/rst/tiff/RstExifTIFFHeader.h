#pragma once

#include "compactpdf/rst/tiff/RstTIFF6Header.h"

#include <cstdint>

/// The two Exif pointers of an image directory.
struct RstExifTags {
    uint32_t exif_ifd_offset = 0; ///< tag 34665, the Exif private directory
    uint32_t gps_ifd_offset = 0;  ///< tag 34853, the GPS directory
};

/// The TIFF model of an Exif image directory (IFD0 or the thumbnail's IFD1) with the Exif pointers.
class RstExifTIFFHeader : public RstExifTags, public RstTIFF6Header {
public:
    RstExifTIFFHeader() : RstTIFF6Header(RstTIFF6Types::kLittleEndian) {}
    ~RstExifTIFFHeader() override = default;
};
