/*
 * Builds a line buffer in two steps, the object and then its bytes, so a caller gets a complete
 * block or null.
 */
#include "compactpdf/rst/framework/BlockBuffer.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

std::unique_ptr<BlockBuffer> BlockBuffer::make(int lineBytes, int line) {
    std::unique_ptr<BlockBuffer> block(new (std::nothrow) BlockBuffer);
    if (!block) {
        return nullptr;
    }
    block->line = line;
    if (lineBytes > 0) {
        block->bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(lineBytes)]);
    }
    // A lineBytes of 0 or less also ends here, since nothing was allocated.
    if (!block->bytes) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "BlockBuffer::BlockBuffer()");
        return nullptr;
    }
    return block;
}
