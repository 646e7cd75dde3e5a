/*
 * Writes into a fixed block of memory through three pointers, kept so that m_first <= m_current <=
 * m_end. Writes and moves are cut to the room left on their side, so the position stays inside the
 * block. Closing sets all three pointers to null, after which every count comes out as 0.
 */
#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// Null data gives an empty range whatever the length, and a negative length counts as 0.
ByteArrayOutputStorage::ByteArrayOutputStorage(void* data, int32_t length)
    : m_current(static_cast<unsigned char*>(data)), m_first(m_current),
      m_end(m_current == nullptr ? nullptr : m_current + std::max(length, 0)) {}

bool ByteArrayOutputStorage::bad() const {
    return m_current == nullptr;
}

void ByteArrayOutputStorage::close() {
    m_current = m_first = m_end = nullptr;
}

int ByteArrayOutputStorage::put(int byte) {
    if (m_current >= m_end)
        return -1;
    *m_current++ = static_cast<unsigned char>(byte);
    // The answer is the stored byte as 0 to 255, so it can't be mistaken for the -1 of a full
    // block: put(0x1FF) answers 255.
    return static_cast<unsigned char>(byte);
}

int32_t ByteArrayOutputStorage::write(const void* buf, int32_t n) {
    // A negative n passes through the minimum and is caught by the next test.
    n = static_cast<int32_t>(std::min<std::ptrdiff_t>(n, m_end - m_current));
    if (n <= 0)
        return 0;
    std::memcpy(m_current, buf, static_cast<size_t>(n));
    m_current += n;
    return n;
}

int32_t ByteArrayOutputStorage::skip(int32_t n) {
    n = static_cast<int32_t>(std::clamp<std::ptrdiff_t>(n, 0, m_end - m_current));
    m_current += n;
    return n;
}

int32_t ByteArrayOutputStorage::tell() {
    return static_cast<int32_t>(m_current - m_first);
}

int32_t ByteArrayOutputStorage::size() {
    return static_cast<int32_t>(m_end - m_first);
}

bool ByteArrayOutputStorage::rewind() {
    m_current = m_first;
    return true;
}

bool ByteArrayOutputStorage::to_end() {
    m_current = m_end;
    return true;
}

int32_t ByteArrayOutputStorage::move(int32_t d) {
    // The lower bound is minus the current position: at 4 of 10 bytes, d = -9 moves by -4 and d =
    // 9 by 6.
    const std::ptrdiff_t moved = std::clamp<std::ptrdiff_t>(d, m_first - m_current, m_end - m_current);
    m_current += moved;
    return static_cast<int32_t>(moved);
}

int32_t ByteArrayOutputStorage::seek(int32_t pos) {
    pos = std::clamp(pos, 0, size());
    m_current = m_first + pos;
    return pos;
}

int32_t ByteArrayOutputStorage::seek_from_end(int32_t d) {
    d = std::clamp(d, -size(), 0);
    m_current = m_end + d;
    return d;
}

std::unique_ptr<InputStorage> ByteArrayOutputStorage::to_input_storage() {
    auto input = std::make_unique<ByteArrayInputStorage>(static_cast<const void*>(m_first),
                                                         static_cast<const void*>(m_end));
    // Must follow the construction above, which still needs the pointers.
    close();
    return input;
}
