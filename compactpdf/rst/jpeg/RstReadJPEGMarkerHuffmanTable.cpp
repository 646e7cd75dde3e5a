/*
 * Splits a DHT segment into its tables: read() keeps calling read_table() and adds up the bytes
 * used until the segment length is reached.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerHuffmanTable.h"

#include "compactpdf/rst/jpeg/RstJPEGSegmentInput.h"

using In = RstJPEGSegmentInput;

int RstReadJPEGMarkerHuffmanTable::read_table(InputStorage* storage, HuffmanTableData& table) {
    const int32_t start = storage->tell();
    int tc;
    table.counts.assign(16, 0);
    if (!In::u8(storage, tc) || !In::bytes(storage, table.counts.data(), 16)) {
        storage->seek(start);
        return 0;
    }
    table.TcTh = tc;
    table.values.assign(16, std::vector<uint8_t>());
    // The class and number byte plus the 16 counts make 17. A table with 12 values therefore uses
    // 29 bytes, and a segment holding just that table has Lh 31.
    int used = 17;
    for (int i = 0; i < 16; ++i) {
        auto& list = table.values[static_cast<size_t>(i)];
        // Entry i holds the values whose codes are i + 1 bits long; a count of 0 leaves an empty
        // list.
        list.assign(table.counts[static_cast<size_t>(i)], 0);
        if (!In::bytes(storage, list.data(), static_cast<int32_t>(list.size()))) {
            storage->seek(start);
            return 0;
        }
        used += static_cast<int>(list.size());
    }
    return used;
}

bool RstReadJPEGMarkerHuffmanTable::read(InputStorage* storage) {
    if (!In::u16(storage, Lh)) {
        return false;
    }
    tables.clear();
    int used = 0;
    while (used < Lh - 2) {
        HuffmanTableData t;
        const int n = read_table(storage, t);
        if (n == 0) {
            return false;
        }
        tables.push_back(std::move(t));
        used += n;
    }
    // A table that runs past the stated length makes `used` too large, and the segment is refused.
    return used == Lh - 2;
}
