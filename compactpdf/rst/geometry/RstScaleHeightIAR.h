#pragma once

#include "compactpdf/rst/geometry/RstScaleHeight.h"

#include <cstdint>
#include <memory>

/// Integer area reduction in height: output row k of H / n is the rounded mean (n / 2 + sum) / n of
/// source rows k x n .. k x n + n - 1, byte by byte; rows beyond (H / n) x n are never read. Uncoded
/// 8-bit sources without colour map, any number of samples.
class RstScaleHeightIAR : public RstScaleHeight {
public:
    /// -2 "RstScaleHeightIAR::create()" for null, n = 0 or a height below n; n = 1 answers the source; -3
    /// for a colour map, a depth other than 8 or a coded source. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t n);

    bool initiate() override { return m_sum != nullptr || m_sum16 != nullptr; }
    int read(uint8_t* line) override;

private:
    /// Allocates the accumulator; -1 "RstScaleHeightIAR::RstScaleHeightIAR()" when that fails.
    RstScaleHeightIAR(RstRead* source, uint32_t n);
    void prepare() override {}

    uint32_t m_factor;
    std::unique_ptr<uint32_t[]> m_sum;   // factors above rst_iar::kFastFactorMax
    std::unique_ptr<uint16_t[]> m_sum16; // the others
};
