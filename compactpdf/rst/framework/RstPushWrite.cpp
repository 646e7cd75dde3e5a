/*
 * Builds and takes down the output chain beneath a push writer. Bytes pass through the optional
 * bit reversal, then the optional buffer, then the storage, and m_output names the point where
 * they enter. Setup therefore runs from the storage upwards, and end() flushes the buffer and
 * checks that everything arrived before the object deletes itself.
 */
#include "compactpdf/rst/framework/RstPushWrite.h"

#include "compactpdf/rst/framework/Bufferable.h"
#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"
#include "compactpdf/rst/framework/MemoryOutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstTeardownScope.h"

#include <new>

RstPushWrite::RstPushWrite(OutputStorage* storage, const RstHeader& header, int bitReverse,
                           int32_t bufferSize)
    : m_header(header), m_storage(storage), m_bitReverse(bitReverse), m_bufferSize(bufferSize),
      m_output(storage) {}

RstPushWrite::~RstPushWrite() {
    RstTeardownScope scope;
    // The buffer goes first (it writes what it holds), then the reversal in front of it.
    m_buffer.reset();
    m_reverser.reset();
}

void RstPushWrite::end() noexcept {
    {
        RstTeardownScope scope;
        // The reversal writes into the buffer, so it goes before the buffer is measured and
        // flushed.
        m_reverser.reset();
        if (m_buffer) {
            // The last bytes of the code sit in the buffer, and a block that failed on the way left nothing
            // pending: either would otherwise go unseen, and the storage hold a stream cut short.
            const int32_t expected = m_buffer->tell();
            const bool flushed = m_buffer->flush();
            const bool lost = !flushed || m_buffer->write_failed() || m_storage->tell() != expected;
            m_buffer.reset();
            if (lost) {
                RstEnvironment::instance()->report(nullptr, IO_ERROR,
                                                   "RstPushWrite::end() - can't write data.");
            }
        }
        m_output = m_storage;
    }
    // The writer must come from new, and nothing may touch it after end().
    delete this;
}

bool RstPushWrite::initiate_once() {
    if (!m_initiated) {
        // Set before the call, so a failed or raising initiate() is not run again; later calls
        // then answer false.
        m_initiated = true;
        m_initiateResult = initiate();
    }
    return m_initiateResult;
}

bool RstPushWrite::initiate() {
    m_output = m_storage;
    if (m_storage == nullptr) {
        return false;
    }
    // Storage in memory gets no buffer, and one that can buffer itself is only told the size.
    const bool inMemory = dynamic_cast<MemoryOutputStorage*>(m_storage) != nullptr ||
                          dynamic_cast<ByteArrayOutputStorage*>(m_storage) != nullptr;
    if (m_bufferSize > 0 && !inMemory) {
        if (auto* bufferable = dynamic_cast<Bufferable*>(m_storage)) {
            bufferable->set_buffer_size(m_bufferSize);
        } else {
            m_buffer.reset(new (std::nothrow) OutputStorageBuffer<>(m_storage, m_bufferSize));
            if (!m_buffer) {
                RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstPushWrite::initiate()");
                return false;
            }
            m_output = m_buffer.get();
        }
    }
    if (m_bitReverse == 1) {
        // Built on m_output as it stands now, so reversed bytes go through the buffer when there
        // is one.
        m_reverser.reset(new (std::nothrow) BitReverseOutput<>(m_output));
        if (!m_reverser) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstPushWrite::initiate()");
            return false;
        }
        m_output = m_reverser.get();
    }
    return true;
}

bool RstPushWrite::flush_output() {
    return m_buffer == nullptr || m_buffer->flush();
}
