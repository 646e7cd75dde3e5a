/*
 * Serves a block of memory as an input storage by means of three pointers, with m_first <=
 * m_current <= m_end kept by every move. The pointer constructors only borrow the caller's memory,
 * which must outlive the storage; the Copy constructor owns its block. Out-of-range requests are
 * clamped and the amount really done is answered.
 */
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

ByteArrayInputStorage::ByteArrayInputStorage(const void* data, int32_t length)
    : m_current(static_cast<const unsigned char*>(data)), m_first(m_current),
      m_end(m_current == nullptr ? nullptr : m_current + std::max(length, 0)) {}

ByteArrayInputStorage::ByteArrayInputStorage(const void* first, const void* end)
    : m_current(static_cast<const unsigned char*>(first)), m_first(m_current),
      m_end(std::max(m_first, static_cast<const unsigned char*>(end))) {}

ByteArrayInputStorage::ByteArrayInputStorage(Copy bytes) {
    const int32_t length = bytes.data == nullptr ? 0 : std::max(bytes.length, 0);
    // At least one byte, so that an empty copy still makes a usable (empty) storage.
    auto* block = new (std::nothrow) unsigned char[static_cast<size_t>(length) + 1];
    if (block == nullptr)
        return;
    if (length > 0)
        std::memcpy(block, bytes.data, static_cast<size_t>(length));
    m_copy = {block, length, true};
    m_current = m_first = block;
    m_end = block + length;
}

ByteArrayInputStorage::~ByteArrayInputStorage() {
    if (m_copy.owns)
        delete[] m_copy.data;
}

bool ByteArrayInputStorage::bad() const {
    // Only a null pointer marks a bad storage; an empty array is still good.
    return m_current == nullptr;
}

void ByteArrayInputStorage::close() {
    // An owned block stays allocated until the destructor, which finds it through m_copy.
    m_current = m_first = m_end = nullptr;
}

int ByteArrayInputStorage::get() {
    if (m_current >= m_end)
        return -1;
    return *m_current++;
}

int32_t ByteArrayInputStorage::read(void* buf, int32_t n) {
    // The minimum is taken in pointer width before narrowing. At position 7 of 10, a read of 5
    // gives 3 and the next gives 0; a negative n also gives 0.
    n = static_cast<int32_t>(std::min<std::ptrdiff_t>(n, m_end - m_current));
    if (n <= 0)
        return 0;
    std::memcpy(buf, m_current, static_cast<size_t>(n));
    m_current += n;
    return n;
}

int32_t ByteArrayInputStorage::skip(int32_t n) {
    n = static_cast<int32_t>(std::clamp<std::ptrdiff_t>(n, 0, m_end - m_current));
    m_current += n;
    return n;
}

int32_t ByteArrayInputStorage::tell() {
    return static_cast<int32_t>(m_current - m_first);
}

int32_t ByteArrayInputStorage::move(int32_t d) {
    // Both limits are relative to the position: at 7 of 10 they are -7 and 3, so move(5) answers 3
    // and move(-20) answers -7.
    const std::ptrdiff_t moved = std::clamp<std::ptrdiff_t>(d, m_first - m_current, m_end - m_current);
    m_current += moved;
    return static_cast<int32_t>(moved);
}

int32_t ByteArrayInputStorage::size() {
    return static_cast<int32_t>(m_end - m_first);
}

bool ByteArrayInputStorage::rewind() {
    m_current = m_first;
    return true;
}

bool ByteArrayInputStorage::to_end() {
    m_current = m_end;
    return true;
}

int32_t ByteArrayInputStorage::seek(int32_t pos) {
    pos = std::clamp(pos, 0, size());
    m_current = m_first + pos;
    return pos;
}

int32_t ByteArrayInputStorage::seek_from_end(int32_t d) {
    // Offsets from the end are zero or negative: with 10 bytes, -3 lands on position 7, and a
    // positive d stays at the end and answers 0.
    d = std::clamp(d, -size(), 0);
    m_current = m_end + d;
    return d;
}
