/*
 * Assembles the chain of storages a data reader pulls its bytes through. The constructors only fix
 * the window and settings; initiate() stacks the optional layers, each new layer reading from the
 * one before, and leaves m_input at the top. Teardown runs from the top down, since an upper layer
 * refers to the one below it.
 */
#include "compactpdf/rst/framework/RstReadData.h"

#include "compactpdf/rst/framework/Bufferable.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstReadData::RstReadData(InputStorage* storage, const RstHeader& header, int32_t length, bool bitReverse,
                         int32_t bufferSize)
    : m_header(header), m_bitReverse(bitReverse), m_bufferSize(bufferSize), m_storage(storage),
      m_window(storage, length), m_input(storage) {}

RstReadData::RstReadData(InputStorage* storage, const RstHeader& header, bool bitReverse, int32_t bufferSize)
    : m_header(header), m_bitReverse(bitReverse), m_bufferSize(bufferSize), m_storage(storage),
      m_window(storage), m_input(storage) {}

RstReadData::~RstReadData() {
    // The reverser sits on top of the buffer, the buffer on the window or storage.
    m_reverser.reset();
    m_buffer.reset();
}

bool RstReadData::initiate() {
    // The window costs a layer; it is only needed when the reader must not see all of the storage.
    const bool windowNeeded = m_storage->tell() != 0 || m_window.size() < m_storage->size();
    // A 1000-byte storage at position 0 with a 1000-byte window is read directly; starting at 100,
    // or with a 400-byte window, it goes through m_window.
    InputStorage* base = windowNeeded ? static_cast<InputStorage*>(&m_window) : m_storage;
    m_input = base;
    if (m_bufferSize > 0) {
        if (auto* bufferable = dynamic_cast<Bufferable*>(m_storage)) {
            // The storage buffers beneath the window, so m_input stays at base.
            bufferable->set_buffer_size(m_bufferSize);
        } else {
            m_buffer.reset(new (std::nothrow) InputStorageBuffer<>(base, m_bufferSize));
            if (!m_buffer) {
                RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadData::initiate()");
                return false;
            }
            m_input = m_buffer.get();
        }
    }
    if (m_bitReverse) {
        m_reverser.reset(new (std::nothrow) BitReverseInput<>(m_input));
        if (!m_reverser) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadData::initiate()");
            return false;
        }
        m_input = m_reverser.get();
    }
    return true;
}

// Pointing m_input at the closed window, a member, keeps input() from returning a freed layer or
// the caller's storage.
void RstReadData::release_input() noexcept {
    m_reverser.reset();
    m_buffer.reset();
    m_window.close();
    m_input = &m_window;
}
