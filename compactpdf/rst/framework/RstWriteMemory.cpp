/*
 * Sets up a raw writer over caller memory: create() checks the arguments, wraps the memory in a
 * storage and leaves the writing to the inherited code.
 */
#include "compactpdf/rst/framework/RstWriteMemory.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

// The base takes the raw pointer before the move empties memory. m_memory is destroyed before the
// base destructor runs, which then has no buffer to flush into it.
RstWriteMemory::RstWriteMemory(RstRead* source, std::unique_ptr<ByteArrayOutputStorage> memory,
                               uint32_t lineBytes)
    : RstWriteRaw(source, memory.get(), lineBytes, false, false), m_memory(std::move(memory)) {}

RstWriteMemory* RstWriteMemory::create(RstRead* source, void* data, uint32_t lineBytes, int32_t size) {
    static const char* const kText = "RstWriteMemory::create";
    RstCreateGuard guard(source);
    if (source == nullptr || data == nullptr || lineBytes == 0 || size <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    auto memory = std::make_unique<ByteArrayOutputStorage>(data, size);
    if (!check(source, memory.get(), lineBytes, kText)) {
        return nullptr;
    }
    return rst_create_end(new RstWriteMemory(source, std::move(memory), lineBytes), guard);
}
