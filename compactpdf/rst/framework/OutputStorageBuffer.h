#pragma once

#include <algorithm>
#include <cstring>

#include "compactpdf/rst/framework/Bufferable.h"
#include "compactpdf/rst/framework/StreamBuffer.h"
#include "compactpdf/rst/framework/StreamDecorator.h"

/// Collects small writes to an output storage in a block and hands them on in one write.
///
/// The block holds the pending bytes of positions [start, end); the position lies in [start, end] and
/// the decorated storage stands at start. After every flush the decorated storage is brought to the
/// position, so the bytes written through the buffer land exactly where they land on the bare storage,
/// whatever moves back and forth the writer makes to patch offsets. Writes of at least a whole block,
/// and skips that leave the pending range, go straight to the storage.
///
/// Pending bytes are written by flush, close, rewind, to_end, to_input_storage and by moves or writes
/// that leave the block. The destructor writes them too, but only as a last resort: it never throws
/// and cannot tell of a failure, so a writer that must know calls flush or close first.
template <class S = OutputStorage, class Base = StreamDecorator<S>>
class OutputStorageBuffer : public Base, public Bufferable, public StreamBuffer {
public:
    /// A buffer of bufferSize bytes (at least 1) over decorated, starting at its position.
    OutputStorageBuffer(S* decorated, int32_t bufferSize)
        : Base(decorated), StreamBuffer(bufferSize, decorated ? decorated->tell() : 0) {}

    ~OutputStorageBuffer() override {
        try {
            write_pending();
        } catch (...) {
            // A destructor only releases: a storage whose failure is raised is left as it is.
        }
    }

    /// Writes the pending bytes; the decorated storage stays open.
    void close() override { write_pending(); }

    int put(int byte) override {
        const uint8_t b = static_cast<uint8_t>(byte);
        return write(&b, 1) == 1 ? b : -1;
    }

    int32_t write(const void* buf, int32_t n) override {
        if (n < 1 || buf == nullptr)
            return 0;
        if (m_start < m_end && n > m_bufferSize - (m_position - m_start)) {
            if (!write_pending())
                return 0;
        }
        if (m_start == m_end && n >= m_bufferSize) {
            if (this->m_linked == nullptr)
                return 0;
            const int32_t written = std::max(this->m_linked->write(buf, n), 0);
            m_position = m_start = m_end = m_position + written;
            m_writeFailed = m_writeFailed || written != n;
            return written;
        }
        std::memcpy(m_block.get() + (m_position - m_start), buf, static_cast<size_t>(n));
        m_position += n;
        m_end = std::max(m_end, m_position);
        return n;
    }

    /// Advances by n. Inside the pending bytes only the position moves; beyond them the pending bytes
    /// are written and the decorated storage skips, so bytes already stored are kept and a gap past
    /// the end reads back as the decorated storage makes it (zero bytes for the file and memory storages).
    int32_t skip(int32_t n) override {
        if (n < 1)
            return 0;
        if (int64_t{m_position} + n <= m_end) {
            m_position += n;
            return n;
        }
        if (!write_pending() || this->m_linked == nullptr)
            return 0;
        const int32_t covered = std::max(this->m_linked->skip(n), 0);
        m_position = m_start = m_end = m_position + covered;
        return covered;
    }

    int32_t tell() override { return m_position; }

    /// The bytes the storage will hold once the pending bytes are written.
    int32_t size() override { return std::max(Base::size(), m_end); }

    int32_t move(int32_t d) override {
        const int32_t old = m_position;
        const int64_t target = std::max<int64_t>(int64_t{old} + d, 0);
        if (m_start < m_end && target >= m_start && target <= m_end) {
            m_position = static_cast<int32_t>(target);
            return m_position - old;
        }
        write_pending();
        if (this->m_linked == nullptr)
            return 0;
        // With nothing pending the decorated storage clamps at its end by itself.
        const int32_t moved = this->m_linked->move(
            static_cast<int32_t>(std::clamp<int64_t>(target - m_position, INT32_MIN, INT32_MAX)));
        m_position = m_start = m_end = m_position + moved;
        return m_position - old;
    }

    bool rewind() override {
        if (!write_pending() || this->m_linked == nullptr || !this->m_linked->rewind())
            return false;
        m_position = m_start = m_end = 0;
        return true;
    }

    bool to_end() override {
        if (!write_pending() || this->m_linked == nullptr || !this->m_linked->to_end())
            return false;
        m_position = m_start = m_end = this->m_linked->tell();
        return true;
    }

    /// rewind() then move(pos): the plain storage rule, not the decorated storage's own seek, which
    /// would pass by the pending bytes.
    int32_t seek(int32_t pos) override { return OutputStorage::seek(pos); }
    int32_t seek_from_end(int32_t d) override { return OutputStorage::seek_from_end(d); }

    /// Writes the pending bytes, then hands the decorated storage's answer on.
    std::unique_ptr<InputStorage> to_input_storage() override {
        write_pending();
        return Base::to_input_storage();
    }

    /// Steps back one byte; when that byte was the last pending one it is dropped, as if never written.
    bool unput() override {
        const bool lastPending = m_start < m_end && m_position == m_end;
        if (move(-1) != -1)
            return false;
        if (lastPending && m_position == m_end - 1)
            m_end = m_position;
        return true;
    }

    int32_t buffer_size() const override { return m_bufferSize; }

    /// Gives the buffer a block of n bytes (n < 1 is refused); pending bytes that would not fit are
    /// written first. Answers the size in force afterwards.
    int32_t set_buffer_size(int32_t n) override {
        if (n < 1 || n == m_bufferSize)
            return m_bufferSize;
        if (m_end - m_start > n && !write_pending())
            return m_bufferSize;
        resize_block(n, m_end - m_start);
        return n;
    }

    /// Writes the pending bytes; false when not all were written (the position then stops after the
    /// last byte stored when it lay beyond it).
    bool flush() override { return write_pending(); }

    /// Some bytes handed to the buffer did not reach the decorated storage, at any write since the buffer
    /// was made (a failed write leaves nothing pending, so a later flush alone cannot tell).
    bool write_failed() const { return m_writeFailed; }

private:
    /// Writes [start, end) at start, then brings the decorated storage to the position; afterwards
    /// nothing is pending and start = end = position.
    bool write_pending() {
        if (m_start == m_end)
            return true;
        if (this->m_linked == nullptr)
            return false;
        const int32_t pending = m_end - m_start;
        const int32_t written = std::max(this->m_linked->write(m_block.get(), pending), 0);
        const int32_t stoodAt = m_start + written;
        m_position = std::min(m_position, stoodAt);
        m_position = stoodAt + this->m_linked->move(m_position - stoodAt);
        m_start = m_end = m_position;
        m_writeFailed = m_writeFailed || written != pending;
        return written == pending;
    }

    bool m_writeFailed = false;
};
