#pragma once

#include "compactpdf/rst/geometry/RstScaleWidth.h"

#include <cstdint>
#include <memory>

/// Nearest-neighbour width scaling: output pixel i takes the source pixel under the centre of its span,
/// through a table built once at construction. A negative width mirrors the line left to right. Colour
/// maps are allowed (indices are copied). The concrete layouts are RstScaleWidthNN1 (1 bit, 1 sample) and
/// RstScaleWidthNN8, RstScaleWidthNN24, RstScaleWidthNN32 (8 bits with 1, 3 or 4 samples).
class RstScaleWidthNN : public RstScaleWidth {
public:
    /// The width dispatcher: -2 "RstScaleWidthNN::create()" for a null source or width 0; an uncoded 1-bit
    /// 1-sample source goes to RstScaleWidthNN1, an uncoded 8-bit source of 1, 3 or 4 samples to
    /// RstScaleWidthNN8/24/32; anything else is -3 with the same text. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

protected:
    /// Builds the table of |newWidth| source pixel indices, each multiplied by unit; -1
    /// "RstScaleWidthNN::RstScaleWidthNN()" (and the node will not initiate) when memory is short.
    RstScaleWidthNN(RstRead* source, int32_t newWidth, int32_t unit);

    bool initiate() override { return m_table != nullptr && m_line != nullptr; }

    /// The layout factories' common checks: -2 text for null/0, the source itself for an equal width, -3
    /// text for another layout, else make(reader) ended with rst_create_end.
    template <class Node>
    static RstRoot* create_layout(RstRoot* source, int32_t newWidth, int32_t bits, int32_t samples,
                                  const char* text);

    std::unique_ptr<int32_t[]> m_table;
    std::unique_ptr<uint8_t[]> m_line;
};

/// 1-bit, 1-sample nearest-neighbour width scaler (bits most significant first).
class RstScaleWidthNN1 : public RstScaleWidthNN {
public:
    /// "RstScaleWidthNN1::create()": -2 null/0, equal width passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, int32_t newWidth);
    int read(uint8_t* line) override;

private:
    friend class RstScaleWidthNN;
    RstScaleWidthNN1(RstRead* source, int32_t newWidth) : RstScaleWidthNN(source, newWidth, 1) {}
};

/// Nearest-neighbour width scaler of 8-bit pixels of Samples bytes.
template <int Samples> class RstScaleWidthNNBytes : public RstScaleWidthNN {
public:
    int read(uint8_t* line) override;

protected:
    friend class RstScaleWidthNN;
    RstScaleWidthNNBytes(RstRead* source, int32_t newWidth) : RstScaleWidthNN(source, newWidth, Samples) {}
};

/// 8-bit grey (or index) nearest-neighbour width scaler.
class RstScaleWidthNN8 : public RstScaleWidthNNBytes<1> {
public:
    /// "RstScaleWidthNN8::create()": -2 null/0, equal width passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidthNN;
    using RstScaleWidthNNBytes<1>::RstScaleWidthNNBytes;
};

/// 8-bit three-sample nearest-neighbour width scaler.
class RstScaleWidthNN24 : public RstScaleWidthNNBytes<3> {
public:
    /// "RstScaleWidthNN24::create()": -2 null/0, equal width passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidthNN;
    using RstScaleWidthNNBytes<3>::RstScaleWidthNNBytes;
};

/// 8-bit four-sample nearest-neighbour width scaler.
class RstScaleWidthNN32 : public RstScaleWidthNNBytes<4> {
public:
    /// "RstScaleWidthNN32::create()": -2 null/0, equal width passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, int32_t newWidth);

private:
    friend class RstScaleWidthNN;
    using RstScaleWidthNNBytes<4>::RstScaleWidthNNBytes;
};
