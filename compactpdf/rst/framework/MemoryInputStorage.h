#pragma once

#include <cstdint>

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/MemoryBlockList.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

class MemoryOutputStorage;

/// Reads the blocks written into a MemoryOutputStorage, sharing them: the bytes stay valid while any
/// holder of the block list lives.
class MemoryInputStorage : public InputStorage {
public:
    /// Shares the output's block list; position 0.
    explicit MemoryInputStorage(const MemoryOutputStorage& output);
    /// Shares the list (its count goes up by one); position 0. An empty handle reads as no bytes.
    explicit MemoryInputStorage(const RstCountedHandle<MemoryBlockList>& blocks);

    bool bad() const override;
    /// Sets the closed flag; the data stays readable and shared.
    void close() override;
    int get() override;
    int32_t read(void* buf, int32_t n) override;
    int32_t tell() override;
    int32_t move(int32_t d) override;
    int32_t size() override;
    bool rewind() override;
    bool to_end() override;

private:
    int32_t m_position = 0;
    bool m_closed = false;
    RstCountedHandle<MemoryBlockList> m_blocks;
};
