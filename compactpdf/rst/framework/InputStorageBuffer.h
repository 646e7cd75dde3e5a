#pragma once

#include <algorithm>
#include <cstring>

#include "compactpdf/rst/framework/Bufferable.h"
#include "compactpdf/rst/framework/StreamBuffer.h"
#include "compactpdf/rst/framework/StreamDecorator.h"

/// Serves small reads of an input storage from a block, so that a byte costs no call into the storage.
///
/// The block holds the bytes of positions [start, end) and the position lies in [start, end]; the
/// decorated storage always stands at end. Transfers of at least a whole block go straight to the
/// storage. The bytes read at position 0 are kept until they are left behind, so a rewind of a file
/// being probed costs nothing. close() and destruction put the decorated storage at the buffered
/// position, so that it continues where the buffered reader stopped.
template <class S = InputStorage, class Base = StreamDecorator<S>>
class InputStorageBuffer : public Base, public StreamBuffer, public Bufferable {
public:
    /// A buffer of bufferSize bytes (at least 1) over decorated, starting at its position.
    InputStorageBuffer(S* decorated, int32_t bufferSize)
        : Base(decorated), StreamBuffer(bufferSize, decorated ? decorated->tell() : 0) {}

    ~InputStorageBuffer() override {
        try {
            release_position();
        } catch (...) {
            // A destructor only releases; a failing storage has reported already.
        }
    }

    /// Puts the decorated storage at the buffered position; the storage stays attached.
    void close() override { release_position(); }

    int get() override {
        if (m_position < m_end)
            return m_block[static_cast<size_t>(m_position++ - m_start)];
        uint8_t byte = 0;
        return transfer(&byte, 1) == 1 ? byte : -1;
    }

    int32_t read(void* buf, int32_t n) override { return buf ? transfer(static_cast<uint8_t*>(buf), n) : 0; }
    int32_t skip(int32_t n) override { return transfer(nullptr, n); }
    int32_t tell() override { return m_position; }

    int32_t move(int32_t d) override {
        if (d >= 0)
            return transfer(nullptr, d);
        const int32_t old = m_position;
        if (int64_t{m_position} + d >= m_start) {
            m_position += d;
            return d;
        }
        if (this->m_linked == nullptr)
            return 0;
        // The decorated storage stands at end; move it to the target.
        const int32_t moved = this->m_linked->move(static_cast<int32_t>(int64_t{old} + d - m_end));
        const int32_t reached = m_end + moved;
        if (reached >= m_start) {
            // Clamped at 0 inside the block: keep it and put the storage back at end.
            this->m_linked->move(-moved);
            m_position = reached;
        } else {
            m_position = m_start = m_end = reached;
        }
        return m_position - old;
    }

    bool rewind() override {
        if (m_start == 0) {
            m_position = 0;
            return true;
        }
        if (this->m_linked == nullptr || !this->m_linked->rewind())
            return false;
        m_position = m_start = m_end = 0;
        return true;
    }

    bool to_end() override {
        if (this->m_linked == nullptr || !this->m_linked->to_end())
            return false;
        const int32_t end = this->m_linked->tell();
        if (end == m_end) {
            m_position = end;
        } else {
            m_position = m_start = m_end = end;
        }
        return true;
    }

    int32_t seek(int32_t pos) override {
        pos = std::max(pos, 0);
        move(static_cast<int32_t>(std::clamp<int64_t>(int64_t{pos} - m_position, INT32_MIN, INT32_MAX)));
        return m_position;
    }

    int32_t seek_from_end(int32_t d) override {
        const int32_t total = this->size();
        d = std::min(d, 0);
        const int64_t target = std::max<int64_t>(int64_t{total} + d, 0);
        move(static_cast<int32_t>(target - m_position));
        return m_position - total;
    }

    bool at_end() override { return InputStorage::at_end(); }
    bool unget() override { return move(-1) == -1; }

    int32_t buffer_size() const override { return m_bufferSize; }

    /// Gives the buffer a block of n bytes (n < 1 is refused). The bytes from the position on are
    /// kept, as many as fit; the decorated storage is moved back over those that do not.
    int32_t set_buffer_size(int32_t n) override {
        if (n < 1 || n == m_bufferSize)
            return m_bufferSize;
        const int32_t keepEnd = static_cast<int32_t>(std::min<int64_t>(m_end, int64_t{m_position} + n));
        if (keepEnd < m_end) {
            if (this->m_linked == nullptr)
                return m_bufferSize;
            const int32_t moved = this->m_linked->move(keepEnd - m_end);
            if (moved != keepEnd - m_end) {
                this->m_linked->move(-moved);
                return m_bufferSize;
            }
            m_end = keepEnd;
        }
        drop_before_position();
        resize_block(n, m_end - m_start);
        return n;
    }

    /// Moves the unread bytes to the front of the block and fills the rest from the decorated
    /// storage; true when bytes came or there was no room.
    bool flush() override {
        drop_before_position();
        const int32_t room = m_bufferSize - (m_end - m_start);
        if (room < 1)
            return true;
        if (this->m_linked == nullptr)
            return false;
        const int32_t got = this->m_linked->read(m_block.get() + (m_end - m_start), room);
        if (got > 0)
            m_end += got;
        return got > 0;
    }

private:
    void drop_before_position() {
        if (m_start < m_position) {
            std::memmove(m_block.get(), m_block.get() + (m_position - m_start),
                         static_cast<size_t>(m_end - m_position));
            m_start = m_position;
        }
    }

    void release_position() {
        if (this->m_linked != nullptr && m_position != m_end) {
            this->m_linked->move(m_position - m_end);
            m_start = m_end = m_position;
        }
    }

    /// Reads (dst not null) or skips n bytes from the position: first from the block, then by one
    /// refill of the block, or straight from the storage when the rest is a whole block or more.
    int32_t transfer(uint8_t* dst, int32_t n) {
        if (n < 1)
            return 0;
        const int32_t available = m_end - m_position;
        if (available >= n) {
            if (dst)
                std::memcpy(dst, m_block.get() + (m_position - m_start), static_cast<size_t>(n));
            m_position += n;
            return n;
        }
        int32_t done = 0;
        if (available > 0) {
            if (dst)
                std::memcpy(dst, m_block.get() + (m_position - m_start), static_cast<size_t>(available));
            done = available;
            m_position = m_end;
        }
        if (this->m_linked == nullptr)
            return done;
        const int32_t rest = n - done;
        if (rest < m_bufferSize) {
            const int32_t got = this->m_linked->read(m_block.get(), m_bufferSize);
            m_start = m_position;
            if (got <= 0) {
                m_end = m_position;
                return done;
            }
            m_end = m_position + got;
            const int32_t take = std::min(rest, got);
            if (dst)
                std::memcpy(dst + done, m_block.get(), static_cast<size_t>(take));
            m_position += take;
            return done + take;
        }
        const int32_t got = dst ? this->m_linked->read(dst + done, rest) : this->m_linked->skip(rest);
        m_position += std::max(got, 0);
        m_start = m_end = m_position;
        return done + std::max(got, 0);
    }
};
