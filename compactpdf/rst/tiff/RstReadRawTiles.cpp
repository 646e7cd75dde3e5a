/*
 * Serves an uncompressed image strip by strip. create checks the storage, layout and coding, and
 * next_link then takes one tile at a time, moves the storage to it and returns a raw reader for
 * it.
 */
#include "compactpdf/rst/tiff/RstReadRawTiles.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstReadRaw.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstReadRawTiles* RstReadRawTiles::create(InputStorage* storage, const RstHeader& header,
                                         const RstCountedHandle<RstTileSpecArray>& layout, bool fillOrder) {
    RstCreateGuard guard(static_cast<RstRoot*>(nullptr));
    if (storage == nullptr || storage->bad() || !layout || layout->size() == 0 ||
        header.coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadRawTiles::create()");
        return nullptr;
    }
    return rst_create_end(new RstReadRawTiles(storage, header, layout, fillOrder), guard);
}

RstRead* RstReadRawTiles::next_link() {
    RstHeader tileHeader;
    const RstTileSpec* tile = take_tile(tileHeader);
    // The seek must come before RstReadRaw::create, which is given no offset.
    if (tile == nullptr || !seek_tile(*tile, "RstReadRawTiles::next_link()"))
        return nullptr;
    tileHeader.coding = RstHeader::CODING_RAW;
    // The line length comes from the tile's own header, not from that of the whole image.
    const int32_t pitch = tileHeader.raw_line_bytes();
    return RstReadRaw::create(input(), tileHeader, static_cast<uint32_t>(pitch), false, false);
}
