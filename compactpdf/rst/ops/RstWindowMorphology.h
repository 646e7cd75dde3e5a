#pragma once

#include "compactpdf/rst/ops/RstFilter.h"

#include <cstdint>
#include <vector>

/// Window dilation of an 8-bit one-channel image by a target value: where any pixel of the window (border
/// included) equals the target, the output is the set value, else the source pixel.
class RstExpansionFilter : public RstFilter<1> {
public:
    /// The node or null after a report under "RstExpansionFilter::create()": -2 for a null source, a
    /// window narrower or lower than 2 or with its anchor outside, -3 unless source is raw, 8 bits, 1
    /// sample. fill (one byte) selects the constant border, null the outline copy. Takes ownership.
    static RstRoot* create(RstRoot* source, const RstFilterWindow& window, const uint8_t* fill,
                           uint8_t target, uint8_t setValue);

    bool initiate() override { return ok(); }
    int read(uint8_t* line) override;

    RstExpansionFilter(RstRead* source, const RstFilterWindow& window, const uint8_t* fill, uint8_t target,
                       uint8_t setValue);

private:
    uint8_t m_target;
    uint8_t m_setValue;
    RstFilterWindow m_window;
    std::vector<uint8_t> m_columnHit;
};

/// Window erosion: a source pixel equal to the target whose window holds any pixel that differs from the
/// target becomes the set value; every other pixel is kept.
class RstShrinkFilter : public RstFilter<1> {
public:
    /// As RstExpansionFilter::create under "RstShrinkFilter::create()"; the source must also be unsigned.
    static RstRoot* create(RstRoot* source, const RstFilterWindow& window, const uint8_t* fill,
                           uint8_t target, uint8_t setValue);

    bool initiate() override { return ok(); }
    int read(uint8_t* line) override;

    RstShrinkFilter(RstRead* source, const RstFilterWindow& window, const uint8_t* fill, uint8_t target,
                    uint8_t setValue);

private:
    uint8_t m_target;
    uint8_t m_setValue;
    RstFilterWindow m_window;
    std::vector<uint8_t> m_columnHit;
};
