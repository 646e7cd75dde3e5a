/*
 * Sizes the bins of a histogram and derives mean and variance from two weighted sums over them.
 */
#include "compactpdf/rst/ops/RstHistogramData.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstHistogramData::RstHistogramData(uint32_t bits) {
    // Checked before the shift; a refused depth leaves bins at 0, so the sums loop over nothing.
    if (bits == 0 || bits > 24) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstHistogramData");
        return;
    }
    bins = 1u << bits;
    counts.assign(bins, 0);
}

long double RstHistogramData::level_sum() const {
    long double sum = 0;
    for (uint32_t i = 0; i < bins; ++i) {
        sum += static_cast<long double>(i) * counts[i];
    }
    return sum;
}

long double RstHistogramData::squared_level_sum() const {
    long double sum = 0;
    for (uint32_t i = 0; i < bins; ++i) {
        // Converting i first avoids a 32-bit i x i, which would overflow from level 65536 on.
        sum += static_cast<long double>(i) * i * counts[i];
    }
    return sum;
}

double RstHistogramData::mean() const {
    return static_cast<double>(level_sum() / total);
}

double RstHistogramData::variance() const {
    const double m = mean();
    // One value at level 2 and one at 4 give 20 / 2 - 3 x 3 = 1.
    return static_cast<double>(squared_level_sum() / total - static_cast<long double>(m) * m);
}
