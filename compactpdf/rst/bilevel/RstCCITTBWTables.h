#pragma once

#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHuffmanTable.h"

/// The process-wide code tables of the CCITT encoders: built once, on first use, under the CCITT table
/// mutex, and shared by every coder through counted handles (a coder keeps its share for its lifetime).
class RstCCITTBWTables {
public:
    /// The white-run table (RstMHWhiteTable). The handle stays empty after a reported failure (-1
    /// "RstCCITTBWTables::mh_white_table()"), and the next call tries again.
    static RstCountedHandle<RstHuffmanTable>& mh_white_table();
    /// The black-run table (RstMHBlackTable); as mh_white_table.
    static RstCountedHandle<RstHuffmanTable>& mh_black_table();
    /// The two-dimensional mode table (RstMRModeTable); as mh_white_table.
    static RstCountedHandle<RstHuffmanTable>& mr_mode_table();
};
