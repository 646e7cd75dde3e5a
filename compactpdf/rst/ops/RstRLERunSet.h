#pragma once

#include "compactpdf/rst/framework/RstRLELine.h"

#include <vector>

/// Set operations on the runs of one line of a 1-bit image: lists of RstRLERun, ascending and not
/// overlapping, as run lines (coding 15) hold them. Each walks both lists once.
namespace rst_run_set {

/// Appends to out the union of a and b: the columns set in either; runs that overlap or touch merge.
void unite(const std::vector<RstRLERun>& a, const std::vector<RstRLERun>& b, std::vector<RstRLERun>& out);
/// Appends to out the intersection of a and b: the columns set in both.
void intersect(const std::vector<RstRLERun>& a, const std::vector<RstRLERun>& b, std::vector<RstRLERun>& out);

inline std::vector<RstRLERun> unite(const std::vector<RstRLERun>& a, const std::vector<RstRLERun>& b) {
    std::vector<RstRLERun> out;
    unite(a, b, out);
    return out;
}

inline std::vector<RstRLERun> intersect(const std::vector<RstRLERun>& a, const std::vector<RstRLERun>& b) {
    std::vector<RstRLERun> out;
    intersect(a, b, out);
    return out;
}

} // namespace rst_run_set
