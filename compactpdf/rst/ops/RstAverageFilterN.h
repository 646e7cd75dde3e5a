#pragma once

#include "compactpdf/rst/ops/RstFilter.h"

#include <cstdint>
#include <vector>

class RstRoot;

/// Box average over a window, each of N channels on its own. A running sum per widened column is moved
/// down by one row out and one row in per line, so a sample costs O(w) whatever the window height. Each
/// output sample is the window mean rounded to the nearest integer, halves up.
template <int N> class RstAverageFilterN : public RstFilter<N> {
public:
    /// The averaging node, source itself for a 1 x 1 window, or null after a report under
    /// "RstAverageFilterN::create()": -2 for a null source or an invalid window, -3 unless source is raw,
    /// 8 bits, N samples, without colour map. fill (N bytes) selects the constant border, null the outline
    /// copy. Takes ownership of source.
    static RstRoot* create(RstRoot* source, const RstFilterWindow& window, const uint8_t* fill);

    /// Allocates the column sums (-1 "RstAverageFilterN::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    /// Reads the skipped lines through read, so that the column sums stay right.
    int skip(int n) override;
    void reset() override;

private:
    RstAverageFilterN(RstRead* source, const RstFilterWindow& window, const uint8_t* fill)
        : RstFilter<N>(source, window, fill), m_window(window) {}

    void add_row(const uint8_t* row, int sign);

    std::vector<uint32_t> m_sums;
    std::vector<uint8_t> m_scratch;
    RstFilterWindow m_window;
    bool m_primed = false;
};
