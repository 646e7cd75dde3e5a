#pragma once

#include "compactpdf/rst/ops/RstFilter.h"

#include <memory>

/// Run erosion of an 8-bit 0/255 mask through a 5 x 5 window: two pixels go from each end of every run of
/// five or more, and exactly one pixel of a shorter run stays (a run of 1 keeps itself, of 2 its second
/// pixel, of 3 its middle, of 4 its third). Horizontal runs always; with both directions the vertical
/// pass runs as well and a pixel stays only where both keep it. Values other than 0 and 255 pass.
class RstShrinkMask : public RstFilter<1> {
public:
    /// The node or null after -2 (null mask) or -3 (not an uncoded 8-bit one-sample mask without colour
    /// map) under "RstShrinkMask::create()". Takes ownership of mask.
    static RstRoot* create(RstRoot* mask, bool bothDirections);

    /// The column states of the vertical pass (-1 "RstShrinkMask::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    /// With both directions every skipped line still runs the vertical pass, so that the column states
    /// stay right.
    int skip(int n) override;
    void reset() override;

private:
    RstShrinkMask(RstRead* mask, bool bothDirections);

    bool m_bothDirections;
    std::unique_ptr<uint8_t[]> m_columnStates;
    std::unique_ptr<uint8_t[]> m_scratch;
};
