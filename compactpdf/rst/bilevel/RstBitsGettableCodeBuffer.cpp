#include "compactpdf/rst/bilevel/RstBitsGettableCodeBuffer.h"

#include <new>

RstBitsGettableCodeBuffer::RstBitsGettableCodeBuffer(RstRead* source)
    : m_source(source), m_code(new (std::nothrow) RstCodeBuffer(source)) {}

void RstBitsGettableCodeBuffer::fill() {
    if (!valid()) {
        return;
    }
    while (m_bits <= 56) {
        if (m_stagePosition >= m_stageLength) {
            m_stageLength = m_code->copy(m_stage, static_cast<int>(sizeof m_stage));
            m_stagePosition = 0;
            if (m_stageLength <= 0) {
                m_stageLength = 0;
                return;
            }
        }
        m_acc = (m_acc << 8) | m_stage[m_stagePosition++];
        m_bits += 8;
    }
}

void RstBitsGettableCodeBuffer::reset() {
    m_acc = 0;
    m_bits = 0;
    m_stageLength = 0;
    m_stagePosition = 0;
    // A fresh chunk buffer drops the bytes of the old one that were not yet taken.
    m_code.reset(new (std::nothrow) RstCodeBuffer(m_source));
}
