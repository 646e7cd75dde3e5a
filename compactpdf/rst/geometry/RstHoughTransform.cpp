/*
 * Counts, for a fan of angles, how many points fall on each parallel line, and scores each angle
 * by how sharply the counts are bunched. The constructor does all the voting; energy() only reads
 * the finished table, which holds one row of m_bins counters per angle.
 */
#include "compactpdf/rst/geometry/RstHoughTransform.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cmath>
#include <new>

RstHoughTransform::RstHoughTransform(const RstPixelPointList& points,
                                     const RstDetectAngle::HoughSpaceParams& space)
    : m_angles(space.angles), m_bins(space.bins) {
    if (m_angles <= 0 || m_bins <= 0) {
        // Zero angles make energy() answer 0 for any index, so an unusable space needs no further
        // check there.
        m_angles = 0;
        return;
    }
    std::vector<double> cosines;
    std::vector<double> sines;
    try {
        cosines.resize(static_cast<size_t>(m_angles));
        sines.resize(static_cast<size_t>(m_angles));
        m_counts.assign(static_cast<size_t>(m_angles) * static_cast<size_t>(m_bins), 0);
    } catch (const std::bad_alloc&) {
        m_counts.clear();
        m_angles = 0;
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstHoughTransform::RstHoughTransform()");
        return;
    }
    // The angles lie evenly around the centre: 5 angles with step 1 around 0 run from -2 to 2
    // degrees.
    double theta = space.centre - (m_angles - 1) * space.step * 0.5;
    for (int32_t i = 0; i < m_angles; ++i) {
        const double r = theta * 0.017453292519943295;
        cosines[static_cast<size_t>(i)] = std::cos(r);
        sines[static_cast<size_t>(i)] = std::sin(r);
        theta += space.step;
    }
    // Moves distance 0 to the middle bin, and the extra 0.5 makes truncation round to the nearest
    // bin. With 101 bins the offset is 50.5, so a distance of 3.4 gives 53.9 and lands in bin 53.
    const double offset = static_cast<double>(m_bins >> 1) + 0.5;
    for (int32_t i = 0; i < m_angles; ++i) {
        const double c = cosines[static_cast<size_t>(i)];
        const double s = sines[static_cast<size_t>(i)];
        uint32_t* row = m_counts.data() + static_cast<size_t>(i) * static_cast<size_t>(m_bins);
        for (const RstPixelPoint& p : points) {
            const auto bin = static_cast<int64_t>(std::trunc(p.x * c + p.y * s + offset));
            // Points whose distance lies outside the table are left out of the count for this
            // angle.
            if (bin >= 0 && bin < m_bins) {
                ++row[bin];
            }
        }
    }
}

uint64_t RstHoughTransform::energy(int32_t i) const {
    if (i < 0 || i >= m_angles) {
        return 0;
    }
    uint64_t sum = 0;
    const uint32_t* row = m_counts.data() + static_cast<size_t>(i) * static_cast<size_t>(m_bins);
    for (int32_t j = 0; j < m_bins; ++j) {
        // Squaring favours concentration: 10 points in one bin add 100, the same points spread
        // over ten bins add only 10. The cast comes first so that the product is formed in 64
        // bits.
        sum += static_cast<uint64_t>(row[j]) * row[j];
    }
    return sum;
}
