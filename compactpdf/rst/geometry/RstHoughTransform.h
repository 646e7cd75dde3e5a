#pragma once

#include "compactpdf/rst/geometry/RstDetectAngle.h"
#include "compactpdf/rst/geometry/RstGetPixelCoordinate.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// The Hough accumulator of one angle space: for angle i and every point (x, y) the bin
/// trunc(x cos + y sin + (m >> 1) + 0.5) of row i is counted. The trigonometry is done once per angle.
class RstHoughTransform {
public:
    /// Votes points into an n x m accumulator of space; -1 "RstHoughTransform::RstHoughTransform()" when the
    /// tables or the counts cannot be had (the accumulator is then empty and every energy 0).
    RstHoughTransform(const RstPixelPointList& points, const RstDetectAngle::HoughSpaceParams& space);

    /// Sum over the bins of row i of the squared counts, in 64 bits.
    uint64_t energy(int32_t i) const;

    uint32_t count(int32_t i, int32_t bin) const {
        return m_counts.empty() ? 0 : m_counts[static_cast<size_t>(i) * static_cast<size_t>(m_bins) + bin];
    }

private:
    int32_t m_angles;
    int32_t m_bins;
    std::vector<uint32_t> m_counts;
};
