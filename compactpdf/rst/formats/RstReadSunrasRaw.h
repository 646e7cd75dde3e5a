#pragma once

#include "compactpdf/rst/formats/RstReadSunras.h"

/// Delivers the stored lines of an uncompressed Sun raster image (types 0, 1 and 3), one line per read,
/// without the pad byte that keeps stored lines 16-bit aligned.
class RstReadSunrasRaw : public RstReadSunras {
public:
    /// Null storage or header, or a type other than 0, 1 or 3: -2 under "RstReadSunrasRaw::create()".
    static RstReadSunrasRaw* create(InputStorage* storage, const RstSunrasHeader* header);

    /// A line that ends short is delivered as far as it goes when the data simply ended there; before the
    /// declared end it is -11 under "RstReadSunrasRaw::read()" and 0.
    int read(uint8_t* line) override;
    int line_bytes() override { return m_sun.line_bytes(); }

private:
    using RstReadSunras::RstReadSunras;
    int32_t skip_step() override { return m_sun.line_bytes() + (m_sun.line_bytes() & 1); }
};
