/*
 * Fills a quantisation table from 64 values, widening each to unsigned and, on request, undoing
 * the zig-zag order in which JPEG stores them.
 */
#include "compactpdf/rst/jpeg/RstJPEGQTable.h"

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

RstJPEGQTable::RstJPEGQTable(const int32_t* values) {
    for (int k = 0; k < 64; ++k) {
        data[k] = static_cast<unsigned>(values[k]);
    }
}

RstJPEGQTable::RstJPEGQTable(const uint8_t* values, bool zigzag) {
    for (int k = 0; k < 64; ++k) {
        // With zigzag, value k = 2 goes to index 8, the start of the second row.
        data[zigzag ? kJPEGZigZag[k] : k] = values[k];
    }
}

RstJPEGQTable::RstJPEGQTable(const uint16_t* values, bool zigzag) {
    for (int k = 0; k < 64; ++k) {
        data[zigzag ? kJPEGZigZag[k] : k] = values[k];
    }
}
