#pragma once
// A page's raster placed on its page: the page box of a PDF page is larger than the raster its images
// make when they do not cover it all. The PDF writers take the box and the raster's place as page
// options; a TIFF page has no such thing, so its lines are the page's lines, white where the raster is
// not.

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <vector>

/// The source's raster at (left, top) on a white page of pageWidth x pageHeight pixels. Raw 8-bit lines
/// of any sample count: white is 255 in every sample, but 255, 128, 128 in YCbCr.
class KQPagePlacement : public RstProcess {
public:
    /// The node, or null after a report: -2 "KQPagePlacement::create()" for a null source or a raster
    /// that does not lie inside the page, -3 with the same text for lines other than raw 8-bit ones.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t left, int32_t top, int32_t pageWidth, int32_t pageHeight);

    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() override { return m_pageLineBytes; }

private:
    KQPagePlacement(RstRead* source, int32_t left, int32_t top, int32_t pageWidth, int32_t pageHeight);

    int32_t m_top;
    int32_t m_pageWidth;
    int32_t m_pageHeight;
    int32_t m_rasterHeight;
    size_t m_leftBytes;
    size_t m_rasterLineBytes;
    int32_t m_pageLineBytes;
    int32_t m_row = 0;
    std::vector<uint8_t> m_white; ///< a white page line
};
