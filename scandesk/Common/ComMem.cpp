/*
 * Gives the toolkit heap blocks that know their own length. ComMem_Alloc places an 8-byte header
 * before the address it hands out, and the other functions step back over that header to learn the
 * size or to reach the address malloc gave. The string helpers build on the same allocator, so
 * their results are freed with ComMem_Free too. Plain allocation reports exhaustion by null,
 * whereas the duplicating and converting functions throw.
 */
#include "scandesk/Common/ComMem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "scandesk/Common/ComErrors.h"

namespace {

// Header in front of every block: a reserved word (always 0), then the usable length.
struct BlockHeader {
    uint32_t reserved;
    uint32_t length;
};
static_assert(sizeof(BlockHeader) == 8, "the block header is two 32-bit words");

// Valid just for addresses that ComMem_Alloc handed out: an address inside a block, or memory from
// elsewhere, has no header 8 bytes before it.
BlockHeader* HeaderOf(const void* block) {
    return reinterpret_cast<BlockHeader*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(block)) - sizeof(BlockHeader));
}

} // namespace

void* ComMem_Alloc(uint32_t length, int fill) {
    const size_t total = sizeof(BlockHeader) + static_cast<size_t>(length);
    // A fill other than 1 leaves the usable bytes uninitialised, so the caller must write them
    // before reading.
    void* raw = fill == 1 ? std::calloc(1, total) : std::malloc(total);
    if (raw == nullptr)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->reserved = 0;
    header->length = length;
    // Steps over one header: with raw at 0x1000 the caller receives 0x1008.
    return header + 1;
}

uint32_t ComMem_Size(const void* block) {
    return block == nullptr ? 0 : HeaderOf(block)->length;
}

void* ComMem_Free(void* block) {
    if (block != nullptr)
        std::free(HeaderOf(block));
    return nullptr;
}

void* ComMem_Realloc(void* block, uint32_t length) {
    // A new block is taken even when the length stays the same, so addresses into the old block
    // die on success. Growing 10 bytes to 16 copies 10 and leaves the last 6 uninitialised;
    // shrinking to 4 copies 4.
    void* fresh = ComMem_Alloc(length, 0);
    if (fresh == nullptr)
        return nullptr;
    if (block != nullptr) {
        const uint32_t old = ComMem_Size(block);
        std::memcpy(fresh, block, old < length ? old : length);
        ComMem_Free(block);
    }
    return fresh;
}

void* ComMem_Duplicate(const void* block) {
    if (block == nullptr)
        return nullptr;
    const uint32_t length = ComMem_Size(block);
    void* copy = ComMem_Alloc(length, 0);
    if (copy == nullptr)
        ComThrow(kComErrOutOfMemory);
    std::memcpy(copy, block, length);
    return copy;
}

void ComMem_CheckPointer(const void* base, const void* pointer) {
    const auto b = reinterpret_cast<uintptr_t>(base);
    const auto p = reinterpret_cast<uintptr_t>(pointer);
    // For a 16-byte block at 0x1000 the end is 0x1010, which passes, while 0x1011 throws 101. A
    // null base has size 0, so just a null pointer passes.
    const uintptr_t end = b + ComMem_Size(base);
    if (p >= b && p <= end)
        return;
    // The assertion report names the module and line the program has always reported.
    std::fprintf(stderr,
                 "Assertion failed: pP >= baseP && pP <= baseP + size, file Common\\ComMem, line 122\n");
    ComThrow(p < b ? kComErrBelowBlock : kComErrAboveBlock);
}

WCHAR* ComMem_DupW(const WCHAR* text) {
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    // Two bytes per UTF-16 unit plus the terminator: "AB" takes 6. The header holds 32 bits, hence
    // the limit below.
    const size_t bytes = 2 * (length + 1);
    if (bytes > UINT32_MAX)
        ComThrow(kComErrOutOfMemory);
    auto* copy = static_cast<WCHAR*>(ComMem_Alloc(static_cast<uint32_t>(bytes), 0));
    if (copy == nullptr)
        ComThrow(kComErrOutOfMemory);
    std::memcpy(copy, text, bytes);
    return copy;
}

char* ComMem_DupA(const char* text) {
    const size_t bytes = std::strlen(text) + 1;
    if (bytes > UINT32_MAX)
        ComThrow(kComErrOutOfMemory);
    auto* copy = static_cast<char*>(ComMem_Alloc(static_cast<uint32_t>(bytes), 0));
    if (copy == nullptr)
        ComThrow(kComErrOutOfMemory);
    std::memcpy(copy, text, bytes);
    return copy;
}

WCHAR* ComMem_AnsiToWide(const char* text) {
    // The first call just measures; the length -1 makes the count include the terminator.
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units <= 0)
        ComThrow(GetLastError());
    auto* wide = static_cast<WCHAR*>(ComMem_Alloc(static_cast<uint32_t>(units) * 2u, 0));
    if (wide == nullptr)
        ComThrow(kComErrOutOfMemory);
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, units) <= 0) {
        // The error is read before the block is freed, because freeing may change the thread's
        // last-error value.
        const DWORD error = GetLastError();
        ComMem_Free(wide);
        ComThrow(error);
    }
    return wide;
}

char* ComMem_WideToAnsi(const WCHAR* text) {
    // Measures first, as ComMem_AnsiToWide does, but the answer is in bytes, since one character
    // may need several in the ANSI code page.
    const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        ComThrow(GetLastError());
    auto* ansi = static_cast<char*>(ComMem_Alloc(static_cast<uint32_t>(bytes), 0));
    if (ansi == nullptr)
        ComThrow(kComErrOutOfMemory);
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, bytes, nullptr, nullptr) <= 0) {
        const DWORD error = GetLastError();
        ComMem_Free(ansi);
        ComThrow(error);
    }
    return ansi;
}
