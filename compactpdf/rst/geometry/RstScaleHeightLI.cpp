/*
 * Resizes in height by mixing two neighbouring source lines per output line, with positions in
 * 12-bit fixed point. prepare() loads the first line and sets the position; read() turns the
 * position into a line index and a fraction, lets advance_to() move the two-line window there, and
 * steps on. The position grows from line to line, so the source is read forwards until a reset.
 */
#include "compactpdf/rst/geometry/RstScaleHeightLI.h"

#include "compactpdf/rst/geometry/ScaleForms_internal.h"

#include <cstring>
#include <new>
#include <utility>

using namespace rstgeometry;

RstRoot* RstScaleHeightLI::create(RstRoot* source, uint32_t newHeight) {
    return create_height_form(
        source, newHeight, "RstScaleHeightLI::create()", AnySize{}, raw_8bit_rows,
        [newHeight](RstRead* reader) { return new (std::nothrow) RstScaleHeightLI(reader, newHeight); });
}

RstScaleHeightLI::RstScaleHeightLI(RstRead* source, uint32_t newHeight) : RstScaleHeight(source, newHeight) {
    m_upper.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
    m_lower.reset(new (std::nothrow) uint8_t[m_lineBytes + 1]);
    if (!m_upper || !m_lower) {
        // Dropping the upper buffer as well lets initiate() detect either failure by testing this
        // one pointer.
        m_upper.reset();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleHeightLI::RstScaleHeightLI()");
    }
}

bool RstScaleHeightLI::initiate() {
    if (!m_upper) {
        return false;
    }
    prepare();
    return m_ready;
}

void RstScaleHeightLI::prepare() {
    m_step = default_step();
    m_position = m_step / 2 + 2048; // position / 4096 = c_n + 1
    m_lowerIndex = -1;
    m_ready = source()->read(m_lower.get()) == static_cast<int>(m_lineBytes);
    if (m_ready) {
        m_lowerIndex = 0;
        m_consumed = 1;
    }
}

bool RstScaleHeightLI::advance_to(int64_t index) {
    if (index == m_lowerIndex) {
        return true;
    }
    const int expected = static_cast<int>(m_lineBytes);
    if (index == m_lowerIndex + 1) {
        std::swap(m_upper, m_lower);
    } else {
        const int64_t gap = index - 1 - static_cast<int64_t>(m_consumed);
        if (gap > 0) {
            const int skipped = source()->skip(static_cast<int>(gap));
            m_consumed += static_cast<uint32_t>(skipped > 0 ? skipped : 0);
            if (skipped != gap) {
                return false;
            }
        }
        if (source()->read(m_upper.get()) != expected) {
            return false;
        }
        ++m_consumed;
    }
    if (source()->read(m_lower.get()) != expected) {
        return false;
    }
    ++m_consumed;
    m_lowerIndex = index;
    return true;
}

int RstScaleHeightLI::read(uint8_t* line) {
    if (!m_ready || m_produced >= m_outputHeight) {
        return 0;
    }
    ++m_produced;
    const int64_t s = m_position >> 12;
    const int32_t f = static_cast<int32_t>(m_position & 4095);
    const int64_t last = static_cast<int64_t>(m_inputHeight) - 1;
    if (s == 0 || s > last) {
        // Above the first line centre or below the last: the edge line itself.
        if (!advance_to(s == 0 ? 0 : last)) {
            return 0;
        }
        std::memcpy(line, m_lower.get(), m_lineBytes);
    } else {
        if (!advance_to(s)) {
            return 0;
        }
        const uint8_t* upper = m_upper.get();
        const uint8_t* lower = m_lower.get();
        for (uint32_t k = 0; k < m_lineBytes; ++k) {
            // The weights total 4096, so the result stays within 0..255. Bytes 10 and 20 with f =
            // 1024 give 53248 >> 12 = 13.
            line[k] = static_cast<uint8_t>((upper[k] * (4096 - f) + lower[k] * f + 2048) >> 12);
        }
    }
    m_position += m_step;
    return static_cast<int>(m_lineBytes);
}
