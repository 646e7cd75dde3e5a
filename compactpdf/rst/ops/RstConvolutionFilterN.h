#pragma once

#include "compactpdf/rst/ops/RstFilter.h"
#include "compactpdf/rst/ops/RstKernel.h"

#include <cstdint>

class RstRoot;

/// Convolution of each of N channels with a fixed-point kernel (coefficients in units of 1/4096), the
/// direct sum over the window in signed 32-bit integers. The response is rounded to the nearest integer,
/// halves away from zero, and clamped to 0..255; with the absolute flag its magnitude is taken, at most
/// 255. The border is always the outline copy.
template <int N> class RstConvolutionFilterN : public RstFilter<N> {
public:
    /// The filter node, source itself for a 1 x 1 kernel of 4096, or null after a report under
    /// "RstConvolutionFilterN::create()": -2 for a null source or a kernel without coefficients, -3 unless
    /// source is raw, 8 bits, N samples, without colour map. The node keeps a copy of kernel. Takes
    /// ownership of source.
    static RstRoot* create(RstRoot* source, const RstKernel& kernel, bool absolute);

    bool initiate() override { return this->ok(); }
    int read(uint8_t* line) override;

private:
    RstConvolutionFilterN(RstRead* source, const RstKernel& kernel, bool absolute);

    bool m_absolute;
    RstKernel m_kernel;
};

/// The front that picks the channel count of a convolution.
class RstConvolutionFilter {
public:
    /// RstConvolutionFilterN<1>, <3> or <4> by the source's samples per pixel, or null after a report under
    /// "RstConvolutionFilter::create()": -2 for a null source or a kernel without coefficients, -3 for a
    /// colour-mapped source or one of other than 8 bits, -50 for other sample counts. Takes ownership of
    /// source.
    static RstRoot* create(RstRoot* source, const RstKernel& kernel, bool absolute = false);
};
