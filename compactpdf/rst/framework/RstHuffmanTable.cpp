#include "compactpdf/rst/framework/RstHuffmanTable.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstHuffmanTable::RstHuffmanTable() : code_list(new (std::nothrow) RstHuffmanCodeList) {
    if (code_list.get() == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstHuffmanTable::RstHuffmanTable()");
    }
}

RstHuffmanTable::RstHuffmanTable(const std::vector<uint8_t>& countsIn,
                                 const std::vector<std::vector<uint8_t>>& values)
    : RstHuffmanTable() {
    if (code_list.get() == nullptr) {
        return;
    }
    try {
        counts = countsIn;
        values_by_length = values;
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstHuffmanTable::RstHuffmanTable()");
        return;
    }
    // Canonical codes, ITU-T T.81 Annex C (Figures C.1 to C.3).
    int32_t code = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        code <<= 1;
        for (uint8_t j = 0; j < counts[i]; ++j) {
            const int32_t symbol =
                i < values_by_length.size() && j < values_by_length[i].size() ? values_by_length[i][j] : 0;
            add(symbol, code, static_cast<int32_t>(i + 1));
            ++code;
        }
    }
    code_count = size();
}

void RstHuffmanTable::add(int32_t symbol, int32_t code, int32_t length) {
    if (code_list.get() == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstHuffmanTable::add()");
        return;
    }
    try {
        code_list->codes.push_back(RstHuffmanCode{code, length, symbol});
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstHuffmanTable::add()");
        return;
    }
    if (symbol < 0) {
        return;
    }
    if (symbol >= symbol_count) {
        try {
            symbol_index.resize(static_cast<size_t>(symbol) + 1, 0);
        } catch (const std::bad_alloc&) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, "RstHuffmanTable::add()");
            return;
        }
        symbol_count = symbol + 1;
    }
    symbol_index[static_cast<size_t>(symbol)] = size() - 1;
}
