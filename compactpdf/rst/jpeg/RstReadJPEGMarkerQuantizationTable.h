#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/jpeg/RstJPEGMarker.h"

/// DQT: tables until the length is used exactly.
class RstReadJPEGMarkerQuantizationTable : public RstJPEGMarkerQuantizationTable {
public:
    /// One table: the bytes consumed (65 or 129), or 0 with the position restored.
    static int read_table(InputStorage* storage, QTableData& table);
    bool read(InputStorage* storage);
};
