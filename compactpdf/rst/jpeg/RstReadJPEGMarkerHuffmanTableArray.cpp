/*
 * Keeps the DHT segments of a stream and turns them into a DC and an AC array when either is first
 * asked for. Reading only stores records; both getters go through make_huffman_tables(), which
 * builds the two arrays together and keeps them.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerHuffmanTableArray.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

bool RstReadJPEGMarkerHuffmanTableArray::read(InputStorage* storage) {
    std::unique_ptr<RstReadJPEGMarkerHuffmanTable> record(new (std::nothrow) RstReadJPEGMarkerHuffmanTable);
    if (!record) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstReadJPEGMarkerHuffmanTableArray::read()");
        return false;
    }
    if (!record->read(storage)) {
        return false;
    }
    records.push_back(std::move(record));
    return true;
}

void RstReadJPEGMarkerHuffmanTableArray::make_huffman_tables() {
    // Once built, the arrays stay as they are, so records read after that do not show in them.
    // Without records both handles stay empty.
    if (dc || ac || records.empty()) {
        return;
    }
    RstCountedHandle<RstHuffmanTableArray> newDc(new (std::nothrow) RstHuffmanTableArray(4));
    RstCountedHandle<RstHuffmanTableArray> newAc(new (std::nothrow) RstHuffmanTableArray(4));
    if (!newDc || !newAc) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstReadJPEGMarkerHuffmanTableArray::make_huffman_tables()");
        return;
    }
    for (const auto& record : records) {
        for (const auto& t : record->tables) {
            const int th = t.TcTh & 15;
            // Only slots 0 to 3 exist; a table with a higher number is passed over without a
            // report.
            if (th >= 4) {
                continue;
            }
            // Above 15 the class nibble is not zero, which means AC: 0x11 goes to AC slot 1, 0x01
            // to DC slot 1. A later table with the same class and number replaces the earlier one.
            RstCountedHandle<RstHuffmanTable> table(t.huffman_table());
            (t.TcTh > 15 ? newAc : newDc)->slots[static_cast<size_t>(th)] = table;
        }
    }
    // Set only at the end, so after a failed allocation both are still empty and the next request
    // tries again.
    dc = newDc;
    ac = newAc;
}

RstCountedHandle<RstHuffmanTableArray> RstReadJPEGMarkerHuffmanTableArray::dc_tables() {
    make_huffman_tables();
    return dc;
}

RstCountedHandle<RstHuffmanTableArray> RstReadJPEGMarkerHuffmanTableArray::ac_tables() {
    make_huffman_tables();
    return ac;
}
