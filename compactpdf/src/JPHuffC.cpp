/*
 * Fills Huffman tables for JPEG coding: JPHuffC_StandardTable copies the counts and symbols of a
 * standard table, and JPHuffC_DeriveCodes gives each symbol its canonical code and length.
 */
#include "compactpdf/src/JPHuffC.h"

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <cstring>

void JPHuffC_StandardTable(int tableClass, int number, JPHuffTable* t) {
    std::memset(t, 0, sizeof *t);
    // The tables of T.81 Annex K are the JPEG codec's: 0 DC luminance, 1 DC chrominance, 2 and 3 AC.
    const int which = (tableClass == 0 ? 0 : 2) + (number == 0 ? 0 : 1);
    const uint8_t* counts = rstJPEGStandardBits(which);
    const uint8_t* symbols = rstJPEGStandardValues(which);
    int n = 0;
    for (int l = 0; l < 16; ++l) {
        n += counts[l];
    }
    std::memcpy(t->counts, counts, 16);
    std::memcpy(t->symbols, symbols, static_cast<size_t>(n));
    t->symbolCount = n;
    t->defined = 1;
    JPHuffC_DeriveCodes(t);
}

void JPHuffC_DeriveCodes(JPHuffTable* t) {
    // Length 0 marks symbols without a code.
    std::memset(t->length, 0, sizeof t->length);
    unsigned code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        // The symbolCount test stops counts that promise more symbols than the table has.
        for (int i = 0; i < t->counts[len - 1] && k < t->symbolCount; ++i, ++k) {
            t->code[t->symbols[k]] = static_cast<uint16_t>(code++);
            t->length[t->symbols[k]] = static_cast<uint8_t>(len);
        }
        // After codes 00 and 01, the next length starts at 100.
        code <<= 1;
    }
}
