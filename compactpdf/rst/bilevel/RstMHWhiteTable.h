#pragma once

#include "compactpdf/rst/framework/RstHuffmanTable.h"

/// The white-run code table of ITU-T T.4 one-dimensional coding. Entries in order: the 64 white
/// terminating codes (symbols 0 to 63), the 27 white make-up codes (64 to 1728), the 13 extended make-up
/// codes (1792 to 2560) and EOL (symbol -1000). So the entry of a run r < 64 is r and that of a make-up
/// run 64 × m is 63 + m.
class RstMHWhiteTable : public RstHuffmanTable {
public:
    RstMHWhiteTable();
    ~RstMHWhiteTable() override = default;
};
