/*
 * Checks how RstHuffmanTable numbers its codes and looks symbols up. Entry 0 doubles as the answer
 * for a symbol that is not indexed, so a lookup result of 0 is ambiguous by itself. The tests read
 * the public lists and counters directly, and the last one shows that copying a table shares its
 * code list.
 */
#include "compactpdf/rst/framework/RstHuffmanTable.h"

#include <gtest/gtest.h>

namespace {

TEST(RstHuffmanTable, CanonicalCodesFromCounts) {
    // Counts {0, 2, 1}: symbols 3 and 4 of length 2, 7 of length 3 (ITU-T T.81 Annex C).
    const RstHuffmanTable table({0, 2, 1}, {{}, {3, 4}, {7}});
    ASSERT_EQ(table.size(), 3);
    struct Case {
        int32_t symbol, code, length;
    };
    // The two 2-bit codes are 0 and 1; the next value, 2, gains a bit on moving to length 3 and
    // becomes 4 (binary 100).
    const Case cases[] = {{3, 0, 2}, {4, 1, 2}, {7, 4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const RstHuffmanCode& e = table.entry(table.entry_of(c.symbol));
        EXPECT_EQ(e.symbol, c.symbol);
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.length, c.length);
    }
    EXPECT_EQ(table.code_count, 3);
    // One more than the highest symbol, 7, because the index is addressed by symbol value.
    EXPECT_EQ(table.symbol_count, 8);
}

TEST(RstHuffmanTable, AddIndexesNonNegativeSymbolsOnly) {
    RstHuffmanTable table;
    table.add(0, 1, 1);
    table.add(5, 2, 2);
    table.add(-1000, 1, 12);
    EXPECT_EQ(table.size(), 3);
    EXPECT_EQ(table.symbol_count, 6);
    EXPECT_EQ(table.code_count, 0) << "add leaves the code count alone";
    // Adding symbol 5 straight after 0 leaves a gap, which must read as entry 0.
    for (int32_t s = 1; s <= 4; ++s) {
        EXPECT_EQ(table.symbol_index[static_cast<size_t>(s)], 0);
    }
    EXPECT_EQ(table.entry_of(5), 1);
    EXPECT_EQ(table.entry(2).symbol, -1000) << "a negative symbol is found by its place in the list";
    EXPECT_EQ(table.entry_of(-1000), 0);
    EXPECT_EQ(table.entry_of(99), 0) << "beyond the index gives entry 0";
    table.add(5, 3, 2);
    EXPECT_EQ(table.entry_of(5), 3) << "a symbol added again points at its newer entry";
    EXPECT_EQ(table.entry(1).code, 2) << "the older entry stays";
}

TEST(RstHuffmanTable, CopiesShareTheCodeList) {
    RstHuffmanTable table;
    table.add(1, 1, 1);
    const RstHuffmanTable copy(table);
    EXPECT_EQ(copy.code_list.get(), table.code_list.get());
    EXPECT_EQ(table.code_list.use_count(), 2);
}

} // namespace
