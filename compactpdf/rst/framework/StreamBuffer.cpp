/*
 * Allocates and resizes the block behind the storage buffers; resizing leaves the three positions
 * as they were.
 */
#include "compactpdf/rst/framework/StreamBuffer.h"

#include <algorithm>
#include <cstring>

StreamBuffer::StreamBuffer(int32_t bufferSize, int32_t position)
    : m_block(std::make_unique<uint8_t[]>(static_cast<size_t>(std::max(bufferSize, 1)))),
      m_position(position), m_end(position), m_start(position), m_bufferSize(std::max(bufferSize, 1)) {}

void StreamBuffer::resize_block(int32_t n, int32_t count) {
    auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(n));
    // count must not exceed the size of either block; at 0 the old bytes are dropped.
    if (count > 0)
        std::memcpy(block.get(), m_block.get(), static_cast<size_t>(count));
    m_block = std::move(block);
    m_bufferSize = n;
}
