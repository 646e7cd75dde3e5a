/*
 * Derives the code range of each length from a canonical table: codes of one length are
 * consecutive there, so the first symbol's code and the count give both ends.
 */
#include "compactpdf/rst/bilevel/RstHuffmanMinMaxCodeTable.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstHuffmanMinMaxCodeTable::RstHuffmanMinMaxCodeTable(const RstHuffmanTable& table) {
    if (table.counts.empty() || table.values_by_length.empty()) {
        return;
    }
    try {
        min_max.resize(table.counts.size(), MinMax{0, -1});
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstHuffmanMinMaxCodeTable::RstHuffmanMinMaxCodeTable()");
        return;
    }
    for (size_t i = 0; i < table.counts.size(); ++i) {
        if (table.counts[i] == 0 || i >= table.values_by_length.size() || table.values_by_length[i].empty()) {
            continue;
        }
        const int32_t first = table.entry(table.entry_of(table.values_by_length[i][0])).code;
        // A first code of 4 with a count of 3 gives {4, 6}; lengths skipped above keep {0, -1}, a
        // range that no code falls in.
        min_max[i] = MinMax{first, first + table.counts[i] - 1};
    }
}
