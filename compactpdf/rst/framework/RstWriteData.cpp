/*
 * Stacks optional layers over an output storage and takes them down while checking that the bytes
 * arrived. initiate() builds upward from the storage, first a buffer and then a bit reversal, and
 * leaves m_output at the top for derived writers to use. finish_output() settles the result while
 * write() can still fail; close_chain(), reached from end() and the destructor, does the same for
 * whatever remains. Both rely on whole_in_storage() and on m_status.
 */
#include "compactpdf/rst/framework/RstWriteData.h"

#include "compactpdf/rst/framework/Bufferable.h"
#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <new>

RstWriteData::RstWriteData(RstRoot* source, OutputStorage* storage, bool bitReverse, int32_t bufferSize)
    : RstWrite(source), m_storage(storage), m_bitReverse(bitReverse), m_bufferSize(bufferSize),
      m_output(storage) {}

RstWriteData::~RstWriteData() {
    // After end() this finds no buffer left and only resets m_output.
    close_chain();
}

bool RstWriteData::initiate() {
    m_output = m_storage;
    const bool inMemory = dynamic_cast<MemoryOutputStorage*>(m_storage) != nullptr ||
                          dynamic_cast<ByteArrayOutputStorage*>(m_storage) != nullptr;
    if (m_bufferSize > 0 && !inMemory) {
        if (auto* bufferable = dynamic_cast<Bufferable*>(m_storage)) {
            bufferable->set_buffer_size(m_bufferSize);
        } else {
            m_buffer.reset(new (std::nothrow) OutputStorageBuffer<>(m_storage, m_bufferSize));
            if (!m_buffer) {
                RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstWriteData::initiate()");
                return false;
            }
            m_output = m_buffer.get();
        }
    }
    if (m_bitReverse) {
        m_reverser.reset(new (std::nothrow) BitReverseOutput<>(m_output));
        if (!m_reverser) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstWriteData::initiate()");
            return false;
        }
        m_output = m_reverser.get();
    }
    return true;
}

bool RstWriteData::allocate_line_buffer(int64_t n) {
    if (n <= 0 || n > INT32_MAX) {
        return false;
    }
    // The trailing parentheses zero the buffer, so bytes the source never fills are zero rather
    // than garbage.
    m_lineBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n)]());
    return m_lineBuffer != nullptr;
}

bool RstWriteData::whole_in_storage() {
    if (!m_buffer) {
        return true;
    }
    // Taken before the flush: the buffer's position includes bytes it still holds, and the storage
    // has to arrive at the same position. If 500 is expected and the storage stands at 480, the
    // check fails even when flush() answered true.
    const int32_t expected = m_buffer->tell();
    const bool flushed = m_buffer->flush();
    return flushed && !m_buffer->write_failed() && m_storage->tell() == expected;
}

bool RstWriteData::finish_output() {
    if (m_status <= 0) {
        return false; // reported when it failed
    }
    if (whole_in_storage()) {
        return true;
    }
    m_status = IO_ERROR;
    RstEnvironment::instance()->report(this, IO_ERROR, "RstWriteData::write() - can't write data.");
    return false;
}

void RstWriteData::close_chain() noexcept {
    RstTeardownScope scope;
    // It was built on a pointer to the buffer, so it goes before the buffer does.
    m_reverser.reset();
    if (m_buffer) {
        const bool whole = whole_in_storage();
        m_buffer.reset();
        // A writer whose data was not pulled to its end still has its bytes here; a failure already
        // reported is not reported twice.
        if (!whole && m_status > 0) {
            m_status = IO_ERROR;
            RstEnvironment::instance()->report(this, IO_ERROR, "RstWriteData::end() - can't write data.");
        }
    }
    m_output = m_storage;
}

void RstWriteData::end(RstRoot* by) noexcept {
    m_lineBuffer.reset();
    close_chain();
    RstWrite::end(by);
}
