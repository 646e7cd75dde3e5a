#pragma once

#include <cstdint>
#include <memory>

/// One source line held by a buffering fan-out: which line it is (-1 when none), the byte count the
/// source's read answered for it, and line_bytes bytes of storage.
class BlockBuffer {
public:
    /// A block for line (or -1) with length 0. When the block or its bytes cannot be allocated answers
    /// null; a failure of the bytes is reported as -1 under "BlockBuffer::BlockBuffer()".
    static std::unique_ptr<BlockBuffer> make(int lineBytes, int line = -1);

    int line = -1;
    int length = 0;
    std::unique_ptr<uint8_t[]> bytes;
};
