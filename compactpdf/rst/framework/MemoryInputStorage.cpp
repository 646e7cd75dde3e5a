#include "compactpdf/rst/framework/MemoryInputStorage.h"

#include "compactpdf/rst/framework/MemoryOutputStorage.h"

#include <algorithm>
#include <cstring>

MemoryInputStorage::MemoryInputStorage(const MemoryOutputStorage& output) : m_blocks(output.blocks()) {}

MemoryInputStorage::MemoryInputStorage(const RstCountedHandle<MemoryBlockList>& blocks) : m_blocks(blocks) {}

bool MemoryInputStorage::bad() const {
    return m_closed;
}

void MemoryInputStorage::close() {
    m_closed = true;
}

int MemoryInputStorage::get() {
    if (m_position >= size())
        return -1;
    const int32_t blockSize = m_blocks->block_size();
    const int c = m_blocks->block(m_position / blockSize)[m_position % blockSize];
    ++m_position;
    return c;
}

int32_t MemoryInputStorage::read(void* buf, int32_t n) {
    const int32_t length = size();
    if (n <= 0 || m_position >= length)
        return 0;
    auto* out = static_cast<uint8_t*>(buf);
    const int32_t blockSize = m_blocks->block_size();
    const int32_t stop = static_cast<int32_t>(std::min<int64_t>(int64_t{m_position} + n, length));
    const int32_t start = m_position;
    while (m_position < stop) {
        const int32_t offset = m_position % blockSize;
        const int32_t chunk = std::min(stop - m_position, blockSize - offset);
        std::memcpy(out + (m_position - start), m_blocks->block(m_position / blockSize) + offset,
                    static_cast<size_t>(chunk));
        m_position += chunk;
    }
    return stop - start;
}

int32_t MemoryInputStorage::tell() {
    return m_position;
}

int32_t MemoryInputStorage::move(int32_t d) {
    const int32_t old = m_position;
    m_position = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_position} + d, 0, size()));
    return m_position - old;
}

int32_t MemoryInputStorage::size() {
    return m_blocks.get() == nullptr ? 0 : m_blocks->length();
}

bool MemoryInputStorage::rewind() {
    m_position = 0;
    return true;
}

bool MemoryInputStorage::to_end() {
    m_position = size();
    return true;
}
