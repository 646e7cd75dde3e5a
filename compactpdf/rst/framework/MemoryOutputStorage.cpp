#include "compactpdf/rst/framework/MemoryOutputStorage.h"

#include "compactpdf/rst/framework/MemoryInputStorage.h"

#include <algorithm>
#include <cstring>
#include <new>

MemoryOutputStorage::MemoryOutputStorage(int32_t blockSize)
    : m_blocks(new MemoryBlockList(blockSize, nullptr)) {
    // Without a block list (its counter could not be had) the storage is unusable from the start.
    m_closed = !m_blocks;
}

bool MemoryOutputStorage::bad() const {
    return m_closed;
}

void MemoryOutputStorage::close() {
    m_closed = true;
}

int MemoryOutputStorage::put(int byte) {
    if (m_closed)
        return -1;
    uint8_t* block = m_blocks->block_for(m_position);
    if (block == nullptr)
        return -1;
    const uint8_t b = static_cast<uint8_t>(byte);
    block[m_position % m_blocks->block_size()] = b;
    ++m_position;
    m_blocks->extend_length(m_position);
    return b;
}

int32_t MemoryOutputStorage::write(const void* buf, int32_t n) {
    if (n <= 0 || m_closed)
        return 0;
    const auto* in = static_cast<const uint8_t*>(buf);
    const int32_t blockSize = m_blocks->block_size();
    int32_t done = 0;
    while (done < n) {
        uint8_t* block = m_blocks->block_for(m_position);
        if (block == nullptr)
            break;
        const int32_t offset = m_position % blockSize;
        const int32_t chunk = std::min(n - done, blockSize - offset);
        std::memcpy(block + offset, in + done, static_cast<size_t>(chunk));
        done += chunk;
        m_position += chunk;
        m_blocks->extend_length(m_position);
    }
    return done;
}

int32_t MemoryOutputStorage::skip(int32_t n) {
    if (n <= 0 || m_closed)
        return 0;
    int32_t covered = move(n);
    const int32_t blockSize = m_blocks->block_size();
    while (covered < n) {
        uint8_t* block = m_blocks->block_for(m_position);
        if (block == nullptr)
            break;
        const int32_t offset = m_position % blockSize;
        const int32_t chunk = std::min(n - covered, blockSize - offset);
        std::memset(block + offset, 0, static_cast<size_t>(chunk));
        covered += chunk;
        m_position += chunk;
        m_blocks->extend_length(m_position);
    }
    return covered;
}

int32_t MemoryOutputStorage::tell() {
    return m_position;
}

int32_t MemoryOutputStorage::size() {
    return m_blocks ? m_blocks->length() : 0;
}

bool MemoryOutputStorage::rewind() {
    m_position = 0;
    return true;
}

bool MemoryOutputStorage::to_end() {
    m_position = size();
    return true;
}

int32_t MemoryOutputStorage::move(int32_t d) {
    const int32_t old = m_position;
    m_position = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_position} + d, 0, size()));
    return m_position - old;
}

bool MemoryOutputStorage::truncate() {
    if (m_closed) {
        return false;
    }
    m_blocks->cut_length(m_position);
    return true;
}

std::unique_ptr<InputStorage> MemoryOutputStorage::to_input_storage() {
    auto input = std::make_unique<MemoryInputStorage>(m_blocks);
    close();
    return input;
}
