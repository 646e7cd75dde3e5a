/*
 * Positions the storage at a bitmap's run-length data and makes a code reader limited to the bytes
 * that are there.
 */
#include "compactpdf/rst/formats/RstReadDIBRLE.h"

#include "compactpdf/rst/formats/RstBMPHeader.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>

RstRead* RstReadDIBRLE::create(InputStorage* storage, const RstBMPHeader* header) {
    if (storage == nullptr || storage->bad() || header == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadDIBRLE::create()");
        return nullptr;
    }
    // Computed in 64 bits so that an offset past the end clamps to 0. With 1000 bytes and offset
    // 118, rest is 882: a size field of 900 is cut to 882, 500 stays, and 0 means 882.
    const int64_t rest = std::max<int64_t>(int64_t{storage->size()} - header->data_offset(), 0);
    const int64_t coded = header->image_size() != 0 ? std::min<int64_t>(header->image_size(), rest) : rest;
    storage->seek(static_cast<int32_t>(header->data_offset()));
    return RstReadCode::create(storage, header->header(), static_cast<int32_t>(coded), false);
}
