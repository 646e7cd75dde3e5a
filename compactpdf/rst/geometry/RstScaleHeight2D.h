#pragma once

#include "compactpdf/rst/geometry/RstScaleHeight.h"

#include <cstdint>
#include <memory>

/// Quadratic interpolation in height (the TwoDimension method) of uncoded 8-bit lines without colour map:
/// each output line is the quadratic through the nearest source line and its two neighbours, clamped to
/// 0..255; lines above the first and below the last repeat the edge line. The first two source lines are
/// read when the node is initiated and again on reset.
class RstScaleHeight2D : public RstScaleHeight {
public:
    /// -2 "RstScaleHeight2D::create()" for null/0; an equal height answers the source itself; a colour map,
    /// a depth other than 8 or a coded source -3. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t newHeight);

    /// Reads the first lines; false when the buffers are missing or the source has no line.
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    /// Allocates the three line buffers; -1 "RstScaleHeight2D::RstScaleHeight2D()" when that fails.
    RstScaleHeight2D(RstRead* source, uint32_t newHeight);
    void prepare() override;

    std::unique_ptr<uint8_t[]> m_rows[3]; // upper, middle and lower line of the window
    int64_t m_lowerIndex = 0;             // the lower row holds line min(m_lowerIndex, H - 1)
    bool m_ready = false;
};
