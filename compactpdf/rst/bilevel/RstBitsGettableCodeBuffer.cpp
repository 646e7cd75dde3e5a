#include "compactpdf/rst/bilevel/RstBitsGettableCodeBuffer.h"

#include <cstring>
#include <new>

RstBitsGettableCodeBuffer::RstBitsGettableCodeBuffer(RstRead* source)
    : m_source(source), m_code(new (std::nothrow) RstCodeBuffer(source)) {}

void RstBitsGettableCodeBuffer::fill() {
    if (!valid()) {
        return;
    }
    // Eight staged bytes or more: as many whole bytes as fit in one big-endian load.
    if (m_bits <= 56 && m_stageLength - m_stagePosition >= 8) {
        uint64_t word;
        std::memcpy(&word, m_stage + m_stagePosition, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        word = __builtin_bswap64(word);
#endif
        const int bytes = (64 - m_bits) / 8;
        m_acc |= word >> m_bits; // the bytes beyond the whole ones are cleared below
        m_bits += 8 * bytes;
        m_acc &= ~uint64_t{0} << (64 - m_bits); // m_bits is 57 to 64
        m_stagePosition += bytes;
        m_bytesTaken += static_cast<uint64_t>(bytes);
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
        m_acc |= static_cast<uint64_t>(m_stage[m_stagePosition++]) << (56 - m_bits);
        m_bits += 8;
        ++m_bytesTaken;
    }
}

void RstBitsGettableCodeBuffer::reset() {
    m_acc = 0;
    m_bits = 0;
    m_stageLength = 0;
    m_stagePosition = 0;
    m_bytesTaken = 0;
    // A fresh chunk buffer drops the bytes of the old one that were not yet taken.
    m_code.reset(new (std::nothrow) RstCodeBuffer(m_source));
}
