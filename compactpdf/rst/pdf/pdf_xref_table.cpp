/*
 * Collects cross-reference entries and page references in memory, then writes them as PDF text to
 * an OutputStorage. Offsets can be filled in after an entry is added, but must be set before
 * output formats them.
 */
#include "compactpdf/rst/pdf/pdf_xref_table.h"

#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstdio>

void pdf_xref_table::add(int offset, int number, int generation, char type) {
    m_entries.push_back(pdf_xref_entry{generation, type, offset, number});
}

bool pdf_xref_table::set_offset(int number, int offset) {
    for (pdf_xref_entry& entry : m_entries) {
        if (entry.number == number) {
            entry.offset = offset;
            return true;
        }
    }
    return false;
}

void pdf_xref_table::output(OutputStorage& storage) {
    // Reorders the stored entries themselves, so a later cut keeps the lowest numbers. Stability
    // leaves entries with equal numbers in the order added.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const pdf_xref_entry& a, const pdf_xref_entry& b) { return a.number < b.number; });
    for (const pdf_xref_entry& entry : m_entries) {
        // ISO 32000-1, 7.5.4: "nnnnnnnnnn ggggg n" and a two-byte end of line, 20 bytes in all.
        char line[32];
        // Offset 17, generation 0 and type 'n' give "0000000017 00000 n " plus the newline:
        // 10+1+5+1+1+1+1 = 20 bytes.
        std::snprintf(line, sizeof line, "%010d %05d %c \n", entry.offset, entry.generation, entry.type);
        if (storage.write(line, 20) != 20) {
            RstEnvironment::instance()->report(nullptr, IO_ERROR, "pdf_xref_table::output");
            return;
        }
    }
}

void pdf_kid_table::output(OutputStorage& storage) {
    for (const Kid& kid : m_kids) {
        char text[48];
        // Two ints take at most 11 characters each, so the text needs at most 26 and n is its full
        // length.
        const int n = std::snprintf(text, sizeof text, "%d %d R ", kid.number, kid.generation);
        if (storage.write(text, n) != n) {
            RstEnvironment::instance()->report(nullptr, IO_ERROR, "pdf_kid_table::output");
            return;
        }
    }
}
