/*
 * Fixes the heights and line length at construction and restarts source and counters together for
 * a new pass.
 */
#include "compactpdf/rst/geometry/RstScaleHeight.h"

#include "compactpdf/rst/framework/RstHeader.h"

RstScaleHeight::RstScaleHeight(RstRead* source, uint32_t newHeight) : RstProcess(source) {
    const RstHeader h(source);
    m_inputHeight = static_cast<uint32_t>(h.height);
    m_outputHeight = newHeight;
    m_lineBytes = static_cast<uint32_t>(source->line_bytes());
}

void RstScaleHeight::header(RstHeader& out) {
    out = RstHeader(source());
    out.height = static_cast<int32_t>(m_outputHeight);
}

void RstScaleHeight::reset() {
    source()->reset();
    m_consumed = 0;
    m_produced = 0;
    // Must come last: prepare() may already read source lines and set m_consumed.
    prepare();
}
