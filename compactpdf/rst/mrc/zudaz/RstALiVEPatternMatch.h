#pragma once

#include "compactpdf/rst/ops/RstFilter.h"
#include "compactpdf/rst/ops/RstKernel.h"

#include <array>
#include <cstdint>
#include <vector>

/// The limits of one stroke-pattern match.
struct RstALiVEMatchParam {
    uint8_t core_limit; ///< core cells at the window's smallest value must stay below this
    uint8_t spread;     ///< largest core maximum minus core mean
    uint8_t contrast;   ///< least difference that counts as contrast
    uint8_t balance;    ///< largest difference between the two sides of a stroke
    uint32_t kind;      ///< 1 or 2: the half size of the marks and the output delay in rows
};

/// Finds short stroke pieces in a grey image (higher is darker) and marks them with 255.
///
/// The pattern is a K x K kernel of codes anchored at its centre: 255 the stroke core, 1..4 the inner and
/// -1..-4 the outer cells of the arms up, down, left and right, 0 unused. A window position is a stroke
/// when its core is uniform and clearly darker than the two arms on one axis, which balance each other
/// (a straight piece), or than the outer cells beyond a corner (a bend). A straight piece marks the
/// (2k - 1)-square around the centre, a bend one (2k)-square towards its corner. The marks of a window
/// centred on row c reach rows c - k .. c + k, so output row y is final once the window of row y + k has
/// been evaluated; marks that would fall above the first or below the last row are dropped.
class RstALiVEPatternMatch : public RstFilter<1> {
public:
    /// An 8-bit reader of the source's size whose bytes are 0 or 255. Null after a report under
    /// "RstALiVEPatternMatch::create()": -2 for a null source, kernel or border value, a kernel that is not
    /// square and odd with its anchor in the centre, a kind other than 1 or 2, or a kernel without core or
    /// arms; -3 for a source that is not 8 bits x 1, unsigned, raw, without colour map. Takes ownership.
    static RstRoot* create(RstRoot* source, const RstKernel* kernel, const uint8_t* border,
                           const RstALiVEMatchParam& param);

    /// The kernel of a kind (1: 5 x 5, 2: 7 x 7) and its limits.
    static RstKernel pattern(uint32_t kind);
    static RstALiVEMatchParam parameters(uint32_t kind);

    bool initiate() override;
    int read(uint8_t* line) override;
    /// Reads and drops n lines.
    int skip(int n) override;
    void reset() override;

private:
    RstALiVEPatternMatch(RstRead* source, const RstKernel& kernel, const uint8_t* border,
                         const RstALiVEMatchParam& param);

    enum class Corner { Centre, TopLeft, TopRight, BottomLeft, BottomRight };
    struct Cell {
        int32_t r, c;
    };

    /// Advances the window to the next centre row and marks the strokes found along it.
    bool evaluate_row();
    /// Whether the window at column x is a stroke, and which square to mark.
    bool match_at(uint32_t x, Corner& corner) const;
    void mark(int64_t centreRow, uint32_t x, Corner corner);
    uint8_t* mark_line(int64_t row) { return &m_marks[static_cast<size_t>(row % m_n) * m_markWidth]; }

    RstKernel m_kernel;
    std::array<std::vector<Cell>, 9> m_cells; ///< 0 core, 1..4 inner, 5..8 outer cells of arms 1..4
    RstALiVEMatchParam m_param;
    int32_t m_k;
    int32_t m_n;
    size_t m_markWidth = 0;
    std::vector<uint8_t> m_marks;
    std::vector<uint8_t> m_scratch;
    int64_t m_evaluated = 0; ///< centre rows evaluated so far
    uint32_t m_row = 0;      ///< output rows delivered
};
