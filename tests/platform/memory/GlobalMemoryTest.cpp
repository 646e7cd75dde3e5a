// Global memory: handles that fit 32 bits, zeroed blocks, lock counts, handle from pointer.
#include "platform/memory/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"

namespace {

// Goes through uintptr_t and keeps the full width, so a handle with bits above the low 32 shows up
// in the comparison instead of being cut off.
uint64_t valueOf(HGLOBAL h) {
    return reinterpret_cast<uintptr_t>(h);
}

TEST(GlobalMemoryTest, HandlesFitIn32BitsAndRoundTrip) {
    std::vector<HGLOBAL> handles;
    std::set<uint64_t> seen;
    for (int i = 0; i < 100; ++i) {
        HGLOBAL h = GlobalAlloc(GHND, 16);
        ASSERT_NE(h, nullptr);
        EXPECT_LE(valueOf(h), 0xFFFFFFFFu);
        // The hundred blocks are all still live here, so a value that is already in the set would
        // mean two blocks sharing one handle.
        EXPECT_TRUE(seen.insert(valueOf(h)).second) << "handles of live blocks differ";
        handles.push_back(h);
    }
    // A handle stored in a 4-byte field, as the scan-argument block carries one, still works.
    uint32_t stored = static_cast<uint32_t>(valueOf(handles[7]));
    // Widening the unsigned 32-bit value first fills the upper half with zeros, so the rebuilt
    // handle equals the one that was stored.
    HGLOBAL back = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(stored));
    EXPECT_EQ(GlobalSize(back), 16u);
    for (HGLOBAL h : handles)
        EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemoryTest, ZeroInitAndSizes) {
    struct Row {
        const char* why;
        UINT flags;
        SIZE_T bytes;
    };
    const Row rows[] = {
        {"moveable zeroed", GHND, 520},
        {"fixed zeroed", GPTR, 4096},
        {"zero-byte block is a valid block", GHND, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        HGLOBAL h = GlobalAlloc(row.flags, row.bytes);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GlobalSize(h), row.bytes);
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        // For the zero-byte row the loop does not run; that row checks that the handle and the
        // lock pointer are non-null and that the size is 0.
        for (SIZE_T i = 0; i < row.bytes; ++i)
            ASSERT_EQ(p[i], 0) << "byte " << i;
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr);
    }
}

TEST(GlobalMemoryTest, LockCountsAndHandleFromPointer) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    char* p1 = static_cast<char*>(GlobalLock(h));
    char* p2 = static_cast<char*>(GlobalLock(h));
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1, p2) << "a block does not move while locked";
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
    // Six bytes take the terminating zero along, so the contents can be compared as a string after
    // the next lock.
    std::memcpy(p1, "hello", 6);

    EXPECT_EQ(GlobalHandle(p1), h) << "from the pointer a lock answered";
    EXPECT_EQ(GlobalHandle(p1 + 10), h) << "from a pointer inside the block";
    EXPECT_EQ(GlobalHandle(h), h) << "from the handle itself";

    EXPECT_TRUE(GlobalUnlock(h)) << "one lock remains";
    // GlobalUnlock answers FALSE both when it releases the last lock and when there was none, and
    // only the last error tells the two apart. Starting from 77 proves that the call itself wrote
    // ERROR_SUCCESS.
    SetLastError(77);
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the last lock went";
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

    EXPECT_STREQ(static_cast<char*>(GlobalLock(h)), "hello") << "contents survive unlock and lock";
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemoryTest, FreedAndUnknownHandlesFail) {
    // Counts are compared with this starting value, not with 0, so blocks that other code holds do
    // not disturb the test.
    SIZE_T before = SdGlobalBlockCount();
    HGLOBAL h = GlobalAlloc(GHND, 8);
    ASSERT_NE(h, nullptr);
    // After the free this pointer serves only as an address to look up; it must not be read
    // through.
    char* p = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(SdGlobalBlockCount(), before + 1);
    EXPECT_EQ(GlobalFree(h), nullptr) << "a locked block can be freed";
    EXPECT_EQ(SdGlobalBlockCount(), before);

    EXPECT_EQ(GlobalFree(h), h) << "freeing twice answers the handle";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalHandle(p), nullptr) << "a freed block's pointer names no block";
    int local = 0;
    EXPECT_EQ(GlobalHandle(&local), nullptr);
    // 0x12345 is 74565, which leaves 1 when divided by 4.
    EXPECT_EQ(GlobalLock(reinterpret_cast<HGLOBAL>(uintptr_t{0x12345})), nullptr) << "not a multiple of 4";
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemoryTest, ReallocKeepsHandleAndContents) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(h, nullptr);
    // The lock taken here stays held through the next call, which is what makes that call fail.
    // The unlock after it drops the count from 1 to 0, and the same request then succeeds.
    std::memcpy(GlobalLock(h), "abcd", 4);
    EXPECT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), nullptr)
        << "a locked block may not grow (it would move)";
    GlobalUnlock(h);
    ASSERT_EQ(GlobalReAlloc(h, 4096, GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 4096u);
    auto* p = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    EXPECT_EQ(p[4095], 0) << "new bytes zeroed";
    EXPECT_EQ(GlobalHandle(p + 4000), h);
    GlobalUnlock(h);
    // Shrinking from 4096 to 2 bytes keeps the handle as well.
    ASSERT_EQ(GlobalReAlloc(h, 2, 0), h);
    EXPECT_EQ(GlobalSize(h), 2u);
    GlobalFree(h);

    // One byte over the limit, so the request fails by its size alone.
    EXPECT_EQ(GlobalAlloc(GHND, kGlobalMaxBytes + 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

} // namespace
