#include "compactpdf/rst/ops/RstRLERunSet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace rst_run_set {

void unite(const std::vector<RstRLERun>& a, const std::vector<RstRLERun>& b, std::vector<RstRLERun>& out) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // The run that starts first opens a merged run, which takes every run of either list that overlaps
        // or touches it.
        RstRLERun current = a[i].start <= b[j].start ? a[i++] : b[j++];
        for (;;) {
            if (i < a.size() && a[i].start <= current.end + 1) {
                current.end = std::max(current.end, a[i++].end);
            } else if (j < b.size() && b[j].start <= current.end + 1) {
                current.end = std::max(current.end, b[j++].end);
            } else {
                break;
            }
        }
        out.push_back(current);
    }
    // What is left of one list lies beyond everything merged so far.
    out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
}

void intersect(const std::vector<RstRLERun>& a, const std::vector<RstRLERun>& b,
               std::vector<RstRLERun>& out) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const int32_t start = std::max(a[i].start, b[j].start);
        const int32_t end = std::min(a[i].end, b[j].end);
        if (end >= start) {
            out.push_back({start, end});
        }
        // The run that ends first can meet nothing further in the other list.
        if (a[i].end < b[j].end) {
            ++i;
        } else if (b[j].end < a[i].end) {
            ++j;
        } else {
            ++i;
            ++j;
        }
    }
}

} // namespace rst_run_set
