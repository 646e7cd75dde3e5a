#pragma once

#include "compactpdf/rst/jpeg/RstReadJFIFAppMarker.h"
#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

/// A JPEG stream with a JFIF segment: grey or YCbCr (four components are CMYK or YCCK, as decoders take
/// them), with its resolution.
class RstReadJFIFHeader : public RstReadJPEGHeader {
public:
    explicit RstReadJFIFHeader(InputStorage* storage);
    int x_resolution() const override;
    int y_resolution() const override;
    double exact_x_resolution() const override;
    double exact_y_resolution() const override;
    const RstColorType* color_type() const override;

    RstReadJFIFAppMarker jfif;
};
