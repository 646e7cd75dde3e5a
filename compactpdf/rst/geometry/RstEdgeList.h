#pragma once

#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// The runs of one output line of a run-length quarter turn, and the vertical run being collected into it
/// (90 and 270: first and last source line of the run so far).
class EdgeVector {
public:
    /// Appends the run (first, last); the store grows by 64 runs (128 values) at a time. False after a report
    /// of -1 "EdgeVector::push()" when it cannot grow.
    bool push(int32_t first, int32_t last);

    std::vector<RstRLERun> runs;
    bool open = false;
    int32_t start = 0;
    int32_t last = 0;
};

/// One EdgeVector per output line, made in one piece.
class RstEdgeList {
public:
    /// count vectors; an empty list (count() 0 with a nonzero request) after a report of -1
    /// "RstEdgeList::RstEdgeList()" when they cannot be allocated.
    explicit RstEdgeList(int32_t count);

    int32_t count() const { return static_cast<int32_t>(m_vectors.size()); }
    EdgeVector& operator[](int32_t i) { return m_vectors[static_cast<size_t>(i)]; }
    std::vector<EdgeVector>::iterator begin() { return m_vectors.begin(); }
    std::vector<EdgeVector>::iterator end() { return m_vectors.end(); }

private:
    std::vector<EdgeVector> m_vectors;
};
