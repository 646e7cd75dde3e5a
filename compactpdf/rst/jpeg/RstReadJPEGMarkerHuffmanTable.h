#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

/// DHT: tables until the length is used exactly.
class RstReadJPEGMarkerHuffmanTable : public RstJPEGMarkerHuffmanTable {
public:
    /// One table: the bytes consumed (17 + the sum of the counts), or 0 with the position restored.
    static int read_table(InputStorage* storage, HuffmanTableData& table);
    bool read(InputStorage* storage);
};
