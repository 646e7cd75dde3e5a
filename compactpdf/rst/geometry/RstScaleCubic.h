#pragma once

#include "compactpdf/rst/geometry/RstScaleHeight.h"
#include "compactpdf/rst/geometry/RstScaleWidth.h"

#include <cstdint>
#include <memory>
#include <vector>

/// The two four-tap interpolations: cubic convolution with kernel parameter -1 (results clamped to
/// 0..255) and the uniform cubic B-spline (non-negative weights, no clamp needed). Output pixel (line) i of
/// w from W sits at c = (i + 0.5) W / w - 0.5; its taps are floor(c) - 1 .. floor(c) + 2, the edge pixel
/// (line) repeated beyond the source. Weights are in 1/4096.
enum class RstCubicKind { Convolution, BSpline };

/// The four weights of the taps at distances 1 + x, x, 1 - x, 2 - x for the fraction f = x x 4096.
/// heightForm selects the height scalers' arithmetic for the first B-spline weight.
void rst_cubic_weights(RstCubicKind kind, int32_t f, bool heightForm, int32_t w[4]);

/// Four-tap width scaler of uncoded 8-bit samples without colour map; negative widths mirror.
template <RstCubicKind Kind> class RstScaleWidthCubic : public RstScaleWidth {
public:
    /// Builds the line buffer (two pixels of margin each side) and the table; -1 with the family's texts
    /// when memory is short.
    bool initiate() override;
    int read(uint8_t* line) override;

protected:
    RstScaleWidthCubic(RstRead* source, int32_t newWidth, int32_t pixelBytes)
        : RstScaleWidth(source, newWidth), m_requestedWidth(newWidth), m_pixelBytes(pixelBytes) {}

    /// The layout factories' checks: -2 text for null/0, the source for an equal width, -3 text unless raw
    /// 8-bit with samples samples (and no colour map).
    template <class Node>
    static RstRoot* create_layout(RstRoot* source, int32_t newWidth, int32_t samples, const char* text);

    struct Taps {
        int32_t offset; ///< byte offset of the first tap in the buffer with its margin
        int32_t weight[4];
    };

    std::unique_ptr<uint8_t[]> m_line;
    std::vector<Taps> m_table;
    int32_t m_requestedWidth;
    int32_t m_pixelBytes;
};

/// Cubic convolution in width (RstScaleWidthCC8, RstScaleWidthCC24, RstScaleWidthCC32 by sample count).
class RstScaleWidthCC : public RstScaleWidthCubic<RstCubicKind::Convolution> {
public:
    /// "RstScaleWidthCC::create()": -2 null/0; -3 unless raw 8-bit of 1, 3 or 4 samples without colour map.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

protected:
    using RstScaleWidthCubic<RstCubicKind::Convolution>::RstScaleWidthCubic;
};

/// Cubic convolution width scaler of one sample ("RstScaleWidthCC8::create()").
class RstScaleWidthCC8 : public RstScaleWidthCC {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthCC8(RstRead* source, int32_t newWidth) : RstScaleWidthCC(source, newWidth, 1) {}
};

/// Cubic convolution width scaler of three samples ("RstScaleWidthCC24::create()").
class RstScaleWidthCC24 : public RstScaleWidthCC {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthCC24(RstRead* source, int32_t newWidth) : RstScaleWidthCC(source, newWidth, 3) {}
};

/// Cubic convolution width scaler of four samples ("RstScaleWidthCC32::create()").
class RstScaleWidthCC32 : public RstScaleWidthCC {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthCC32(RstRead* source, int32_t newWidth) : RstScaleWidthCC(source, newWidth, 4) {}
};

/// B-spline in width (RstScaleWidthBS8, RstScaleWidthBS24, RstScaleWidthBS32 by sample count).
class RstScaleWidthBS : public RstScaleWidthCubic<RstCubicKind::BSpline> {
public:
    /// "RstScaleWidthBS::create()": -2 null/0; -3 unless raw 8-bit of 1, 3 or 4 samples without colour map.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

protected:
    using RstScaleWidthCubic<RstCubicKind::BSpline>::RstScaleWidthCubic;
};

/// B-spline width scaler of one sample ("RstScaleWidthBS8::create()").
class RstScaleWidthBS8 : public RstScaleWidthBS {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthBS8(RstRead* source, int32_t newWidth) : RstScaleWidthBS(source, newWidth, 1) {}
};

/// B-spline width scaler of three samples ("RstScaleWidthBS24::create()").
class RstScaleWidthBS24 : public RstScaleWidthBS {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthBS24(RstRead* source, int32_t newWidth) : RstScaleWidthBS(source, newWidth, 3) {}
};

/// B-spline width scaler of four samples ("RstScaleWidthBS32::create()").
class RstScaleWidthBS32 : public RstScaleWidthBS {
public:
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    RstScaleWidthBS32(RstRead* source, int32_t newWidth) : RstScaleWidthBS(source, newWidth, 4) {}
};

/// Four-tap height scaler of uncoded 8-bit lines without colour map (any number of samples). The four rows
/// hold consecutive source lines (line 0 repeated above, line H - 1 below); every source line is read once
/// at most and lines feeding no output are skipped. The first lines are read at initiate and on reset.
template <RstCubicKind Kind> class RstScaleHeightCubic : public RstScaleHeight {
public:
    bool initiate() override;
    int read(uint8_t* line) override;

protected:
    /// Allocates the rows; -1 with memoryText when that fails.
    RstScaleHeightCubic(RstRead* source, uint32_t newHeight, const char* memoryText);
    void prepare() override;

    template <class Node> static RstRoot* create_node(RstRoot* source, uint32_t newHeight, const char* text);

    std::unique_ptr<uint8_t[]> m_rows[4];
    int64_t m_lowerIndex = 0; // the last row holds line min(m_lowerIndex, H - 1)
    bool m_ready = false;
};

/// Cubic convolution in height.
class RstScaleHeightCC : public RstScaleHeightCubic<RstCubicKind::Convolution> {
public:
    /// "RstScaleHeightCC::create()": -2 null/0, equal height answers the source, -3 for a colour map, a depth
    /// other than 8 or a coded source. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t newHeight);
    RstScaleHeightCC(RstRead* source, uint32_t newHeight)
        : RstScaleHeightCubic(source, newHeight, "RstScaleHeightCC::RstScaleHeightCC()") {}
};

/// B-spline in height.
class RstScaleHeightBS : public RstScaleHeightCubic<RstCubicKind::BSpline> {
public:
    /// "RstScaleHeightBS::create()": as RstScaleHeightCC.
    static RstRoot* create(RstRoot* source, uint32_t newHeight);
    RstScaleHeightBS(RstRead* source, uint32_t newHeight)
        : RstScaleHeightCubic(source, newHeight, "RstScaleHeightBS::RstScaleHeightBS()") {}
};
