/*
 * Finds the reader for a storage by letting the rows of a format table probe it in turn, the row
 * whose probe yields a header also making the reader.
 */
#include "compactpdf/rst/formats/RstReadRaster.h"

#include "compactpdf/rst/formats/RstFormatServices.h"
#include "compactpdf/rst/formats/SniffTable_internal.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPrivateHeaderPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstRead* RstReadRaster::create(InputStorage* storage, int page) {
    const char* const text = "RstReadRaster::create()";
    if (storage == nullptr || storage->bad() || page <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const int32_t position = storage->tell();
    RstFormatServices::install();
    for (const rst_sniff_internal::FormatRow* row : rst_sniff_internal::rows_for_reader()) {
        // For page 2, rows of single-page formats are passed over without a probe.
        if (page != 1 && !row->paged)
            continue;
        // A probe that refused may have moved the storage, so the next starts again from the
        // caller's position.
        storage->seek(position);
        RstPrivateHeaderPtr<> probed(row->probe(storage, static_cast<uint32_t>(page)));
        // The first format that accepts the storage decides; its header is released once the reader is
        // made.
        if (probed)
            return row->create(storage, *probed, position);
    }
    storage->seek(position);
    RstEnvironment::instance()->report(nullptr, UNKNOWN_FORMAT, text);
    return nullptr;
}
