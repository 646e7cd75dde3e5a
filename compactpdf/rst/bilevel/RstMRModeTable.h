#pragma once

#include "compactpdf/rst/framework/RstHuffmanTable.h"

/// The mode code table of two-dimensional coding (ITU-T T.4 Table 4, T.6 Table 1). Entries in order:
/// VL3, VL2, VL1, V0, VR1, VR2, VR3 (symbols -3 to 3, the offset a1 - b1), horizontal (symbol 4), pass
/// (symbol 5). A vertical code is entry a1 - b1 + 3.
class RstMRModeTable : public RstHuffmanTable {
public:
    RstMRModeTable();
    ~RstMRModeTable() override = default;
};
