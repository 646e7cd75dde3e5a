#include "compactpdf/rst/framework/MemoryBlockList.h"

#include <cstring>
#include <limits>
#include <new>

MemoryBlockList::MemoryBlockList(int32_t blockSize, const void* initial) : m_blockSize(blockSize) {
    if (initial != nullptr) {
        uint8_t* first = add_block();
        if (first != nullptr) {
            std::memcpy(first, initial, static_cast<size_t>(m_blockSize));
            m_length = m_blockSize;
        }
    }
}

MemoryBlockList::~MemoryBlockList() {
    clear();
}

uint8_t* MemoryBlockList::add_block() {
    if (m_blockSize < 1)
        return nullptr;
    const int64_t capacity = (static_cast<int64_t>(m_blocks.size()) + 1) * m_blockSize;
    if (capacity - m_blockSize >= std::numeric_limits<int32_t>::max())
        return nullptr;
    auto* fresh = new (std::nothrow) uint8_t[static_cast<size_t>(m_blockSize)];
    if (fresh == nullptr)
        return nullptr;
    try {
        m_blocks.push_back(fresh);
    } catch (const std::bad_alloc&) {
        delete[] fresh;
        return nullptr;
    }
    return fresh;
}

void MemoryBlockList::clear() {
    for (uint8_t* b : m_blocks)
        delete[] b;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_length = 0;
}

uint8_t* MemoryBlockList::block_for(int32_t pos) {
    if (m_blockSize < 1 || pos < 0)
        return nullptr;
    const size_t index = static_cast<size_t>(pos / m_blockSize);
    if (index < m_blocks.size())
        return m_blocks[index];
    if (index == m_blocks.size())
        return add_block();
    return nullptr;
}

uint8_t* MemoryBlockList::block(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_blocks.size())
        return nullptr;
    return m_blocks[static_cast<size_t>(index)];
}
