/*
 * Common base of the reductions to palette indices: it prepares the input line and describes the
 * output, while the derived class supplies the colour map and the pixel loop.
 */
#include "compactpdf/rst/colour/RstReduceColor8xNTo8C.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstReduceColor8xNTo8C::RstReduceColor8xNTo8C(RstRead* source) : RstProcess(source) {
    const RstHeader h(source);
    m_width = static_cast<uint32_t>(h.width);
    m_inputBytes = source->line_bytes();
    // A line length of zero or less takes the same path as a failed allocation and gets the same
    // report.
    m_input.reset(m_inputBytes > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(m_inputBytes)] : nullptr);
    if (!m_input) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstReduceColor8xNTo8C::RstReduceColor8xNTo8C()");
    }
}

void RstReduceColor8xNTo8C::header(RstHeader& out) {
    out = RstHeader(source());
    out.samples_per_pixel = 1;
    out.colormap = m_outputColormap;
}
