#pragma once

#include "compactpdf/rst/jpeg/RstReadJFIFAppMarker.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

/// A JPEG stream with a JFIF segment: grey or YCbCr (four components are CMYK or YCCK, as decoders take
/// them), with its resolution. That is the JFIF density when the segment gives one (in dots an inch or a
/// centimetre); where it gives none (density unit 0, an aspect ratio only, as cjpeg and OpenCV write it, or
/// a density of 0), the resolution of the file's Exif block (its IFD0's XResolution and YResolution, read
/// through the Exif step of the JPEG probe when the Exif readers have installed it), as Pillow and
/// ImageMagick take it; else none.
class RstReadJFIFHeader : public RstReadJPEGHeader {
public:
    explicit RstReadJFIFHeader(InputStorage* storage);
    int x_resolution() const override;
    int y_resolution() const override;
    double exact_x_resolution() const override;
    double exact_y_resolution() const override;
    const RstColorType* color_type() const override;

    RstReadJFIFAppMarker jfif;

private:
    /// The JFIF density in dots an inch, unrounded; 0 for none (unit 0 or any other unit, a density of 0).
    double jfif_dpi(int density) const;
    /// Whether the JFIF segment gives a resolution of its own.
    bool jfif_gives_resolution() const;
    /// Takes the resolution of the stream's Exif block, where the Exif step of the probe finds one.
    void take_exif_resolution(InputStorage* storage);

    int m_exifX = 0;
    int m_exifY = 0;
    double m_exactExifX = 0;
    double m_exactExifY = 0;
};
