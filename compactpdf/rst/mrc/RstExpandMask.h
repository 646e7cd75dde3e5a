#pragma once

#include "compactpdf/rst/ops/RstFilter.h"

#include <cstdint>
#include <vector>

/// Widens an 8-bit 0/255 mask around its connected pixels: every set pixel with a set neighbour (of its
/// eight) sets the 5 x 5 square around it, while an isolated set pixel stays as it is without widening.
/// Each centre row c makes a group of five lines (rows c - 2 .. c + 2, copied from the mask and then
/// widened or cleared around the set pixels of row c, left to right); an output pixel is set when any of
/// the five groups that cover its row has it set.
class RstExpandMask : public RstFilter<1> {
public:
    /// The node or null after -2 (null mask) or -3 (not an uncoded 8-bit one-sample mask without colour
    /// map) under "RstExpandMask::create()". Takes ownership of mask.
    static RstRoot* create(RstRoot* mask);

    /// The group lines (-1 "RstExpandMask::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    /// The same work as read, without delivering lines.
    int skip(int n) override;
    void reset() override;

private:
    explicit RstExpandMask(RstRead* mask);

    /// Builds the group of centre row c while the ring holds rows r - 4 .. r + 4.
    void make_group(int32_t c, int32_t r);
    uint8_t* group_line(int32_t c, int32_t row) {
        const int32_t slot = ((c % 5) + 5) % 5;
        return &m_groupLines[(size_t(slot) * 5 + size_t(row - (c - 2))) * m_stride];
    }

    size_t m_stride;
    std::vector<uint8_t> m_groupLines;
    std::vector<uint8_t> m_scratch;
};
