#pragma once
// Global memory: blocks named by handles from one process-wide table. A handle is a 32-bit
// value (it survives a trip through a 4-byte field), never null, never reused while its
// block lives. Fixed and moveable blocks behave alike here (nothing moves): both count
// their locks, and GlobalHandle finds the handle of any pointer a lock returned.

#include "platform/base/WinTypes.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;

/// Largest block the table hands out (1 GiB); larger requests fail with ERROR_NOT_ENOUGH_MEMORY.
constexpr SIZE_T kGlobalMaxBytes = SIZE_T{1} << 30;

extern "C" {
/// Allocates a block of bytes (zeroed with GMEM_ZEROINIT) and answers its handle; a
/// 0-byte block is allowed. Null with ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER for unknown flags.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
/// Changes a block's size, keeping its contents (new bytes zeroed with GMEM_ZEROINIT) and
/// its handle; the block's address may change. A locked block only shrinks (growing it fails
/// with ERROR_NOT_ENOUGH_MEMORY, as it would move under its user). Null on failure, the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T bytes, UINT flags);
/// Pointer to the block's first byte, one more lock counted (up to 255). Null with
/// ERROR_INVALID_HANDLE for an unknown handle. A 0-byte block answers a valid pointer to
/// no bytes.
LPVOID GlobalLock(HGLOBAL memory);
/// One lock less. TRUE while locks remain; FALSE with ERROR_SUCCESS when the last one went,
/// FALSE with ERROR_NOT_LOCKED when the block was not locked.
BOOL GlobalUnlock(HGLOBAL memory);
/// The handle of a block from its handle or from any pointer GlobalLock answered for it; null with
/// ERROR_INVALID_HANDLE.
HGLOBAL GlobalHandle(LPCVOID memory);
/// The size asked for; 0 with ERROR_INVALID_HANDLE for an unknown handle.
SIZE_T GlobalSize(HGLOBAL memory);
/// The lock count in the low byte; GMEM_INVALID_HANDLE for an unknown handle.
UINT GlobalFlags(HGLOBAL memory);
/// Frees a block (locked or not) and answers null; answers the handle with ERROR_INVALID_HANDLE when unknown.
HGLOBAL GlobalFree(HGLOBAL memory);

/// Local memory: the same table.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
LPVOID LocalLock(HLOCAL memory);
BOOL LocalUnlock(HLOCAL memory);
SIZE_T LocalSize(HLOCAL memory);
HLOCAL LocalFree(HLOCAL memory);

/// Number of live blocks; lets tests see that a caller released what it allocated.
SIZE_T SdGlobalBlockCount();
}
