#include "compactpdf/rst/bilevel/RstCCITTBWTables.h"

#include "compactpdf/rst/bilevel/RstMHBlackTable.h"
#include "compactpdf/rst/bilevel/RstMHWhiteTable.h"
#include "compactpdf/rst/bilevel/RstMRModeTable.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstGlobalMutex.h"
#include "compactpdf/rst/framework/RstMutexLock.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {

RstGlobalMutex& ccitt_table_mutex() {
    static RstGlobalMutex mutex;
    return mutex;
}

template <class Table>
RstCountedHandle<RstHuffmanTable>& build_once(RstCountedHandle<RstHuffmanTable>& handle, const char* text) {
    RstMutexLock lock(ccitt_table_mutex());
    if (handle.get() == nullptr) {
        Table* table = new (std::nothrow) Table;
        if (table != nullptr) {
            RstCountedHandle<RstHuffmanTable> fresh(table);
            handle.swap(fresh);
        }
    }
    if (handle.get() == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, text);
    }
    return handle;
}

} // namespace

RstCountedHandle<RstHuffmanTable>& RstCCITTBWTables::mh_white_table() {
    static RstCountedHandle<RstHuffmanTable> handle;
    return build_once<RstMHWhiteTable>(handle, "RstCCITTBWTables::mh_white_table()");
}

RstCountedHandle<RstHuffmanTable>& RstCCITTBWTables::mh_black_table() {
    static RstCountedHandle<RstHuffmanTable> handle;
    return build_once<RstMHBlackTable>(handle, "RstCCITTBWTables::mh_black_table()");
}

RstCountedHandle<RstHuffmanTable>& RstCCITTBWTables::mr_mode_table() {
    static RstCountedHandle<RstHuffmanTable> handle;
    return build_once<RstMRModeTable>(handle, "RstCCITTBWTables::mr_mode_table()");
}
