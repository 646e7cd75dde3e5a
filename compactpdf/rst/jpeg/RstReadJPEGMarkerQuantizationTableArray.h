#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/jpeg/RstJPEGTables.h"
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerQuantizationTable.h"

#include <memory>
#include <vector>

/// Every DQT segment of a stream, and the table array built from them on request.
class RstReadJPEGMarkerQuantizationTableArray {
public:
    bool read(InputStorage* storage);
    /// Slot Tq of a four-slot array holds the last table numbered Tq; empty without DQT. A Tq of 4 or more
    /// reports -4 "RstReadJPEGMarkerQuantizationTableArray::tables()".
    RstCountedHandle<RstJPEGQTableArray> tables();

    std::vector<std::unique_ptr<RstReadJPEGMarkerQuantizationTable>> records;
    RstCountedHandle<RstJPEGQTableArray> table_array;
};
