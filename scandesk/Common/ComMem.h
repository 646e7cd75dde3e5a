#pragma once
// ComMem blocks: heap blocks that carry their usable length in a header of two 32-bit words
// (a reserved 0, then the length) placed just before the address handed out. Every buffer of
// the toolkit (file buffers, pixel rows, palettes, strings) is such a block; a null pointer
// stands for "no block".

#include <cstdint>

#include "platform/base/WinTypes.h"

/// Allocates a block of `length` usable bytes, zeroed when `fill` is 1. Null when out of memory.
void* ComMem_Alloc(uint32_t length, int fill);
/// The usable length recorded in the block's header (0 for null).
uint32_t ComMem_Size(const void* block);
/// Frees the block (null accepted) and answers null, for writing back into the caller's pointer.
void* ComMem_Free(void* block);
/// A block of `length` bytes holding the leading min(length, old length) bytes of `block`, which
/// is freed. Null when out of memory; `block` then stays valid and untouched.
void* ComMem_Realloc(void* block, uint32_t length);
/// A new block with the same length and contents; null for null. Throws 8 when out of memory.
void* ComMem_Duplicate(const void* block);
/// Throws 100 when `pointer` lies before `base` and 101 when it lies beyond one past its end,
/// after an assertion report on stderr. The address one past the end is accepted.
void ComMem_CheckPointer(const void* base, const void* pointer);

/// A block holding the UTF-16 string with its terminator. Throws 8.
WCHAR* ComMem_DupW(const WCHAR* text);
/// A block holding the 8-bit string with its terminator. Throws 8.
char* ComMem_DupA(const char* text);
/// The UTF-16 form of ANSI-code-page text, terminator included. A failed conversion throws the
/// system's last-error value; out of memory throws 8.
WCHAR* ComMem_AnsiToWide(const char* text);
/// The ANSI-code-page form of UTF-16 text, terminator included; failures as ComMem_AnsiToWide.
char* ComMem_WideToAnsi(const WCHAR* text);
