// Every block starts with a 16-byte head holding the size of its own mapping, or 0 when the block is
// a heap block; the caller's bytes follow the head, so blocks keep the heap's 16-byte alignment.
#include "compactpdf/src/SLargeBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SLARGEBLOCK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLARGEBLOCK_ASAN 1
#endif
#endif
#if defined(SLARGEBLOCK_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {

struct alignas(16) Head {
    size_t mappedBytes; // 0: a heap block
    size_t userBytes;
};
static_assert(sizeof(Head) == 16);

constexpr size_t kLargePage = size_t{2} << 20;

Head* HeadOf(void* block) {
    return reinterpret_cast<Head*>(static_cast<unsigned char*>(block) - sizeof(Head));
}

enum class Pages { OnFirstWrite, Resident };

// A mapping of at least bytes whose start is 2 MB aligned, advised for large pages; null when none.
// Resident: the pages holding the first `bytes` bytes are provided now.
void* MapAligned(size_t bytes, Pages pages) {
#if defined(__linux__)
    const size_t length = (bytes + kLargePage - 1) & ~(kLargePage - 1);
    if (length < bytes || length + kLargePage < length)
        return nullptr;
    // Map a large page more than needed and cut the ends so that what stays starts on a large page.
    void* reserved =
        mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(reserved);
    const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start)
        munmap(reserved, aligned - start);
    const uintptr_t tail = aligned + length;
    const uintptr_t end = start + length + kLargePage;
    if (end > tail)
        munmap(reinterpret_cast<void*>(tail), end - tail);
#if defined(MADV_HUGEPAGE)
    // Advice only: where the system declines it, the block works with small pages.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    // Advice as well: declined, the pages come at their first write. The mapping's tail past the block's
    // last 4 kB page is left to the large pages (if any) that cover it.
    if (pages == Pages::Resident) {
        constexpr size_t kPage = 4096;
        madvise(reinterpret_cast<void*>(aligned), (bytes + kPage - 1) & ~(kPage - 1), MADV_POPULATE_WRITE);
    }
#else
    (void)pages;
#endif
    return reinterpret_cast<void*>(aligned);
#else
    (void)bytes;
    (void)pages;
    return nullptr;
#endif
}

void Unmap(void* mapping, size_t bytes) {
#if defined(__linux__)
    munmap(mapping, bytes);
#else
    (void)mapping;
    (void)bytes;
#endif
}

// The address sanitizer does not watch mappings of our own: the bytes past the caller's end are marked
// out of bounds, so that a write past a mapped block is caught like one past a heap block.
void MarkUserBytes(Head* head) {
#if defined(SLARGEBLOCK_ASAN)
    if (head->mappedBytes == 0)
        return;
    unsigned char* user = reinterpret_cast<unsigned char*>(head + 1);
    __asan_unpoison_memory_region(user, head->userBytes);
    __asan_poison_memory_region(user + head->userBytes, head->mappedBytes - sizeof(Head) - head->userBytes);
#else
    (void)head;
#endif
}

void UnmarkMapping(Head* head) {
#if defined(SLARGEBLOCK_ASAN)
    __asan_unpoison_memory_region(head, head->mappedBytes);
#else
    (void)head;
#endif
}

void* Take(size_t bytes, bool zero, Pages pages = Pages::OnFirstWrite) {
    if (bytes > SIZE_MAX - sizeof(Head) - kLargePage)
        return nullptr;
    const size_t total = bytes + sizeof(Head);
    Head* head = nullptr;
    size_t mapped = 0;
    if (bytes >= kSLargeBlockMapBytes) {
        head = static_cast<Head*>(MapAligned(total, pages));
        if (head != nullptr)
            mapped = (total + kLargePage - 1) & ~(kLargePage - 1);
    }
    if (head == nullptr)
        head = static_cast<Head*>(zero ? std::calloc(1, total) : std::malloc(total));
    if (head == nullptr)
        return nullptr;
    head->mappedBytes = mapped;
    head->userBytes = bytes;
    MarkUserBytes(head);
    return head + 1;
}

} // namespace

void* SLargeBlock_Malloc(size_t bytes) {
    return Take(bytes, false);
}

void* SLargeBlock_Calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return Take(count * size, true);
}

void* SLargeBlock_CallocResident(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return Take(count * size, true, Pages::Resident);
}

void* SLargeBlock_Realloc(void* block, size_t bytes) {
    if (block == nullptr)
        return Take(bytes, false);
    Head* head = HeadOf(block);
    if (bytes > SIZE_MAX - sizeof(Head) - kLargePage)
        return nullptr;
    if (head->mappedBytes != 0 && bytes + sizeof(Head) <= head->mappedBytes) {
        // Buffers grown a little at a time stay in their mapping until it is full.
        head->userBytes = bytes;
        MarkUserBytes(head);
        return block;
    }
    if (head->mappedBytes == 0 && bytes < kSLargeBlockMapBytes) {
        Head* moved = static_cast<Head*>(std::realloc(head, bytes + sizeof(Head)));
        if (moved == nullptr)
            return nullptr;
        moved->userBytes = bytes;
        return moved + 1;
    }
    void* fresh = Take(bytes, false);
    if (fresh == nullptr)
        return nullptr;
    std::memcpy(fresh, block, head->userBytes < bytes ? head->userBytes : bytes);
    SLargeBlock_Free(block);
    return fresh;
}

void SLargeBlock_Free(void* block) {
    if (block == nullptr)
        return;
    Head* head = HeadOf(block);
    if (head->mappedBytes != 0) {
        UnmarkMapping(head);
        Unmap(head, head->mappedBytes);
    } else
        std::free(head);
}

bool SLargeBlock_IsMapped(const void* block) {
    return block != nullptr && HeadOf(const_cast<void*>(block))->mappedBytes != 0;
}
