#pragma once

#include "compactpdf/rst/ops/RstFilter.h"

#include <cstdint>

/// Removes isolated marked pixels: a non-zero pixel keeps its value when its 3 x 3 window (centre
/// included) holds at least n + 1 non-zero pixels, else it becomes 0. Pixels outside the image count as 0.
class RstNoiseReductionFilter3x3 : public RstFilter<1> {
public:
    /// The node, source itself for n > 8, or null after a report under
    /// "RstNoiseReductionFilter3x3::create()": -2 for a null source or n = 0, -3 unless source is raw, 1 or
    /// 8 bits, 1 sample, unsigned, without colour map. A 1-bit source is expanded to 0/255 first. Takes
    /// ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t n);

    bool initiate() override { return ok(); }
    int read(uint8_t* line) override;

private:
    RstNoiseReductionFilter3x3(RstRead* source, uint32_t n);

    uint32_t m_required;
};
