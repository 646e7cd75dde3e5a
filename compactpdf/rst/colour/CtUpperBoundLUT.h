#pragma once

#include "compactpdf/rst/colour/CtColorTransformer1To1xM.h"

#include <algorithm>
#include <new>
#include <cstdint>
#include <vector>

/// A per-channel lookup table with E entries per channel: the output for input value v on channel c is
/// entry c x E + v. Every input value must be below E (the caller's promise; nothing checks it). A table
/// that cannot be allocated ends the construction with std::bad_alloc.
template <class In, class Out> class CtUpperBoundLUT : public CtColorTransformer1To1xM<In, Out> {
public:
    using typename CtColorTransformer<In, Out>::InSample;
    using typename CtColorTransformer<In, Out>::OutSample;

    /// M x E entries copied from table (which stays the caller's), or zero-filled when table is null.
    CtUpperBoundLUT(uint32_t entries, uint32_t channels, const OutSample* table)
        : CtColorTransformer1To1xM<In, Out>(channels), m_table(static_cast<size_t>(channels) * entries),
          m_entries(entries) {
        if (table != nullptr) {
            std::copy(table, table + m_table.size(), m_table.begin());
        }
    }

    /// Plain tables have no inverse: status 3.
    InverseResult inverse() const override { return InverseResult{nullptr, 3}; }

    ColorTransformer* clone() const override {
        try {
            return new CtUpperBoundLUT(*this);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

    void transform_samples(const InSample* src, OutSample* dst, unsigned int pixels) const override {
        const uint32_t m = this->m_channels;
        const OutSample* table = m_table.data();
        for (unsigned int p = 0; p < pixels; ++p) {
            const size_t base = static_cast<size_t>(p) * m;
            for (uint32_t c = 0; c < m; ++c) {
                dst[base + c] = table[static_cast<size_t>(c) * m_entries + src[base + c]];
            }
        }
    }

    uint32_t entries() const { return m_entries; }
    const OutSample* table() const { return m_table.data(); }

protected:
    std::vector<OutSample> m_table;
    uint32_t m_entries;
};
