/*
 * Buffers whole reads of the source and hands them out byte by byte; a read that gives nothing
 * leaves the buffer empty, so a later call asks again.
 */
#include "compactpdf/rst/tiff/RstCodeByteSource.h"

void RstCodeByteSource::attach(RstRead* source) {
    m_source = source;
    const int n = source->line_bytes();
    m_buffer.assign(static_cast<std::size_t>(n > 0 ? n : 1), 0);
    clear();
}

int RstCodeByteSource::next() {
    if (m_pos >= m_fill) {
        if (m_source == nullptr)
            return -1;
        m_fill = m_source->read(m_buffer.data());
        m_pos = 0;
        if (m_fill <= 0) {
            m_fill = 0;
            return -1;
        }
    }
    return m_buffer[static_cast<std::size_t>(m_pos++)];
}
