#pragma once

#include <cstdint>
#include <vector>

/// The histogram of one channel: 2^bits bins of counts and the number of values counted.
class RstHistogramData {
public:
    /// bits 0 reports -2 "RstHistogramData" (the histogram then has no bins); bits above 24 are refused the
    /// same way (no such histogram is ever asked for).
    explicit RstHistogramData(uint32_t bits = 8);
    virtual ~RstHistogramData() = default;
    RstHistogramData(const RstHistogramData&) = default;
    RstHistogramData& operator=(const RstHistogramData&) = default;

    /// counts[level] += n and total += n; the caller keeps level below bins.
    void add(uint32_t level, uint32_t n) {
        counts[level] += n;
        total += n;
    }
    uint32_t count(uint32_t level) const { return counts[level]; }
    /// Sum of i x counts[i] in extended precision; 0 without bins.
    long double level_sum() const;
    /// Sum of i x i x counts[i] in extended precision.
    long double squared_level_sum() const;
    /// level_sum / total (the caller keeps total above 0).
    double mean() const;
    /// squared_level_sum / total minus the square of the mean.
    double variance() const;

    uint32_t bins = 0;
    std::vector<uint32_t> counts;
    uint32_t total = 0;
};
