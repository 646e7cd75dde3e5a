#pragma once
// Scope holder of one ComMem block.

#include <cstdint>

class StComMemBlock {
public:
    /// Allocates `length` bytes without zeroing. With throwOnFailure 1 a failed allocation throws
    /// 8; otherwise the holder keeps null.
    StComMemBlock(uint32_t length, int throwOnFailure);
    /// Frees the block.
    ~StComMemBlock();
    StComMemBlock(const StComMemBlock&) = delete;
    StComMemBlock& operator=(const StComMemBlock&) = delete;

    void* Get() const { return m_block; }
    /// Gives up the block; the caller frees it.
    void* Release();

private:
    void* m_block;
};
