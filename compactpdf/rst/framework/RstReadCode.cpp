/*
 * Builds readers that hand coded bytes to a decoder in chunks, leaving the window, bit reversal
 * and error-free start to the base class. The factories check their arguments, construct the node
 * and pass it through the shared creation end. Reads and resets then go through input(), so they
 * act on whatever chain the base set up.
 */
#include "compactpdf/rst/framework/RstReadCode.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstInputOwningRead.h"
#include "compactpdf/rst/framework/RstReadCodeTiles.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>

// Buffer size 0 makes initiate() add no input buffer and leave a Bufferable storage's own setting
// alone.
RstReadCode::RstReadCode(InputStorage* storage, const RstHeader& header, int32_t chunk, bool bitReverse)
    : RstReadData(storage, header, bitReverse, 0), m_chunk(chunk) {}

RstReadCode::RstReadCode(InputStorage* storage, const RstHeader& header, int32_t length, int32_t chunk,
                         bool bitReverse)
    : RstReadData(storage, header, length, bitReverse, 0), m_chunk(chunk) {}

RstReadCode* RstReadCode::create(InputStorage* storage, const RstHeader& header, bool bitReverse) {
    return create(storage, kDefaultChunk, header, bitReverse);
}

RstReadCode* RstReadCode::create(InputStorage* storage, int32_t chunk, const RstHeader& header,
                                 bool bitReverse) {
    if (storage == nullptr || storage->bad() || chunk < 1) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadCode::create()");
        return nullptr;
    }
    RstRootPtr node(new RstReadCode(storage, header, chunk, bitReverse));
    return rst_create_end_owned<RstReadCode>(node);
}

RstReadCode* RstReadCode::create(InputStorage* storage, const RstHeader& header, int32_t length,
                                 bool bitReverse) {
    if (storage == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadCode::create()");
        return nullptr;
    }
    RstRootPtr node(new RstReadCode(storage, header, length, kDefaultChunk, bitReverse));
    return rst_create_end_owned<RstReadCode>(node);
}

int RstReadCode::read(uint8_t* line) {
    // The caller's buffer must hold m_chunk bytes. A 20000-byte window read in 8192-byte chunks
    // gives 8192, 8192, 3616, then 0.
    return input()->read(line, m_chunk);
}

int RstReadCode::skip(int n) {
    // Only zero passes quietly; a negative count is reported too, unlike in RstRead::skip().
    if (n == 0) {
        return 0;
    }
    RstEnvironment::instance()->report(this, INVALID_OPERATION, "RstReadCode::skip()");
    return 0;
}

void RstReadCode::reset() {
    if (!input()->rewind()) {
        RstEnvironment::instance()->report(this, IO_ERROR, "RstReadCode::reset() - cannot seek.");
    }
}

// A null node answers false, because dynamic_cast of a null pointer yields null.
bool RstReadCode::is_code_reader(RstRoot* node) {
    return dynamic_cast<RstReadCode*>(node) != nullptr || dynamic_cast<RstReadCodeTiles*>(node) != nullptr ||
           dynamic_cast<RstInputOwningRead<RstReadCode>*>(node) != nullptr;
}
