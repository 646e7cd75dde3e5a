/*
 * Builds one empty histogram per label by copying a single prototype, and frees them all on
 * request.
 */
#include "compactpdf/rst/mrc/label/RstLabelHistogramSet.h"

RstLabelHistogramSet::RstLabelHistogramSet(uint32_t labels, uint32_t b) : label_count(labels), bits(b) {
    if (labels == 0)
        return;
    const RstHistogramData empty(b);
    histograms.assign(labels, empty);
}

void RstLabelHistogramSet::clear() {
    histograms.clear();
    histograms.shrink_to_fit();
}
