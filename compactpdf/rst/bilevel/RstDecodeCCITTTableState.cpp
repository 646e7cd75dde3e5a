/*
 * Ties a decoder to a shared code table and caches raw pointers to its slots, so the table's
 * lookup must not be rebuilt while this object reads.
 */
#include "compactpdf/rst/bilevel/RstDecodeCCITTTableState.h"

RstDecodeCCITTTableState::RstDecodeCCITTTableState(const RstCountedHandle<RstDecodeHuffmanTable>& table,
                                                   int32_t endMarker, int32_t cutMarker)
    : m_table(table), m_endMarker(endMarker), m_cutMarker(cutMarker) {
    const RstDecodeHuffmanTable* t = m_table.get();
    // read() indexes slots by window bits without a bounds check, so both sizes must match
    // exactly; otherwise ok() stays false.
    if (t != nullptr && t->lookup_table != nullptr && t->lookup_table->lookup_bits > 0 &&
        t->lookup_table->entries.size() == (size_t{1} << t->lookup_table->lookup_bits) &&
        t->lookup_table->first_level.size() == (size_t{1} << kShortWidth)) {
        m_width = static_cast<int>(t->lookup_table->lookup_bits);
        m_entries = t->lookup_table->entries.data();
        m_short = t->lookup_table->first_level.data();
        last_length = static_cast<uint32_t>(m_width);
    }
}
