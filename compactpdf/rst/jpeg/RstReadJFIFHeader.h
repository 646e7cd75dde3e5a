#pragma once

#include "compactpdf/rst/framework/MemoryInputStorage.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

#include <memory>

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

/// A JPEG stream with a JFIF segment: grey or YCbCr, with its resolution.
class RstReadJFIFHeader : public RstReadJPEGHeader {
public:
    explicit RstReadJFIFHeader(InputStorage* storage);
    int x_resolution() const override;
    int y_resolution() const override;
    const RstColorType* color_type() const override;

    RstReadJFIFAppMarker jfif;
};

/// A JPEG stream with a G3FAX APP1 segment of version 1994: L* or ITU-T T.42 Lab, one resolution.
class RstReadJPEGFaxHeader : public RstReadJPEGHeader {
public:
    explicit RstReadJPEGFaxHeader(InputStorage* storage);
    int x_resolution() const override { return m_resolution; }
    int y_resolution() const override { return m_resolution; }
    const RstColorType* color_type() const override;

    int version = 0;

private:
    /// Looks at the first application segment only.
    bool set();
    int m_resolution = 0;
};
