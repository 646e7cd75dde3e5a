/*
 * Obtains a copy buffer by retrying at half the size after each failed allocation: 1000, 500, 250,
 * 125, then the throw.
 */
#include "scandesk/Common/CopyBuffer.h"

#include <new>

#include "scandesk/Common/ComErrors.h"

CopyBuffer::CopyBuffer(uint32_t size) : m_size(size), m_data(nullptr) {
    for (;;) {
        // A request for 0 still allocates one byte, while Size() stays 0.
        m_data = ::operator new(m_size == 0 ? 1 : m_size, std::nothrow);
        if (m_data != nullptr)
            return;
        if (m_size < 130)
            ComThrow(kComErrOutOfMemory);
        m_size /= 2;
    }
}

CopyBuffer::~CopyBuffer() {
    ::operator delete(m_data);
}
