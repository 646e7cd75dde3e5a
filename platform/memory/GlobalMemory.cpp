/*
 * Keeps heap storage behind handles in two maps, handle to block and start address to handle,
 * which change together under one mutex. GlobalAlloc enters a block in both, GlobalLock turns its
 * handle into a pointer and counts the lock, and GlobalFree removes both entries before giving the
 * storage back. The lock count does not hold off GlobalFree; it only stops GlobalReAlloc from
 * growing the block. The Local functions forward to the Global ones, so handles of either family
 * are interchangeable.
 */
#include "platform/memory/memory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"

namespace {

// Handle values: multiples of 4 from 0x00010000, below the kernel-handle range, wrapping
// before 0x10000000 and skipping values in use.
constexpr uint32_t kFirstHandle = 0x00010000u;
constexpr uint32_t kLastHandle = 0x0FFFFFFCu;

struct Block {
    char* data;
    SIZE_T size;
    UINT flags;
    UINT locks;
};

// The mutex guards the other members. An address in byAddress must have its handle in blocks, as
// GlobalHandle looks it up with at(), which throws on a missing key.
struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, Block> blocks;
    std::map<const char*, uint32_t> byAddress; // block start → handle
    uint32_t next = kFirstHandle;
};

Table& table() {
    static Table* t = new Table; // blocks may be freed from static destructors
    return *t;
}

bool keyOf(HGLOBAL handle, uint32_t& key) {
    auto value = reinterpret_cast<uintptr_t>(handle);
    // The range is checked before narrowing to 32 bits; otherwise the 64-bit value 0x100010000
    // would be cut to 0x00010000 and pass for a handle.
    if (value < kFirstHandle || value > kLastHandle || (value & 3) != 0)
        return false;
    key = static_cast<uint32_t>(value);
    return true;
}

// Finds a block by handle; the caller holds the table lock.
Block* findBlock(Table& t, HGLOBAL handle) {
    uint32_t key = 0;
    if (!keyOf(handle, key))
        return nullptr;
    auto it = t.blocks.find(key);
    // The pointer is good only while the lock is held, since another thread may erase the block
    // afterwards.
    return it == t.blocks.end() ? nullptr : &it->second;
}

// Storage for a block: at least one byte, so that every block has a distinct address.
char* allocate(SIZE_T bytes, bool zero) {
    void* p = zero ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
    return static_cast<char*>(p);
}

} // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
    if ((flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE | 0x0100 /*discardable*/ |
                   0x0800 /*nocompact*/ | 0x0010 /*nodiscard*/)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (bytes > kGlobalMaxBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    char* data = allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Steps by 4 past live handles: with 0x0FFFFFFC taken, the search goes on at 0x00010000. As
    // the counter then moves beyond the key issued, a freed handle comes back only after a wrap.
    uint32_t key = t.next;
    while (t.blocks.count(key) != 0)
        key = key >= kLastHandle ? kFirstHandle : key + 4;
    t.next = key >= kLastHandle ? kFirstHandle : key + 4;
    t.blocks.emplace(key, Block{data, bytes, flags, 0});
    t.byAddress.emplace(data, key);
    return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(key));
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* block = findBlock(t, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Here the size argument is ignored and only the moveable bit changes.
    if ((flags & GMEM_MODIFY) != 0) {
        block->flags = (block->flags & ~GMEM_MOVEABLE) | (flags & GMEM_MOVEABLE);
        return memory;
    }
    if (bytes > kGlobalMaxBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (bytes == block->size)
        return memory;
    // A locked block must not move under its user's pointer; it may only shrink in place.
    if (block->locks > 0 && bytes > block->size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Shrinking keeps the storage and lowers only the recorded size, so pointers from GlobalLock
    // stay good. Growing later copies just that size: 100 bytes cut to 40 and grown to 60 keep the
    // first 40, and GMEM_ZEROINIT clears the other 20.
    if (bytes < block->size) {
        block->size = bytes;
        return memory;
    }
    char* data = allocate(bytes, false);
    if (data == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::memcpy(data, block->data, block->size);
    if ((flags & GMEM_ZEROINIT) != 0)
        std::memset(data + block->size, 0, bytes - block->size);
    t.byAddress.erase(block->data);
    std::free(block->data);
    block->data = data;
    block->size = bytes;
    t.byAddress.emplace(data, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(memory)));
    return memory;
}

LPVOID GlobalLock(HGLOBAL memory) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* block = findBlock(t, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The count stops at 255, so it fits the low byte that GlobalFlags answers.
    if (block->locks < GMEM_LOCKCOUNT)
        ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* block = findBlock(t, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    --block->locks;
    // After two locks the first unlock answers TRUE and the second FALSE; the cleared last error
    // tells that FALSE from a failure.
    if (block->locks == 0) {
        SetLastError(ERROR_SUCCESS);
        return FALSE;
    }
    return TRUE;
}

HGLOBAL GlobalHandle(LPCVOID memory) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    if (findBlock(t, const_cast<LPVOID>(memory)) != nullptr)
        return const_cast<LPVOID>(memory);
    auto p = static_cast<const char*>(memory);
    // Finds the first block starting after p, so the one before it is the only candidate. For 16
    // bytes at 0x5000, 0x500F belongs to the block and 0x5010 does not.
    auto it = t.byAddress.upper_bound(p);
    if (it != t.byAddress.begin()) {
        --it;
        const Block& block = t.blocks.at(it->second);
        // A pointer inside the block (or at the start of a 0-byte block) belongs to it.
        if (p == block.data || p < block.data + block.size)
            return reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(it->second));
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL memory) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* block = findBlock(t, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A 0-byte block also answers 0, but without touching the last error.
    return block->size;
}

UINT GlobalFlags(HGLOBAL memory) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    Block* block = findBlock(t, memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    return block->locks & GMEM_LOCKCOUNT;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (memory == nullptr)
        return nullptr;
    Table& t = table();
    char* data = nullptr;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        uint32_t key = 0;
        Block* block = findBlock(t, memory);
        if (block == nullptr || !keyOf(memory, key)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return memory;
        }
        data = block->data;
        // Both entries go before the storage is freed: after that, another thread may be given the
        // same address, and emplace would not replace a stale entry.
        t.byAddress.erase(data);
        t.blocks.erase(key);
    }
    std::free(data);
    return nullptr;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    return GlobalAlloc(flags, bytes);
}
LPVOID LocalLock(HLOCAL memory) {
    return GlobalLock(memory);
}
BOOL LocalUnlock(HLOCAL memory) {
    return GlobalUnlock(memory);
}
SIZE_T LocalSize(HLOCAL memory) {
    return GlobalSize(memory);
}
HLOCAL LocalFree(HLOCAL memory) {
    return GlobalFree(memory);
}

SIZE_T SdGlobalBlockCount() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.blocks.size();
}

} // extern "C"
