#pragma once

#include "compactpdf/rst/geometry/RstScaleWidth.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Linear interpolation in width of uncoded 8-bit samples without colour map (1, 3 or 4 per pixel).
/// Output pixel i sits at source coordinate (i + 0.5) x W / w - 0.5 and mixes its two neighbours with
/// 12-bit weights; taps beyond the line take the edge pixel. A negative width mirrors the line. The table
/// of positions is built by initiate; read is one lookup and two multiply-adds per sample.
class RstScaleWidthLI : public RstScaleWidth {
public:
    /// -2 "RstScaleWidthLI::create()" for null/0; uncoded 8-bit sources without colour map of 1, 3 or 4
    /// samples go to RstScaleWidthLI8/24/32; anything else -3. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

    /// Builds the table; -1 "RstScaleWidthLI::make_table()" when it cannot be had.
    bool initiate() override;

protected:
    /// Allocates the line buffer with a one-pixel margin each side; -1 "RstScaleWidthLI::RstScaleWidthLI()".
    RstScaleWidthLI(RstRead* source, int32_t newWidth, int32_t pixelBytes);

    template <class Node>
    static RstRoot* create_layout(RstRoot* source, int32_t newWidth, int32_t samples, const char* text);

    /// Reads one line into the buffer and fills its margins; false on a short line.
    bool load_line();

    struct Tap {
        int32_t offset; ///< byte offset of the left neighbour in the buffer with its margin
        int32_t weight; ///< weight of the right neighbour, 0..4095
    };

    std::unique_ptr<uint8_t[]> m_line;
    std::vector<Tap> m_table;
    int32_t m_requestedWidth;
    int32_t m_pixelBytes;
};

/// Linear width interpolation with Samples 8-bit samples per pixel.
template <int Samples> class RstScaleWidthLIBytes : public RstScaleWidthLI {
public:
    int read(uint8_t* line) override;

protected:
    RstScaleWidthLIBytes(RstRead* source, int32_t newWidth) : RstScaleWidthLI(source, newWidth, Samples) {}
};

/// One-sample linear width scaler.
class RstScaleWidthLI8 : public RstScaleWidthLIBytes<1> {
public:
    /// "RstScaleWidthLI8::create()": -2 null/0, equal width passes through, -3 other layouts or a colour map.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidthLI;
    using RstScaleWidthLIBytes<1>::RstScaleWidthLIBytes;
};

/// Three-sample linear width scaler.
class RstScaleWidthLI24 : public RstScaleWidthLIBytes<3> {
public:
    /// "RstScaleWidthLI24::create()": -2 null/0, equal width passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidthLI;
    using RstScaleWidthLIBytes<3>::RstScaleWidthLIBytes;
};

/// Four-sample linear width scaler.
class RstScaleWidthLI32 : public RstScaleWidthLIBytes<4> {
public:
    /// "RstScaleWidthLI32::create()": -2 null/0, equal width passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidthLI;
    using RstScaleWidthLIBytes<4>::RstScaleWidthLIBytes;
};
