#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <vector>

/// Stacks images of equal width, in list order: the lines of the first, then of the second, and so on.
class RstAlignY : public RstCompose {
public:
    /// The stacked image, the only entry of a one-entry list, or null: -2 "RstAlignY::create()" for a null or
    /// empty list or a null entry; -3 unless the first is unsigned with coding 0 or 15 and every further
    /// image matches it in width, bits, samples, colour type, sample format, coding and (when the first has
    /// one) colour map. Takes ownership of the list's nodes.
    static RstRoot* create(const std::vector<RstRoot*>& list);

    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

private:
    explicit RstAlignY(const std::vector<RstRoot*>& list);
    RstRead* input(size_t i) const { return static_cast<RstRead*>(sources()[i]); }

    int32_t m_totalHeight = 0;
    int32_t m_lineBytes;
    size_t m_current = 0;
};
