/*
 * Owns one ComMem block until the destructor frees it or Release hands it over, leaving null so
 * that it is not freed twice.
 */
#include "scandesk/Common/StComMemBlock.h"

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"

StComMemBlock::StComMemBlock(uint32_t length, int throwOnFailure) : m_block(ComMem_Alloc(length, 0)) {
    if (m_block == nullptr && throwOnFailure == 1)
        ComThrow(kComErrOutOfMemory);
}

StComMemBlock::~StComMemBlock() {
    ComMem_Free(m_block);
}

void* StComMemBlock::Release() {
    void* block = m_block;
    m_block = nullptr;
    return block;
}
