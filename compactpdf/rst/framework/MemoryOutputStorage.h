#pragma once

#include <cstdint>

#include "compactpdf/rst/framework/MemoryBlockList.h"
#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

/// A growable output storage in memory, made of equal-size blocks that are never moved or copied.
/// A failed block allocation answers -1 or a short count and keeps what was written.
class MemoryOutputStorage : public OutputStorage {
public:
    /// A new, empty block list of blockSize bytes a block (every user in the library passes 8192).
    explicit MemoryOutputStorage(int32_t blockSize);

    bool bad() const override;
    /// Sets the closed flag: further writes are refused; the bytes stay readable through input storages
    /// made from this one.
    void close() override;
    int put(int byte) override;
    int32_t write(const void* buf, int32_t n) override;
    /// Moves over bytes already written, then appends zero bytes for the rest.
    int32_t skip(int32_t n) override;
    int32_t tell() override;
    int32_t size() override;
    bool rewind() override;
    bool to_end() override;
    int32_t move(int32_t d) override;
    /// A MemoryInputStorage sharing the blocks (valid after this storage is gone); this storage is closed.
    std::unique_ptr<InputStorage> to_input_storage() override;
    bool truncate() override;

    /// The shared block list.
    const RstCountedHandle<MemoryBlockList>& blocks() const { return m_blocks; }

private:
    int32_t m_position = 0;
    bool m_closed = false;
    RstCountedHandle<MemoryBlockList> m_blocks;
};
