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
    m_upper.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
    m_middle.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
    m_lower.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
    if (!m_upper || !m_middle || !m_lower) {
        m_upper.reset();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleHeight2D::RstScaleHeight2D()");
    }
}

bool RstScaleHeight2D::initiate() {
    if (!m_upper) {
        return false;
    }
    prepare();
    return m_ready;
}

void RstScaleHeight2D::prepare() {
    m_step = default_step();
    m_position = m_step / 2 + 4096; // position / 4096 = c_n + 1.5
    const int expected = static_cast<int>(m_lineBytes);
    m_ready = source()->read(m_middle.get()) == expected;
    if (!m_ready) {
        return;
    }
    m_consumed = 1;
    std::memcpy(m_upper.get(), m_middle.get(), m_lineBytes);
    if (m_inputHeight == 1) {
        std::memcpy(m_lower.get(), m_middle.get(), m_lineBytes);
    } else {
        m_ready = source()->read(m_lower.get()) == expected;
        m_consumed = 2;
    }
    m_lowerIndex = 1;
}

bool RstScaleHeight2D::rotate() {
    std::swap(m_upper, m_middle);
    std::swap(m_middle, m_lower);
    ++m_lowerIndex;
    if (m_lowerIndex >= static_cast<int64_t>(m_inputHeight)) {
        // Below the last line: repeat it (it is now the middle line).
        std::memcpy(m_lower.get(), m_middle.get(), m_lineBytes);
        return true;
    }
    const int64_t gap = m_lowerIndex - static_cast<int64_t>(m_consumed);
    if (gap > 0) {
        const int skipped = source()->skip(static_cast<int>(gap));
        m_consumed += static_cast<uint32_t>(skipped > 0 ? skipped : 0);
        if (skipped != gap) {
            return false;
        }
    }
    if (source()->read(m_lower.get()) != static_cast<int>(m_lineBytes)) {
        return false;
    }
    ++m_consumed;
    return true;
}

int RstScaleHeight2D::read(uint8_t* line) {
    if (!m_ready || m_produced >= m_outputHeight) {
        return 0;
    }
    const int64_t s = m_position >> 12;
    if (s - m_lowerIndex > 3) {
        // Jump: the three lines that are read next replace the whole window.
        m_lowerIndex = s - 3;
    }
    while (m_lowerIndex < s) {
        if (!rotate()) {
            m_ready = false;
            return 0;
        }
    }
    int32_t w[3];
    rstgeometry::quadratic_weights(static_cast<int32_t>(m_position & 4095), w);
    const uint8_t* u = m_upper.get();
    const uint8_t* m = m_middle.get();
    const uint8_t* l = m_lower.get();
    for (uint32_t k = 0; k < m_lineBytes; ++k) {
        line[k] = clamp_byte((u[k] * w[0] + m[k] * w[1] + l[k] * w[2] + 2048) >> 12);
    }
    m_position += m_step;
    ++m_produced;
    return static_cast<int>(m_lineBytes);
}
