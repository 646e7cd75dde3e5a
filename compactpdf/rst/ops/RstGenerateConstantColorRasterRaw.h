#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <vector>

/// A source of identical raw lines of one pixel colour, for backgrounds, strips and blank masks.
class RstGenerateConstantColorRasterRaw : public RstRead {
public:
    /// The node (initiated: the pixel, one byte per sample, is read here) or null after a report under
    /// "RstGenerateConstantColorRasterRaw::create()": -2 for a null pixel, a sample format or coding other
    /// than 0, no colour type, a first pixel byte not below the colour map's size, or a depth other than
    /// 1 and 8 bits (the only depths whose line it can prepare).
    static RstRoot* create(const RstHeader& header, const uint8_t* pixel);

    void header(RstHeader& out) override { out = m_header; }
    /// Prepares the line (-1 "RstGenerateConstantColorRasterRaw::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    /// At most the lines left.
    int skip(int n) override;
    void reset() override { m_delivered = 0; }
    int line_bytes() override { return m_lineBytes; }

private:
    RstGenerateConstantColorRasterRaw(const RstHeader& header, const uint8_t* pixel);

    std::vector<uint8_t> m_pixel;
    int32_t m_delivered = 0;
    std::vector<uint8_t> m_line;
    int m_lineBytes;
    const uint8_t* m_callerPixel;
    RstHeader m_header;
};

/// The constant rasters by coding.
class RstGenerateConstantColorRaster {
public:
    /// A raw header gives RstGenerateConstantColorRasterRaw; coding 15 accepts only 1-bit 1-sample headers
    /// (-2 "RstGenerateConstantColorRaster::RstGenerateConstantColorRaster()") and gives the run lines of the
    /// constant raster; other codings give null.
    static RstRoot* create(const RstHeader& header, const uint8_t* pixel);
};
