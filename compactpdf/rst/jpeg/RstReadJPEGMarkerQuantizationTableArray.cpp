/*
 * Stores the DQT segments of a stream one record at a time and builds a four-slot array from them
 * on the first request. The array is kept, so tables() belongs after the last read(): segments
 * added later do not change it.
 */
#include "compactpdf/rst/jpeg/RstReadJPEGMarkerQuantizationTableArray.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

bool RstReadJPEGMarkerQuantizationTableArray::read(InputStorage* storage) {
    std::unique_ptr<RstReadJPEGMarkerQuantizationTable> record(new (std::nothrow)
                                                                   RstReadJPEGMarkerQuantizationTable);
    if (!record) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                           "RstReadJPEGMarkerQuantizationTableArray::read()");
        return false;
    }
    if (!record->read(storage)) {
        return false;
    }
    records.push_back(std::move(record));
    return true;
}

RstCountedHandle<RstJPEGQTableArray> RstReadJPEGMarkerQuantizationTableArray::tables() {
    if (!table_array && !records.empty()) {
        RstCountedHandle<RstJPEGQTableArray> array(new (std::nothrow) RstJPEGQTableArray(4));
        if (!array) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY,
                                               "RstReadJPEGMarkerQuantizationTableArray::tables()");
            // The handle is empty here and table_array is left unset, so a later call tries the
            // build again.
            return array;
        }
        for (const auto& record : records) {
            for (const auto& t : record->tables) {
                const int tq = t.PqTq & 15;
                if (tq >= 4) {
                    RstEnvironment::instance()->report(this, INVALID_CODE,
                                                       "RstReadJPEGMarkerQuantizationTableArray::tables()");
                    // One bad number costs only its own table; the others still reach their slots.
                    continue;
                }
                // Records and their tables are visited in stream order, which is why the last
                // table with a given number stays in the slot.
                array->slots[static_cast<size_t>(tq)] =
                    RstCountedHandle<RstJPEGQTable>(t.quantization_table());
            }
        }
        table_array = array;
    }
    return table_array;
}
