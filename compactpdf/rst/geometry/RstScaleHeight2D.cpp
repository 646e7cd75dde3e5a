/*
 * Scales the height of raw 8-bit images by mixing three neighbouring source lines with quadratic
 * weights. The constructor allocates the rows, initiate() loads the first window through
 * prepare(), and each read() slides the window to its position before weighting it. reset() also
 * goes through prepare(), which makes a scaler usable again after a failed read.
 */
#include "compactpdf/rst/geometry/RstScaleHeight2D.h"

#include "compactpdf/rst/geometry/ScaleForms_internal.h"

#include <cstring>
#include <new>
#include <utility>

using namespace rstgeometry;

RstRoot* RstScaleHeight2D::create(RstRoot* source, uint32_t newHeight) {
    return create_height_form(
        source, newHeight, "RstScaleHeight2D::create()", AnySize{}, raw_8bit_rows,
        [newHeight](RstRead* reader) { return new (std::nothrow) RstScaleHeight2D(reader, newHeight); });
}

RstScaleHeight2D::RstScaleHeight2D(RstRead* source, uint32_t newHeight) : RstScaleHeight(source, newHeight) {
    for (auto& row : m_rows) {
        row.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
        if (!row) {
            // Emptying the first row marks the failure for initiate(), whichever row it was.
            m_rows[0].reset();
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                               "RstScaleHeight2D::RstScaleHeight2D()");
            return;
        }
    }
}

bool RstScaleHeight2D::initiate() {
    if (!m_rows[0]) {
        return false;
    }
    prepare();
    return m_ready;
}

void RstScaleHeight2D::prepare() {
    m_step = default_step();
    m_position = m_step / 2 + 4096; // position / 4096 = c_n + 1.5
    m_ready = start_window(m_rows, m_lowerIndex);
}

int RstScaleHeight2D::read(uint8_t* line) {
    if (!m_ready || m_produced >= m_outputHeight) {
        return 0;
    }
    const int64_t s = m_position >> 12;
    if (!move_window(m_rows, m_lowerIndex, s)) {
        m_ready = false;
        return 0;
    }
    int32_t w[3];
    rstgeometry::quadratic_weights(static_cast<int32_t>(m_position & 4095), w);
    const uint8_t* u = m_rows[0].get();
    const uint8_t* m = m_rows[1].get();
    const uint8_t* l = m_rows[2].get();
    for (uint32_t k = 0; k < m_lineBytes; ++k) {
        line[k] = clamp_byte((u[k] * w[0] + m[k] * w[1] + l[k] * w[2] + 2048) >> 12);
    }
    m_position += m_step;
    ++m_produced;
    return static_cast<int>(m_lineBytes);
}
