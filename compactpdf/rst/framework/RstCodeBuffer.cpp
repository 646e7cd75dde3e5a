/*
 * Serves a chunked source in counts the caller chooses, keeping the rest of a chunk between calls.
 */
#include "compactpdf/rst/framework/RstCodeBuffer.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

RstCodeBuffer::RstCodeBuffer(RstRead* source) : m_source(source), m_capacity(source->line_bytes()) {
    if (m_capacity > 0) {
        m_data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_capacity)]);
    }
    // Also taken when line_bytes() is 0 or less, as nothing was allocated.
    if (!m_data) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstCodeBuffer::RstCodeBuffer()");
    }
}

int RstCodeBuffer::copy(uint8_t* out, int n) {
    int done = 0;
    while (done < n) {
        if (m_position >= m_length) {
            const int got = m_source->read(m_data.get());
            // A negative answer becomes 0 and ends the copy; the upper bound keeps memcpy inside
            // the buffer.
            m_length = std::clamp(got, 0, m_capacity);
            m_position = 0;
            if (m_length == 0) {
                break;
            }
        }
        // With n 10 and 4 bytes pending, takes 4, then up to 6 after a refill.
        const int take = std::min(n - done, m_length - m_position);
        std::memcpy(out + done, m_data.get() + m_position, static_cast<size_t>(take));
        m_position += take;
        done += take;
    }
    return done;
}
