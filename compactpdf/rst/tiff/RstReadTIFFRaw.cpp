#include "compactpdf/rst/tiff/RstReadTIFFRaw.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/tiff/RstReadRawTiles.h"

RstRead* RstReadTIFFRaw::create(InputStorage* storage, RstTIFFFXHeader* header) {
    if (storage == nullptr || header == nullptr || header->compression.code() != COMPRESSION_NONE) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadTIFFRaw::create()");
        return nullptr;
    }
    return RstReadRawTiles::create(storage, header->header(), header->tile_specs(), header->fill_order == 2);
}
