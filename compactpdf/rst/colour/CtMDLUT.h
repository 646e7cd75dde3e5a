#pragma once

#include "compactpdf/rst/colour/CtColorTransformerMToN.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

#include <cstdint>
#include <vector>

/// A multi-dimensional lookup table: G grid points on each of M input axes, an entry of N samples per
/// grid point, entries in first-fastest order (entry of grid point (c0, c1, ...) at c0 + G c1 + G^2 c2 +
/// ...). Grid point i of an axis stands for the input value i x max / (G - 1). The table never changes
/// after construction and is shared by clones.
template <class In, class Out> class CtMDLUT : public CtColorTransformerMToN<In, Out> {
public:
    using Sample = typename SampleTraits<In>::Storage;
    using Table = std::vector<Sample>;

    uint32_t grid_points() const { return m_gridPoints; }
    /// How many transformers share the table.
    int32_t table_shares() const { return m_table.use_count(); }

protected:
    /// A zeroed table of G^M x N samples, filled from table when it is not null. Throws std::bad_alloc.
    CtMDLUT(uint32_t inputs, uint32_t outputs, uint32_t gridPoints, const Sample* table)
        : CtColorTransformerMToN<In, Out>(inputs, outputs), m_gridPoints(gridPoints) {
        size_t entries = 1;
        for (uint32_t c = 0; c < inputs; ++c) {
            entries *= gridPoints;
        }
        auto* samples = new Table(entries * outputs, Sample{});
        if (table != nullptr) {
            std::copy(table, table + samples->size(), samples->begin());
        }
        m_table = RstCountedHandle<Table>(samples);
    }
    CtMDLUT(const CtMDLUT&) = default;

    uint32_t m_gridPoints;
    RstCountedHandle<Table> m_table;
};
