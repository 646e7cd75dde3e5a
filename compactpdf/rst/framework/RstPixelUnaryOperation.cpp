/*
 * Passes the source's header through and fixes the line size at construction, where derived
 * classes may still raise it.
 */
#include "compactpdf/rst/framework/RstPixelUnaryOperation.h"

#include "compactpdf/rst/framework/RstHeader.h"

RstPixelUnaryOperation::RstPixelUnaryOperation(RstRead* source)
    : RstProcess(source), m_lineBytes(source->line_bytes()) {}

void RstPixelUnaryOperation::header(RstHeader& out) {
    out = RstHeader(source());
}
