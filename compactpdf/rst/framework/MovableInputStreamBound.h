#pragma once

#include <algorithm>

#include "compactpdf/rst/framework/MoveInMoveOutInputStorage.h"
#include "compactpdf/rst/framework/StreamDecorator.h"

/// A window [start, end) on an input storage: positions, sizes and reads are those of the window.
/// All movement goes through Base: the decorated storage itself (StreamDecorator: the window starts at
/// the storage's position and nothing else may move that storage while the window is read) or a private
/// position (MoveInMoveOutInputStorage: several windows may interleave on one storage).
/// close() makes the window bad without detaching it.
template <class S = InputStorage, class Base = StreamDecorator<S>>
class MovableInputStreamBound : public Base {
public:
    /// A window of length bytes from the decorated storage's position (a negative length is 0).
    MovableInputStreamBound(S* decorated, int32_t length) : Base(decorated) {
        m_start = decorated ? std::max(decorated->tell(), 0) : 0;
        // A storage holds at most 2^31 - 1 bytes: the window cannot reach further.
        m_end = static_cast<int32_t>(std::min<int64_t>(int64_t{m_start} + std::max(length, 0), INT32_MAX));
        m_remaining = m_end - m_start;
    }

    /// A window [start, end) over a private position on the shared storage (an end before start is start).
    MovableInputStreamBound(S* shared, int32_t start, int32_t end) : Base(shared) {
        m_start = std::max(start, 0);
        m_end = std::max(end, m_start);
        Base::move(m_start - Base::tell());
        m_remaining = m_end - m_start;
    }

    bool bad() const override { return m_remaining < 0 || Base::bad(); }
    void close() override { m_remaining = -1; }

    int get() override {
        if (m_remaining <= 0)
            return -1;
        const int c = Base::get();
        if (c != -1)
            --m_remaining;
        return c;
    }

    int32_t read(void* buf, int32_t n) override {
        if (m_remaining <= 0 || n <= 0)
            return 0;
        const int32_t got = std::max(Base::read(buf, std::min(n, m_remaining)), 0);
        m_remaining -= got;
        return got;
    }

    int32_t skip(int32_t n) override {
        if (m_remaining <= 0 || n <= 0)
            return 0;
        const int32_t covered = std::max(Base::skip(std::min(n, m_remaining)), 0);
        m_remaining -= covered;
        return covered;
    }

    int32_t tell() override { return m_remaining < 0 ? 0 : width() - m_remaining; }
    int32_t size() override { return width(); }

    int32_t move(int32_t d) override {
        if (m_remaining < 0)
            return 0;
        d = static_cast<int32_t>(std::clamp<int64_t>(d, int64_t{m_remaining} - width(), m_remaining));
        const int32_t moved = Base::move(d);
        m_remaining -= moved;
        return moved;
    }

    bool rewind() override {
        if (m_remaining < 0)
            return false;
        m_remaining -= Base::move(-(width() - m_remaining));
        return m_remaining == width();
    }

    bool to_end() override {
        if (m_remaining < 0)
            return false;
        const int32_t want = m_remaining;
        const int32_t moved = Base::move(want);
        m_remaining -= moved;
        return moved == want;
    }

    int32_t seek(int32_t pos) override {
        if (!rewind())
            return 0;
        return move(pos);
    }

    int32_t seek_from_end(int32_t d) override {
        if (!to_end())
            return 0;
        return move(std::clamp(d, -width(), 0));
    }

    bool at_end() override { return width() == 0 || m_remaining == 0; }
    bool unget() override { return move(-1) == -1; }

private:
    int32_t width() const { return m_end - m_start; }

    int32_t m_remaining = 0;
    int32_t m_end = 0;
    int32_t m_start = 0;
};
