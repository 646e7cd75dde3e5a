#pragma once
// The union step shared by the pixel-row and the run-row labelling of bilevel pictures.
//
// Method: every run of foreground pixels of a row gets a provisional label; a run that touches runs of
// the row above (8-connected: the columns overlap or meet at a corner) takes the smallest root among
// theirs and links the other roots to it, otherwise it opens a new label. The equivalence table keeps
// for each provisional label its parent, never larger than the label itself, so following parents ends
// at the root, the smallest provisional label of the component. resolve() then gives the roots the
// numbers 1..n in increasing order: components are numbered in the raster order of their first pixel.

#include "compactpdf/rst/framework/RstRLELine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace rst_label_internal {

/// One run of a row: first and last column (inclusive) and its provisional label.
struct LabelledRun {
    int32_t start;
    int32_t end;
    uint32_t label;
};

/// Appends the runs of a run line of got bytes to cur, clamped to a row of width columns: a run that does
/// not follow the one before is cut or dropped, so that the row stays ascending. May throw bad_alloc.
inline void append_row_runs(const void* line, int got, int32_t width, std::vector<LabelledRun>& cur) {
    const size_t pairs = static_cast<size_t>(got) / sizeof(RstRLERun);
    const auto* runs = static_cast<const RstRLERun*>(line);
    int32_t lastEnd = -1;
    for (size_t i = 0; i < pairs && runs[i].start >= 0; ++i) {
        const int32_t s = std::max(runs[i].start, lastEnd + 1);
        const int32_t e = std::min(runs[i].end, width - 1);
        if (e < s)
            continue;
        cur.push_back({s, e, 0});
        lastEnd = e;
    }
}

class EquivalenceTable {
public:
    /// Back to the table {0}; false when memory runs out.
    bool reset() noexcept {
        try {
            m_table.assign(1, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    uint32_t root(uint32_t t) const {
        while (m_table[t] < t)
            t = m_table[t];
        return t;
    }

    /// Labels the runs of cur (start and end set) against prev (labels set); false when the table
    /// cannot grow.
    bool label_row(const std::vector<LabelledRun>& prev, std::vector<LabelledRun>& cur) noexcept {
        size_t p = 0;
        for (LabelledRun& run : cur) {
            m_roots.clear();
            uint32_t m = UINT32_MAX;
            // The cursor over the row above persists across the runs of this row: a run above that
            // reaches past this run may also touch the next one.
            while (p < prev.size() &&
                   static_cast<int64_t>(prev[p].start) <= static_cast<int64_t>(run.end) + 1) {
                if (static_cast<int64_t>(run.start) <= static_cast<int64_t>(prev[p].end) + 1) {
                    const uint32_t r = root(prev[p].label);
                    if (!push_root(r))
                        return false;
                    if (r < m)
                        m = r;
                    if (run.end < prev[p].end)
                        break;
                }
                ++p;
            }
            if (m_roots.empty()) {
                const uint32_t fresh = static_cast<uint32_t>(m_table.size());
                try {
                    m_table.push_back(fresh);
                } catch (const std::bad_alloc&) {
                    return false;
                }
                run.label = fresh;
            } else {
                for (uint32_t r : m_roots)
                    m_table[r] = m;
                run.label = m;
            }
        }
        return true;
    }

    /// Turns the table into the map provisional label -> final label 1..n and answers n.
    uint32_t resolve() {
        uint32_t count = 0;
        for (size_t i = 1; i < m_table.size(); ++i) {
            const uint32_t parent = m_table[i];
            // Parents are smaller and already mapped: a root gets the next number, any other label the
            // number its parent (and so its root) was given.
            m_table[i] = parent == i ? ++count : m_table[parent];
        }
        return count;
    }

    uint32_t map(uint32_t provisional) const { return m_table[provisional]; }
    size_t size() const { return m_table.size(); }

private:
    bool push_root(uint32_t r) noexcept {
        for (uint32_t seen : m_roots)
            if (seen == r)
                return true;
        try {
            m_roots.push_back(r);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    std::vector<uint32_t> m_table{0};
    std::vector<uint32_t> m_roots;
};

} // namespace rst_label_internal
