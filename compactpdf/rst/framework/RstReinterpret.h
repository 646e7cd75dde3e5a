#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadDecorator.h"

/// Presents its source's lines under another header of the same height and the same raw line size (a grey
/// page read as a differently shaped raster of equal bytes per line). Only header() changes; line_bytes()
/// stays the source's.
class RstReinterpret : public RstReadDecorator {
public:
    /// Accepts when the heights are equal and (width x samples x bits + 7) / 8 is the same for both
    /// headers; coding, sample format, colour map and colour type of header are taken as they are. A null
    /// source or a mismatch reports -2 under "RstReinterpret::create()" and answers null.
    static RstReinterpret* create(RstRead* source, const RstHeader& header);

    void header(RstHeader& out) override { out = m_header; }

private:
    RstReinterpret(RstRead* source, const RstHeader& header) : RstReadDecorator(source), m_header(header) {}

    RstHeader m_header;
};
