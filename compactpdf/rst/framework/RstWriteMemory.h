#pragma once

#include "compactpdf/rst/framework/ByteArrayOutputStorage.h"
#include "compactpdf/rst/framework/RstWriteRaw.h"

#include <memory>

/// A top-down raw writer into the caller's memory, through a byte-array storage it makes and deletes. A
/// line that does not fit in the memory is a short write (-11).
class RstWriteMemory : public RstWriteRaw {
public:
    /// Null source, null data, line_bytes 0 or size 0: -2 under "RstWriteMemory::create"; the other checks
    /// of RstWriteRaw::create apply too, under the same text.
    static RstWriteMemory* create(RstRead* source, void* data, uint32_t lineBytes, int32_t size);

private:
    RstWriteMemory(RstRead* source, std::unique_ptr<ByteArrayOutputStorage> memory, uint32_t lineBytes);

    std::unique_ptr<ByteArrayOutputStorage> m_memory;
};
