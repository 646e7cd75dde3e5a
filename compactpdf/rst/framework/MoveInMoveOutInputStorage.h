#pragma once

#include <algorithm>

#include "compactpdf/rst/framework/StreamDecorator.h"

/// A private read position over a storage that several readers of one thread share. Every read
/// moves the shared storage to the private position, reads, and moves it back, so the shared
/// storage's position is the same after every call. Values are copyable: a copy reads the same
/// storage from the same private position. Its operations call each other without virtual dispatch, so a
/// bounded window built on it keeps its own bookkeeping.
template <class S = InputStorage, class Base = StreamDecorator<S>>
class MoveInMoveOutInputStorage : public Base {
public:
    /// Private position = the shared storage's position.
    explicit MoveInMoveOutInputStorage(S* shared) : Base(shared), m_private(shared ? shared->tell() : 0) {}
    /// Private position = position.
    MoveInMoveOutInputStorage(S* shared, int32_t position) : Base(shared), m_private(std::max(position, 0)) {}

    int get() override {
        int c = -1;
        if (move_in()) {
            c = this->m_linked->get();
            if (c != -1)
                ++m_private;
        }
        move_out();
        return c;
    }

    int32_t read(void* buf, int32_t n) override {
        if (n <= 0)
            return 0;
        int32_t got = 0;
        if (move_in()) {
            got = std::max(this->m_linked->read(buf, n), 0);
            m_private += got;
        }
        move_out();
        return got;
    }

    /// Moves the private position only; the bounded window over it does the clamping to the end.
    int32_t skip(int32_t n) override { return MoveInMoveOutInputStorage::move(std::max(n, 0)); }

    /// Moves the private position only (not below 0); answers the distance.
    int32_t move(int32_t d) override {
        const int32_t old = m_private;
        m_private = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_private} + d, 0, INT32_MAX));
        return m_private - old;
    }

    int32_t tell() override { return m_private; }
    int32_t size() override { return this->m_linked ? this->m_linked->size() : 0; }
    bool rewind() override {
        m_private = 0;
        return true;
    }
    bool to_end() override {
        m_private = MoveInMoveOutInputStorage::size();
        return true;
    }
    int32_t seek(int32_t pos) override { return InputStorage::seek(pos); }
    int32_t seek_from_end(int32_t d) override { return InputStorage::seek_from_end(d); }
    bool at_end() override { return InputStorage::at_end(); }
    bool unget() override { return move(-1) == -1; }

private:
    /// Saves the shared position and moves the shared storage to the private one; false when it
    /// cannot get there.
    bool move_in() {
        if (this->m_linked == nullptr)
            return false;
        m_saved = this->m_linked->tell();
        const int32_t distance = m_private - m_saved;
        return this->m_linked->move(distance) == distance;
    }

    void move_out() {
        if (this->m_linked != nullptr)
            this->m_linked->move(m_saved - this->m_linked->tell());
    }

    int32_t m_private;
    int32_t m_saved = 0;
};
