#pragma once

#include "compactpdf/rst/geometry/RstScaleWidth.h"

#include <cstdint>
#include <memory>

/// Quadratic interpolation in width (the TwoDimension method) of uncoded 8-bit samples without colour
/// map (1, 3 or 4 per pixel): each output pixel is the quadratic through the nearest source pixel and its
/// two neighbours, clamped to 0..255; taps beyond the line take the edge pixel. A negative width mirrors.
/// The table of first-tap offsets and three weights is built by the constructor.
class RstScaleWidth2D : public RstScaleWidth {
public:
    /// -2 "RstScaleWidth2D::create()" for null/0; uncoded 8-bit sources without colour map of 1, 3 or 4
    /// samples go to RstScaleWidth2D8/24/32; anything else -3. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

    bool initiate() override { return m_table != nullptr && m_line != nullptr; }

protected:
    /// Builds the table and the line buffer; -1 "RstScaleWidth2D::RstScaleWidth2D()" when memory is short.
    RstScaleWidth2D(RstRead* source, int32_t newWidth, int32_t pixelBytes);

    template <class Node>
    static RstRoot* create_layout(RstRoot* source, int32_t newWidth, int32_t samples, const char* text);

    /// Reads one line into the buffer and fills its one-pixel margins; false on a short line.
    bool load_line();

    struct Taps {
        int32_t offset;    ///< byte offset of the first tap in the buffer with its margin
        int32_t weight[3]; ///< weights of the three taps, 1/4096
    };

    std::unique_ptr<Taps[]> m_table;
    std::unique_ptr<uint8_t[]> m_line;
    int32_t m_pixelBytes;
};

/// Quadratic width interpolation with Samples 8-bit samples per pixel.
template <int Samples> class RstScaleWidth2DBytes : public RstScaleWidth2D {
public:
    int read(uint8_t* line) override;

protected:
    RstScaleWidth2DBytes(RstRead* source, int32_t newWidth) : RstScaleWidth2D(source, newWidth, Samples) {}
};

/// One-sample quadratic width scaler.
class RstScaleWidth2D8 : public RstScaleWidth2DBytes<1> {
public:
    /// "RstScaleWidth2D8::create()": -2 null/0, equal width passes through, -3 other layouts or a colour map.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidth2D;
    using RstScaleWidth2DBytes<1>::RstScaleWidth2DBytes;
};

/// Three-sample quadratic width scaler.
class RstScaleWidth2D24 : public RstScaleWidth2DBytes<3> {
public:
    /// "RstScaleWidth2D24::create()": -2 null/0, equal width passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidth2D;
    using RstScaleWidth2DBytes<3>::RstScaleWidth2DBytes;
};

/// Four-sample quadratic width scaler.
class RstScaleWidth2D32 : public RstScaleWidth2DBytes<4> {
public:
    /// "RstScaleWidth2D32::create()": -2 null/0, equal width passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidth2D;
    using RstScaleWidth2DBytes<4>::RstScaleWidth2DBytes;
};
