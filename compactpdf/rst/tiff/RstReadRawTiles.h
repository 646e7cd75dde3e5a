#pragma once

#include "compactpdf/rst/tiff/RstReadTiles.h"

/// Reads uncompressed strips: each link is a raw reader over the storage at the strip's offset.
class RstReadRawTiles : public RstReadTiles {
public:
    /// The reader of an uncoded image (coding 0); null after a report of -2 under
    /// "RstReadRawTiles::create()" for a null storage, an empty layout or a coded header.
    static RstReadRawTiles* create(InputStorage* storage, const RstHeader& header,
                                   const RstCountedHandle<RstTileSpecArray>& layout, bool fillOrder);

protected:
    RstRead* next_link() override;

private:
    using RstReadTiles::RstReadTiles;
};
