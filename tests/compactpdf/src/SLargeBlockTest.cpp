// The allocator of the segmentation's big buffers: blocks from the mapping size up are mappings of their
// own on a large-page boundary, smaller ones heap blocks; both behave like malloc, calloc and realloc.

#include "compactpdf/src/SLargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace largeblock {
namespace {

constexpr size_t kMB = size_t{1} << 20;
constexpr size_t kMap = kSLargeBlockMapBytes;

bool mapping_expected(size_t bytes) {
#if defined(__linux__)
    return bytes >= kMap;
#else
    (void)bytes;
    return false;
#endif
}

// Writes a pattern that differs from byte to byte (and from block to block by seed).
void fill(unsigned char* p, size_t n, unsigned seed) {
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<unsigned char>((i * 131 + seed) >> 3);
}

// The first index where p does not hold the pattern, or n.
size_t first_wrong(const unsigned char* p, size_t n, unsigned seed) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != static_cast<unsigned char>((i * 131 + seed) >> 3))
            return i;
    return n;
}

TEST(SLargeBlockTest, BlocksOfEverySizeAreAlignedWritableAndMappedFromTheMappingSizeUp) {
    const size_t sizes[] = {
        0,              // an empty block is still a block
        1,              // the smallest
        1000,           // a small heap block
        kMap - 16,      // the block and its head reach the mapping size: still heap
        kMap - 1,       // one byte short of the mapping size
        kMap,           // the first mapped size
        kMap + 1,       // one byte into a second large page
        3 * kMB + 4097, // an odd size across several large pages
        9 * kMB,        // a page-sized buffer
    };
    for (const size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<unsigned char*>(SLargeBlock_Malloc(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(SLargeBlock_IsMapped(p), mapping_expected(bytes));
        if (SLargeBlock_IsMapped(p)) {
            // The mapping (head first) starts on a large page, so the system can give large pages.
            EXPECT_EQ((reinterpret_cast<uintptr_t>(p) - 16) % (2 * kMB), 0u);
        }
        fill(p, bytes, 7);
        EXPECT_EQ(first_wrong(p, bytes, 7), bytes);
        SLargeBlock_Free(p);
    }
    SLargeBlock_Free(nullptr);
    EXPECT_FALSE(SLargeBlock_IsMapped(nullptr));
}

TEST(SLargeBlockTest, CallocZeroesHeapAndMappedBlocksEvenWhereTheHeapWasDirty) {
    const size_t sizes[] = {24, 4096 + 5, kMap - 16, kMap, 5 * kMB + 3};
    for (const size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        // A freed dirty block of the same size is what the heap hands out next.
        auto* dirty = static_cast<unsigned char*>(SLargeBlock_Malloc(bytes));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, bytes);
        SLargeBlock_Free(dirty);
        auto* p = static_cast<unsigned char*>(SLargeBlock_Calloc(bytes / 4 + 1, 4));
        ASSERT_NE(p, nullptr);
        const size_t n = (bytes / 4 + 1) * 4;
        size_t nonZero = n;
        for (size_t i = 0; i < n && nonZero == n; ++i)
            if (p[i] != 0)
                nonZero = i;
        EXPECT_EQ(nonZero, n) << "first non-zero byte";
        SLargeBlock_Free(p);
    }
}

TEST(SLargeBlockTest, CallocRefusesAProductThatOverflows) {
    EXPECT_EQ(SLargeBlock_Calloc(SIZE_MAX / 2, 3), nullptr);
    EXPECT_EQ(SLargeBlock_Calloc(size_t{1} << 40, size_t{1} << 40), nullptr);
    EXPECT_EQ(SLargeBlock_Malloc(SIZE_MAX - 8), nullptr);
}

TEST(SLargeBlockTest, ReallocKeepsTheBytesUpToTheSmallerSize) {
    struct Case {
        const char* reason;
        size_t from;
        size_t to;
    };
    const Case cases[] = {
        {"heap block grows on the heap", 1000, 70000},
        {"heap block shrinks", 70000, 100},
        {"heap block grows into a mapping", 200000, kMap + 12345},
        {"mapped block grows within its mapping", kMap, kMap + kMB / 2},
        {"mapped block grows past its mapping", kMap + 100, 2 * kMap + 3 * kMB},
        {"mapped block shrinks below the mapping size", 3 * kMap, 5000},
        {"mapped block shrinks to nothing", kMap, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        auto* p = static_cast<unsigned char*>(SLargeBlock_Malloc(c.from));
        ASSERT_NE(p, nullptr);
        fill(p, c.from, 3);
        auto* q = static_cast<unsigned char*>(SLargeBlock_Realloc(p, c.to));
        ASSERT_NE(q, nullptr);
        const size_t kept = c.from < c.to ? c.from : c.to;
        EXPECT_EQ(first_wrong(q, kept, 3), kept);
        // The whole new size is the caller's.
        fill(q, c.to, 11);
        EXPECT_EQ(first_wrong(q, c.to, 11), c.to);
        SLargeBlock_Free(q);
    }
}

TEST(SLargeBlockTest, ReallocGrowingByLittleStepsKeepsEveryByte) {
    // A coded stream appended to a few bytes at a time, across the mapping size and past a large page.
    unsigned char* p = nullptr;
    size_t used = 0;
    const size_t target = kMap + 2 * kMB + 777;
    std::vector<unsigned char> expected;
    expected.reserve(target);
    size_t step = 1;
    while (used < target) {
        const size_t next = used + step > target ? target : used + step;
        auto* q = static_cast<unsigned char*>(SLargeBlock_Realloc(p, next));
        ASSERT_NE(q, nullptr) << next;
        p = q;
        for (size_t i = used; i < next; ++i) {
            p[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
            expected.push_back(p[i]);
        }
        used = next;
        step = step * 3 + 1 > 300000 ? 99991 : step * 3 + 1;
    }
    EXPECT_TRUE(SLargeBlock_IsMapped(p) == mapping_expected(used));
    EXPECT_EQ(std::memcmp(p, expected.data(), used), 0);
    SLargeBlock_Free(p);
}

TEST(SLargeBlockTest, ReallocOfNullIsAMallocAndAFailedReallocLeavesTheBlock) {
    auto* p = static_cast<unsigned char*>(SLargeBlock_Realloc(nullptr, kMap + 5));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SLargeBlock_IsMapped(p), mapping_expected(kMap + 5));
    fill(p, kMap + 5, 9);
    EXPECT_EQ(SLargeBlock_Realloc(p, SIZE_MAX - 4), nullptr);
    EXPECT_EQ(first_wrong(p, kMap + 5, 9), kMap + 5);
    SLargeBlock_Free(p);
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// A resident block is written from end to end by its holder: every 4 kB page of its bytes is present
// before the first write, and it reads as zero like any calloc block. Heap blocks are calloc's.
TEST(SLargeBlockTest, ResidentCallocHasEveryPageOfItsBytesPresentAndZero) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    {
        // Kernels before 5.14 do not know the request; the blocks then come at their first write.
        void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(probe, MAP_FAILED);
        const int known = madvise(probe, page, MADV_POPULATE_WRITE);
        munmap(probe, page);
        if (known != 0)
            GTEST_SKIP() << "the system does not provide pages on request";
    }
    struct Row {
        const char* why;
        size_t count;
        size_t size;
    };
    const Row rows[] = {
        {"a heap block below the mapping size", 1000, 3},
        {"the mapping size exactly", kMap, 1},
        {"odd size: the last page is partial", 3 * kMB + 777, 1},
        {"several large pages, counted in words", (5 * kMB + 12) / 4, 4},
        {"the head pushes the bytes over a large page", 2 * kMB - 8, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        const size_t bytes = r.count * r.size;
        auto* p = static_cast<unsigned char*>(SLargeBlock_CallocResident(r.count, r.size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(SLargeBlock_IsMapped(p), mapping_expected(bytes));
        if (SLargeBlock_IsMapped(p)) {
            // Before any byte of the block is touched.
            const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
            const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
            std::vector<unsigned char> resident((end - first + page - 1) / page);
            ASSERT_EQ(mincore(reinterpret_cast<void*>(first), end - first, resident.data()), 0);
            for (size_t i = 0; i < resident.size(); ++i)
                ASSERT_TRUE(resident[i] & 1) << "page " << i << " of the block is not present";
        }
        size_t nonZero = bytes;
        for (size_t i = 0; i < bytes && nonZero == bytes; ++i)
            if (p[i] != 0)
                nonZero = i;
        EXPECT_EQ(nonZero, bytes) << "first non-zero byte";
        fill(p, bytes, 5);
        EXPECT_EQ(first_wrong(p, bytes, 5), bytes);
        SLargeBlock_Free(p);
    }
    EXPECT_EQ(SLargeBlock_CallocResident(SIZE_MAX / 2, 4), nullptr) << "an overflowing product";
}
#endif

} // namespace
} // namespace largeblock
