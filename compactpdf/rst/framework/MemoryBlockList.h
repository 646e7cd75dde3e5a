#pragma once

#include <cstdint>
#include <vector>

/// The bytes of a memory storage: a list of equal-size blocks, added one at a time at the end, so the
/// list has no holes. The byte at position p lives in block p / block size at offset p mod block size.
/// Shared through a counted handle by the MemoryOutputStorage that made it, every MemoryInputStorage
/// made from it and the JPEG marker readers; the last holder to let go deletes it.
class MemoryBlockList {
public:
    /// An empty list of blocks of blockSize bytes. With initial bytes, one block is added and filled
    /// with blockSize bytes from them and the length becomes blockSize. A block size below 1 makes a
    /// list that can hold nothing.
    MemoryBlockList(int32_t blockSize, const void* initial);
    ~MemoryBlockList();

    MemoryBlockList(const MemoryBlockList&) = delete;
    MemoryBlockList& operator=(const MemoryBlockList&) = delete;

    /// Allocates one block and appends it; null (nothing reported) when the allocation fails or the
    /// list would pass 2^31 - 1 bytes.
    uint8_t* add_block();

    /// Frees every block.
    void clear();

    /// The block holding position pos, added when pos is the first position past the last block;
    /// null when it cannot be had.
    uint8_t* block_for(int32_t pos);

    /// Block index, or null when the list has no such block.
    uint8_t* block(int32_t index) const;

    int32_t block_size() const { return m_blockSize; }
    int32_t length() const { return m_length; }
    /// Raises the length written to at least length.
    void extend_length(int32_t length) {
        if (length > m_length)
            m_length = length;
    }
    /// Lowers the length written to at most length; the blocks stay.
    void cut_length(int32_t length) {
        if (length < m_length)
            m_length = length < 0 ? 0 : length;
    }

private:
    std::vector<uint8_t*> m_blocks;
    int32_t m_blockSize;
    int32_t m_length = 0;
};
