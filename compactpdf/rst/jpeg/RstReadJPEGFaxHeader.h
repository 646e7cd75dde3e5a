#pragma once

#include "compactpdf/rst/jpeg/RstReadJPEGHeader.h"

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
