#pragma once

#include "compactpdf/rst/bilevel/RstDecodeHuffmanTable.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"

/// The process-wide decoding forms of the CCITT code tables, each with a lookup table as wide as its
/// longest code (white 12, black 13, modes 7 bits), so every valid code is found by one lookup.
///
/// Built at first use without a lock: the first decoder must be made on one thread before others run.
class RstDecodeCCITTBWTables {
public:
    /// The white-run decoding table; invalid is the symbol of slots that start no code and is used only
    /// by the call that builds the table. Empty after a reported failure (-1
    /// "RstDecodeCCITTBWTables::white_huffman_table()").
    static RstCountedHandle<RstDecodeHuffmanTable>& white_huffman_table(int invalid);
    /// The black-run decoding table; as white_huffman_table.
    static RstCountedHandle<RstDecodeHuffmanTable>& black_huffman_table(int invalid);
    /// The mode decoding table; as white_huffman_table.
    static RstCountedHandle<RstDecodeHuffmanTable>& mode_huffman_table(int invalid);
};
