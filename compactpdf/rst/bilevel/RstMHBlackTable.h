#pragma once

#include "compactpdf/rst/framework/RstHuffmanTable.h"

/// The black-run code table of ITU-T T.4 one-dimensional coding. Entries in order: the 64 black
/// terminating codes (symbols 0 to 63), the 27 black make-up codes (64 to 1728), the 13 extended make-up
/// codes (1792 to 2560) and EOL (symbol -1000). So the entry of a run r < 64 is r and that of a make-up
/// run 64 × m is 63 + m.
class RstMHBlackTable : public RstHuffmanTable {
public:
    RstMHBlackTable();
    ~RstMHBlackTable() override = default;
};
