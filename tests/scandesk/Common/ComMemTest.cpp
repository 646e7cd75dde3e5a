/*
 * Exercises the length-prefixed memory blocks that ComMem_Alloc hands out and the byte-reversing
 * copies SwapCopy16 and SwapCopy32. A block is passed around as the address of its contents, and
 * ComMem_Size finds the length from that address, so resizing, duplicating and converting text are
 * checked by length as well as by bytes. The swap cases run on a ten-byte buffer and compare all
 * of it, so bytes outside the copied range count too.
 */
#include "scandesk/Common/ComMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/StComMemBlock.h"
#include "scandesk/Common/SwapCopy.h"

namespace {

TEST(ComMemTest, BlockRemembersLengthAndHeaderPrecedesIt) {
    void* block = ComMem_Alloc(10, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ComMem_Size(block), 10u);
    // The eight bytes in front of the contents are read as two 32-bit words: 0, then the length.
    uint32_t header[2];
    std::memcpy(header, static_cast<char*>(block) - 8, 8);
    EXPECT_EQ(header[0], 0u);
    EXPECT_EQ(header[1], 10u);
    // The block was requested with 1 as second argument and must come back zero-filled. Tests that
    // pass 0 write the contents before comparing them.
    const std::vector<unsigned char> zeros(10, 0);
    EXPECT_EQ(std::memcmp(block, zeros.data(), 10), 0);
    EXPECT_EQ(ComMem_Free(block), nullptr);
}

TEST(ComMemTest, ZeroLengthBlockIsValidAndNullFreeDoesNothing) {
    void* block = ComMem_Alloc(0, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ComMem_Size(block), 0u);
    ComMem_Free(block);
    EXPECT_EQ(ComMem_Free(nullptr), nullptr);
    EXPECT_EQ(ComMem_Size(nullptr), 0u);
}

TEST(ComMemTest, ReallocKeepsLeadingBytesEitherWay) {
    auto* block = static_cast<char*>(ComMem_Alloc(6, 0));
    std::memcpy(block, "abcdef", 6);
    // Realloc may move the block, so from here on only the returned pointer is used, and only the
    // last one is freed.
    auto* shorter = static_cast<char*>(ComMem_Realloc(block, 3));
    ASSERT_NE(shorter, nullptr);
    EXPECT_EQ(ComMem_Size(shorter), 3u);
    EXPECT_EQ(std::memcmp(shorter, "abc", 3), 0);
    auto* longer = static_cast<char*>(ComMem_Realloc(shorter, 8));
    ASSERT_NE(longer, nullptr);
    EXPECT_EQ(ComMem_Size(longer), 8u);
    // Growing from 3 to 8 bytes adds five bytes that have no expected value; only the three
    // carried over are compared.
    EXPECT_EQ(std::memcmp(longer, "abc", 3), 0);
    ComMem_Free(longer);
}

TEST(ComMemTest, DuplicateCopiesLengthAndContents) {
    auto* block = static_cast<char*>(ComMem_Alloc(4, 0));
    std::memcpy(block, "wxyz", 4);
    auto* copy = static_cast<char*>(ComMem_Duplicate(block));
    ASSERT_NE(copy, block);
    EXPECT_EQ(ComMem_Size(copy), 4u);
    EXPECT_EQ(std::memcmp(copy, "wxyz", 4), 0);
    EXPECT_EQ(ComMem_Duplicate(nullptr), nullptr);
    ComMem_Free(block);
    ComMem_Free(copy);
}

TEST(ComMemTest, CheckPointerAcceptsTheBlockAndOnePastItsEnd) {
    auto* block = static_cast<char*>(ComMem_Alloc(16, 0));
    struct Case {
        const char* why;
        long offset;
        unsigned long thrown; // 0: accepted
    };
    const Case cases[] = {
        {"start of the block", 0, 0},
        {"last byte", 15, 0},
        {"one past the end is allowed", 16, 0},
        {"one byte further is above the block", 17, kComErrAboveBlock},
        {"one byte before the start is below the block", -1, kComErrBelowBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        unsigned long code = 0;
        try {
            // The address is computed as an integer because moving a char pointer to offset 17 or
            // -1 of a 16-byte block would be undefined.
            ComMem_CheckPointer(block,
                                reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(block) + c.offset));
        } catch (unsigned long thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, c.thrown);
    }
    ComMem_Free(block);
}

TEST(ComMemTest, StringDuplicatesIncludeTheTerminator) {
    char* a = ComMem_DupA("scan");
    EXPECT_EQ(ComMem_Size(a), 5u);
    EXPECT_STREQ(a, "scan");
    WCHAR* w = ComMem_DupW(u"page");
    // Sizes are in bytes: four 16-bit units plus the terminator make 5 * 2 = 10.
    EXPECT_EQ(ComMem_Size(w), 10u);
    EXPECT_EQ(std::u16string(w), u"page");
    ComMem_Free(a);
    ComMem_Free(w);
}

TEST(ComMemTest, CodePageConversionsCarryNonAsciiText) {
    // The ANSI code page is UTF-8 here: "Größe" has two two-byte characters.
    WCHAR* wide = ComMem_AnsiToWide("Gr\xC3\xB6\xC3\x9F"
                                    "e");
    EXPECT_EQ(std::u16string(wide), u"Gr\u00F6\u00DFe");
    EXPECT_EQ(ComMem_Size(wide), 12u);
    char* ansi = ComMem_WideToAnsi(wide);
    // The literal is split before the e because a hex escape takes in every hex digit after it.
    // The size below is 3 one-byte and 2 two-byte characters plus the terminator: 3 + 4 + 1 = 8.
    EXPECT_STREQ(ansi, "Gr\xC3\xB6\xC3\x9F"
                       "e");
    EXPECT_EQ(ComMem_Size(ansi), 8u);
    ComMem_Free(wide);
    ComMem_Free(ansi);
}

TEST(ComMemTest, ScopeHolderFreesItsBlock) {
    StComMemBlock holder(32, 1);
    ASSERT_NE(holder.Get(), nullptr);
    EXPECT_EQ(ComMem_Size(holder.Get()), 32u);
    // A leak of the block would fail this test under the leak checker.
}

TEST(SwapCopyTest, ReversesUnitsForEveryPlacement) {
    struct Case {
        const char* why;
        int unit;
        int destinationOffset; // destination = buffer + offset; source = buffer + 0
        uint32_t length;
        std::vector<uint8_t> expected; // buffer afterwards, first 10 bytes
    };
    const std::vector<uint8_t> start = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // With offset 2 and length 6, bytes 1 to 6 become 2 1 4 3 6 5 from index 2 on. Copying
    // forwards would store 2 1 over the 3 4 that are still to be read.
    const Case cases[] = {
        {"16-bit in place", 2, 0, 6, {2, 1, 4, 3, 6, 5, 7, 8, 9, 10}},
        {"16-bit odd length rounds down", 2, 0, 5, {2, 1, 4, 3, 5, 6, 7, 8, 9, 10}},
        {"16-bit destination inside the source copies backwards", 2, 2, 6, {1, 2, 2, 1, 4, 3, 6, 5, 9, 10}},
        {"16-bit destination one byte into the source", 2, 1, 4, {1, 2, 1, 4, 3, 6, 7, 8, 9, 10}},
        {"32-bit in place", 4, 0, 8, {4, 3, 2, 1, 8, 7, 6, 5, 9, 10}},
        {"32-bit short length copies nothing", 4, 0, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"32-bit destination inside the source", 4, 2, 8, {1, 2, 4, 3, 2, 1, 8, 7, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<uint8_t> buffer = start;
        if (c.unit == 2) {
            SwapCopy16(buffer.data(), buffer.data() + c.destinationOffset, c.length);
        } else {
            SwapCopy32(buffer.data(), buffer.data() + c.destinationOffset, c.length);
        }
        EXPECT_EQ(buffer, c.expected);
    }
}

TEST(SwapCopyTest, DisjointCopyLeavesSourceAlone) {
    const uint8_t source[4] = {0x11, 0x22, 0x33, 0x44};
    uint8_t destination[4] = {};
    SwapCopy32(source, destination, 4);
    EXPECT_EQ(destination[0], 0x44);
    EXPECT_EQ(destination[3], 0x11);
    EXPECT_EQ(source[0], 0x11);
}

} // namespace
