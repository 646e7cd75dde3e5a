/*
 * Positions the storage at a bitmap's uncompressed rows and picks the row reader by pixel depth.
 */
#include "compactpdf/rst/formats/RstReadDIBRaw.h"
#include "compactpdf/rst/formats/Formats_internal.h"

#include "compactpdf/rst/formats/RstBMPHeader.h"
#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstReadRaw.h"
#include "compactpdf/rst/framework/RstReadRawDepth16.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {
using rst_formats_internal::kLittleEndian;
}

RstRead* RstReadDIBRaw::create(InputStorage* storage, const RstBMPHeader* header, bool bottomUp) {
    if (storage == nullptr || storage->bad() || header == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadDIBRaw::create()");
        return nullptr;
    }
    // The seek comes before either reader is made, so both start at the pixel rows. bottomUp is
    // passed on as given, without a look at the sign of the height; RstReadDIB::create() has
    // already settled that.
    storage->seek(static_cast<int32_t>(header->data_offset()));
    // 16-bit pixels are two-byte values, so their reader must be told the stored byte order.
    if (header->bit_count() == 16)
        return RstReadRawDepth16::create(storage, header->header(), header->pitch(), kLittleEndian, bottomUp,
                                         false);
    return RstReadRaw::create(storage, header->header(), header->pitch(), bottomUp, false);
}
