/*
 * Copies coded data unchanged in chunks from a source to a storage. Each write() reads one chunk
 * into the line buffer and hands it to output(). initiate() must come first, because it allocates
 * that buffer.
 */
#include "compactpdf/rst/framework/RstWriteCode.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstWriteCode::RstWriteCode(RstRead* source, OutputStorage* storage, bool bitReverse)
    : RstWriteData(source, storage, bitReverse, kBufferBytes), m_source(source) {}

RstWriteCode* RstWriteCode::create(RstRead* source, OutputStorage* storage, bool bitReverse) {
    // Stands before the checks so that a refused call also leaves source marked as creation
    // failed, still owned by the caller.
    RstCreateGuard guard(source);
    if (source == nullptr || storage == nullptr || storage->bad()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstWriteCode::create()");
        return nullptr;
    }
    return rst_create_end(new RstWriteCode(source, storage, bitReverse), guard);
}

bool RstWriteCode::initiate() {
    if (!RstWriteData::initiate()) {
        return false;
    }
    if (!allocate_line_buffer(m_source->line_bytes())) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstWriteCode::initiate()");
        return false;
    }
    return true;
}

bool RstWriteCode::write() {
    if (!m_lineBuffer) {
        return false; // the writer's link has ended
    }
    const int got = m_source->read(m_lineBuffer.get());
    if (got <= 0) {
        finish_output(); // the last bytes reach the storage, or the failure is raised now
        return false;
    }
    if (output()->write(m_lineBuffer.get(), got) != got) {
        // Set before the report, which may throw and skip everything after it. Writing 100 of 512
        // bytes already counts as failure.
        m_status = IO_ERROR;
        RstEnvironment::instance()->report(this, IO_ERROR, "RstWriteCode::write() - can't write.");
        return false;
    }
    return true;
}
