/*
 * Fixes the geometry the width scalers share: sizes are cached once at construction, while
 * header() asks the source again and replaces only the width.
 */
#include "compactpdf/rst/geometry/RstScaleWidth.h"

#include "compactpdf/rst/framework/RstHeader.h"

#include <cstdlib>

RstScaleWidth::RstScaleWidth(RstRead* source, int32_t newWidth) : RstProcess(source) {
    const RstHeader h(source);
    m_inputWidth = static_cast<uint32_t>(h.width);
    // Widened before the sign is dropped, since the magnitude of the lowest int32_t does not fit
    // in int32_t.
    m_outputWidth = static_cast<uint32_t>(std::llabs(static_cast<long long>(newWidth)));
    m_sourceLineBytes = static_cast<uint32_t>(source->line_bytes());
    RstHeader out = h;
    out.width = static_cast<int32_t>(m_outputWidth);
    m_outputLineBytes = static_cast<uint32_t>(out.raw_line_bytes());
}

void RstScaleWidth::header(RstHeader& out) {
    out = RstHeader(source());
    out.width = static_cast<int32_t>(m_outputWidth);
}
