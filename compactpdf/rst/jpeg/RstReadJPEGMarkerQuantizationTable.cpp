/*
 * Splits a DQT segment into its tables, whose entries take one or two bytes each as the high
 * nibble of the first byte tells. The loop in read() relies on read_table() returning the bytes
 * used, with 0 for failure.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerQuantizationTable.h"

#include "compactpdf/rst/jpeg/RstJPEGSegmentInput.h"

using In = RstJPEGSegmentInput;

int RstReadJPEGMarkerQuantizationTable::read_table(InputStorage* storage, QTableData& table) {
    const int32_t start = storage->tell();
    int pt;
    bool ok = In::u8(storage, pt);
    int used = 0;
    if (ok) {
        table.PqTq = pt;
        // 0x01 is table 1 with 8-bit entries and uses 1 + 64 = 65 bytes; 0x11 is table 1 with
        // 16-bit entries and uses 1 + 128 = 129. The vector of the other width is emptied, so only
        // one of the two has entries.
        if ((pt >> 4) == 0) {
            table.values16.clear();
            table.values8.assign(64, 0);
            ok = In::bytes(storage, table.values8.data(), 64);
            used = 65;
        } else if ((pt >> 4) == 1) {
            table.values8.clear();
            table.values16.assign(64, 0);
            uint8_t raw[128];
            ok = In::bytes(storage, raw, 128);
            for (int k = 0; ok && k < 64; ++k) {
                table.values16[static_cast<size_t>(k)] =
                    static_cast<uint16_t>(raw[2 * k] << 8 | raw[2 * k + 1]);
            }
            used = 129;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        storage->seek(start);
        return 0;
    }
    return used;
}

bool RstReadJPEGMarkerQuantizationTable::read(InputStorage* storage) {
    if (!In::u16(storage, Lq)) {
        return false;
    }
    tables.clear();
    int used = 0;
    // Two 8-bit tables have Lq 2 + 65 + 65 = 132, and the loop ends with `used` at 130.
    while (used < Lq - 2) {
        QTableData t;
        const int n = read_table(storage, t);
        if (n == 0) {
            return false;
        }
        tables.push_back(std::move(t));
        used += n;
    }
    return used == Lq - 2;
}
