/*
 * Passes the run-length data on undecoded, in fixed chunks that bear no relation to image lines.
 */
#include "compactpdf/rst/formats/RstReadSunrasEncode.h"

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstReadSunrasEncode* RstReadSunrasEncode::create(InputStorage* storage, const RstSunrasHeader* header) {
    if (storage == nullptr || storage->bad() || header == nullptr || header->type() != 2) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadSunrasEncode::create()");
        return nullptr;
    }
    RstRootPtr node(new (std::nothrow) RstReadSunrasEncode(storage, *header));
    return rst_create_end_owned<RstReadSunrasEncode>(node);
}

void RstReadSunrasEncode::header(RstHeader& out) {
    RstReadSunras::header(out);
    // Only the coding differs from the base header; width, height and depth already describe the
    // decoded image.
    out.coding = RstHeader::CODING_SUN_RLE;
}

int RstReadSunrasEncode::read(uint8_t* line) {
    const int32_t got = m_window->read(line, kChunkBytes);
    // With 2500 bytes of data the calls return 1024, 1024, 452 and then 0, the last two accepted
    // because the window is at its declared end.
    if (got == kChunkBytes || at_data_end())
        return got;
    RstEnvironment::instance()->report(this, IO_ERROR, "RstReadSunrasEncode::read()");
    return 0;
}
