#pragma once

#include "compactpdf/rst/geometry/RstScaleWidth.h"

#include <cstdint>
#include <memory>

/// Integer area reduction in width: output pixel i of W / n is the rounded mean (n / 2 + sum) / n of
/// source pixels i x n .. i x n + n - 1, per channel; pixels beyond (W / n) x n are ignored. Uncoded
/// 8-bit sources of 1, 3 or 4 samples without colour map (RstScaleWidthIAR8/24/32).
class RstScaleWidthIAR : public RstScaleWidth {
public:
    /// -2 "RstScaleWidthIAR::create()" for null, n = 0 or a width below n; n = 1 answers the source; -3
    /// for other layouts or a colour map. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t n);

    bool initiate() override { return m_line != nullptr; }

protected:
    /// Allocates the line buffer; -1 "RstScaleWidthIAR::RstScaleWidthIAR()" when that fails.
    RstScaleWidthIAR(RstRead* source, uint32_t n);

    template <class Node>
    static RstRoot* create_layout(RstRoot* source, uint32_t n, int32_t samples, const char* text);

    uint32_t m_factor;
    std::unique_ptr<uint8_t[]> m_line;
};

/// Width area reduction with Samples 8-bit samples per pixel.
template <int Samples> class RstScaleWidthIARBytes : public RstScaleWidthIAR {
public:
    int read(uint8_t* line) override;

protected:
    RstScaleWidthIARBytes(RstRead* source, uint32_t n) : RstScaleWidthIAR(source, n) {}
};

/// One-sample width area reduction.
class RstScaleWidthIAR8 : public RstScaleWidthIARBytes<1> {
public:
    /// "RstScaleWidthIAR8::create()": -2 null/0/width below n, n = 1 passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, uint32_t n);

private:
    friend class RstScaleWidthIAR;
    using RstScaleWidthIARBytes<1>::RstScaleWidthIARBytes;
};

/// Three-sample width area reduction.
class RstScaleWidthIAR24 : public RstScaleWidthIARBytes<3> {
public:
    /// "RstScaleWidthIAR24::create()": -2 null/0/width below n, n = 1 passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, uint32_t n);

private:
    friend class RstScaleWidthIAR;
    using RstScaleWidthIARBytes<3>::RstScaleWidthIARBytes;
};

/// Four-sample width area reduction.
class RstScaleWidthIAR32 : public RstScaleWidthIARBytes<4> {
public:
    /// "RstScaleWidthIAR32::create()": -2 null/0/width below n, n = 1 passes through, -3 other layouts.
    static RstRoot* create(RstRoot* source, uint32_t n);

private:
    friend class RstScaleWidthIAR;
    using RstScaleWidthIARBytes<4>::RstScaleWidthIARBytes;
};
