#pragma once

#include "compactpdf/rst/ops/RstHistogramData.h"

#include <cstdint>
#include <vector>

/// One histogram of 2^bits bins per label of a label image; label n (from 1) owns element n - 1.
class RstLabelHistogramSet {
public:
    RstLabelHistogramSet() = default;
    /// labels histograms of 2^bits bins, all 0 (bits 0 reports -2 "RstHistogramData" per histogram).
    RstLabelHistogramSet(uint32_t labels, uint32_t bits);
    RstLabelHistogramSet(const RstLabelHistogramSet&) = default;
    RstLabelHistogramSet& operator=(const RstLabelHistogramSet&) = default;

    RstHistogramData& histogram(uint32_t label) { return histograms[label - 1]; }
    const RstHistogramData& histogram(uint32_t label) const { return histograms[label - 1]; }
    /// One more value in label's histogram.
    void add(uint32_t label, uint32_t value) { histograms[label - 1].add(value, 1); }
    uint32_t total(uint32_t label) const { return histograms[label - 1].total; }
    /// Mean of label's histogram; the caller keeps its total above 0.
    double mean(uint32_t label) const { return histograms[label - 1].mean(); }
    /// Destroys every histogram.
    void clear();

    uint32_t label_count = 0;
    uint32_t bits = 0;
    std::vector<RstHistogramData> histograms;
};
