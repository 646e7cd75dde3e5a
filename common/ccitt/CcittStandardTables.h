#pragma once
// The code words of the fax coding standards that every CCITT coder uses: the run-length codes of ITU-T T.4
// (07/2003) 4.1.2, Table 2 (terminating codes), Table 3a (make-up codes) and Table 3b (extended make-up
// codes, shared by both colours), the EOL, and the two-dimensional mode codes of T.4 Table 4 (those of
// ITU-T T.6 Table 1 too). Written as bit strings, most significant bit first, so that each row can be
// checked against the standard by eye; the coders turn them into values with bit_value and bit_length, or
// into code tables with codes_of. Header-only: it includes nothing of the products, so that every layer
// may include it.

#include <cstdint>

namespace ccitt_t4 {

/// White terminating codes for runs 0 to 63 (T.4 Table 2).
inline constexpr const char* kWhiteTerminating[64] = {
    "00110101", "000111",   "0111",     "1000",     "1011",     "1100",     "1110",     "1111",
    "10011",    "10100",    "00111",    "01000",    "001000",   "000011",   "110100",   "110101",
    "101010",   "101011",   "0100111",  "0001100",  "0001000",  "0010111",  "0000011",  "0000100",
    "0101000",  "0101011",  "0010011",  "0100100",  "0011000",  "00000010", "00000011", "00011010",
    "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111", "00101000",
    "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101", "00001010",
    "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101", "01011000",
    "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011", "00110100",
};

/// Black terminating codes for runs 0 to 63 (T.4 Table 2).
inline constexpr const char* kBlackTerminating[64] = {
    "0000110111",   "010",          "11",           "10",           "011",          "0011",
    "0010",         "00011",        "000101",       "000100",       "0000100",      "0000101",
    "0000111",      "00000100",     "00000111",     "000011000",    "0000010111",   "0000011000",
    "0000001000",   "00001100111",  "00001101000",  "00001101100",  "00000110111",  "00000101000",
    "00000010111",  "00000011000",  "000011001010", "000011001011", "000011001100", "000011001101",
    "000001101000", "000001101001", "000001101010", "000001101011", "000011010010", "000011010011",
    "000011010100", "000011010101", "000011010110", "000011010111", "000001101100", "000001101101",
    "000011011010", "000011011011", "000001010100", "000001010101", "000001010110", "000001010111",
    "000001100100", "000001100101", "000001010010", "000001010011", "000000100100", "000000110111",
    "000000111000", "000000100111", "000000101000", "000001011000", "000001011001", "000000101011",
    "000000101100", "000001011010", "000001100110", "000001100111",
};

/// White make-up codes for runs 64, 128, ..., 1728 (T.4 Table 3a).
inline constexpr const char* kWhiteMakeUp[27] = {
    "11011",     "10010",     "010111",    "0110111",   "00110110",  "00110111",  "01100100",
    "01100101",  "01101000",  "01100111",  "011001100", "011001101", "011010010", "011010011",
    "011010100", "011010101", "011010110", "011010111", "011011000", "011011001", "011011010",
    "011011011", "010011000", "010011001", "010011010", "011000",    "010011011",
};

/// Black make-up codes for runs 64, 128, ..., 1728 (T.4 Table 3a).
inline constexpr const char* kBlackMakeUp[27] = {
    "0000001111",    "000011001000",  "000011001001",  "000001011011",  "000000110011",  "000000110100",
    "000000110101",  "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};

/// Extended make-up codes for runs 1792, 1856, ..., 2560 of either colour (T.4 Table 3b).
inline constexpr const char* kExtendedMakeUp[13] = {
    "00000001000",  "00000001100",  "00000001101",  "000000010010", "000000010011",
    "000000010100", "000000010101", "000000010110", "000000010111", "000000011100",
    "000000011101", "000000011110", "000000011111",
};

/// EOL (T.4 4.1.2): eleven 0 bits and a 1.
inline constexpr const char* kEol = "000000000001";

/// Pass mode (T.4 Table 4).
inline constexpr const char* kPass = "0001";

/// Horizontal mode (T.4 Table 4), followed by the two runs.
inline constexpr const char* kHorizontal = "001";

/// Vertical modes (T.4 Table 4) by a1 - b1 + 3: VL3, VL2, VL1, V0, VR1, VR2, VR3.
inline constexpr const char* kVertical[7] = {"0000010", "000010", "010", "1", "011", "000011", "0000011"};

/// Length of a bit string.
constexpr int bit_length(const char* bits) {
    int n = 0;
    while (bits[n] != '\0') {
        ++n;
    }
    return n;
}

/// Value of a bit string, right-aligned.
constexpr unsigned bit_value(const char* bits) {
    unsigned v = 0;
    for (int i = 0; bits[i] != '\0'; ++i) {
        v = (v << 1) | (bits[i] == '1' ? 1u : 0u);
    }
    return v;
}

/// A code word as the encoders write it: its value, right-aligned, and its length in bits.
struct Code {
    uint16_t bits;
    uint8_t length;
};

/// The code word of a bit string.
constexpr Code code_of(const char* bits) {
    return Code{static_cast<uint16_t>(bit_value(bits)), static_cast<uint8_t>(bit_length(bits))};
}

/// A table of code words, indexed as the table of bit strings it is made from.
template <int N> struct CodeTable {
    Code codes[N];
    constexpr const Code& operator[](int i) const { return codes[i]; }
};

/// The code words of a table of bit strings.
template <int N> constexpr CodeTable<N> codes_of(const char* const (&bits)[N]) {
    CodeTable<N> table{};
    for (int i = 0; i < N; ++i) {
        table.codes[i] = code_of(bits[i]);
    }
    return table;
}

} // namespace ccitt_t4
