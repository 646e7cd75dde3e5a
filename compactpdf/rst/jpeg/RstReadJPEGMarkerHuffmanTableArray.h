#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/jpeg/RstJPEGTables.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerHuffmanTable.h"

#include <memory>
#include <vector>

/// Every DHT segment of a stream, and the DC and AC arrays built from them on request.
class RstReadJPEGMarkerHuffmanTableArray {
public:
    bool read(InputStorage* storage);
    void make_huffman_tables();
    RstCountedHandle<RstHuffmanTableArray> dc_tables();
    RstCountedHandle<RstHuffmanTableArray> ac_tables();

    std::vector<std::unique_ptr<RstReadJPEGMarkerHuffmanTable>> records;
    RstCountedHandle<RstHuffmanTableArray> dc;
    RstCountedHandle<RstHuffmanTableArray> ac;
};
