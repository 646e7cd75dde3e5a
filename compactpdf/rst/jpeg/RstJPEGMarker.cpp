/*
 * Builds working Huffman and quantization tables from the raw values stored in marker records.
 * Each call allocates a new table, and a failed allocation is reported and answered with null.
 */
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstHuffmanTable* RstJPEGMarkerHuffmanTable::HuffmanTableData::huffman_table() const {
    auto* table = new (std::nothrow) RstHuffmanTable(counts, values);
    if (table == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstJPEGMarkerHuffmanTable::HuffmanTableData::huffman_table()");
    }
    return table;
}

RstJPEGQTable* RstJPEGMarkerQuantizationTable::QTableData::quantization_table() const {
    if (values8.size() < 64 && values16.size() < 64) {
        return nullptr;
    }
    // The 8-bit values win when both lists are filled. The size check above guarantees that the
    // list chosen here holds at least 64 entries.
    RstJPEGQTable* table = values8.size() >= 64 ? new (std::nothrow) RstJPEGQTable(values8.data(), true)
                                                : new (std::nothrow) RstJPEGQTable(values16.data(), true);
    if (table == nullptr) {
        RstEnvironment::instance()->report(
            nullptr, NOT_ENOUGH_MEMORY, "RstJPEGMarkerQuantizationTable::QTableData::quantization_table()");
    }
    return table;
}
