#pragma once
// Huffman tables of the baseline JPEG coder (ITU-T T.81 Annex C, tables K.3 to K.6).

#include <cstdint>

struct JPHuffTable {
    uint8_t defined;
    uint8_t counts[16]; // number of codes of lengths 1 to 16
    uint8_t symbols[256];
    int symbolCount;
    uint16_t code[256]; // encoding: code and length per symbol (length 0: no code)
    uint8_t length[256];
};

/// Fills `table` with the T.81 Annex K table of class (0 DC, 1 AC) and number (0 lum, 1 chroma).
void JPHuffC_StandardTable(int tableClass, int number, JPHuffTable* table);
/// Derives the code of every symbol (T.81 C.2): canonical codes by increasing length.
void JPHuffC_DeriveCodes(JPHuffTable* table);
