#pragma once

#include "compactpdf/rst/geometry/RstScaleHeight.h"

#include <cstdint>
#include <memory>

/// Linear interpolation in height of uncoded 8-bit lines without colour map (any number of samples):
/// output line n sits at source line (n + 0.5) x H / h - 0.5 and mixes the two neighbouring lines byte by
/// byte; above the first and below the last line the edge line is used. Source lines that feed no output
/// line are passed over with the source's skip. The first source line is read when the node is initiated
/// and again on reset.
class RstScaleHeightLI : public RstScaleHeight {
public:
    /// -2 "RstScaleHeightLI::create()" for null/0; an equal height answers the source itself; a colour map,
    /// a depth other than 8 or a coded source -3. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t newHeight);

    /// Reads the first source line; false when the buffers are missing or the source has no line.
    bool initiate() override;
    int read(uint8_t* line) override;

private:
    /// Allocates the two line buffers; -1 "RstScaleHeightLI::RstScaleHeightLI()" when that fails.
    RstScaleHeightLI(RstRead* source, uint32_t newHeight);
    void prepare() override;
    /// Brings source line index into the lower buffer and the line above it into the upper one.
    bool advance_to(int64_t index);

    std::unique_ptr<uint8_t[]> m_upper;
    std::unique_ptr<uint8_t[]> m_lower;
    int64_t m_lowerIndex = -1; // source line held in the lower buffer, -1 when none
    bool m_ready = false;
};
