#pragma once

#include "compactpdf/rst/colour/CtColorTransformer1To1xM.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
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
        if constexpr (std::is_same_v<InSample, uint8_t> && std::is_same_v<OutSample, uint8_t>) {
            if (this->m_channels == 3 && m_entries == 256) {
                transform_three_bytes(src, dst, pixels);
                return;
            }
        }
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
    /// Three 8-bit channels with the loop unrolled. A level correction changes one channel and leaves the
    /// others' tables the identity: those channels are copied, not looked up. (Derived tables may be
    /// filled after construction, so the identity is checked here, two short comparisons per line.)
    void transform_three_bytes(const uint8_t* src, uint8_t* dst, unsigned int pixels) const {
        static const auto kIdentity = [] {
            std::array<uint8_t, 256> t{};
            for (size_t i = 0; i < t.size(); ++i) {
                t[i] = static_cast<uint8_t>(i);
            }
            return t;
        }();
        const uint8_t* t0 = m_table.data();
        const uint8_t* t1 = t0 + 256;
        const uint8_t* t2 = t0 + 512;
        if (std::memcmp(t1, kIdentity.data(), 256) == 0 && std::memcmp(t2, kIdentity.data(), 256) == 0) {
            for (size_t p = 0; p < pixels; ++p) {
                dst[3 * p] = t0[src[3 * p]];
                dst[3 * p + 1] = src[3 * p + 1];
                dst[3 * p + 2] = src[3 * p + 2];
            }
            return;
        }
        for (size_t p = 0; p < pixels; ++p) {
            dst[3 * p] = t0[src[3 * p]];
            dst[3 * p + 1] = t1[src[3 * p + 1]];
            dst[3 * p + 2] = t2[src[3 * p + 2]];
        }
    }

    std::vector<OutSample> m_table;
    uint32_t m_entries;
};
