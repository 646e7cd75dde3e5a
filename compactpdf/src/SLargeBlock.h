#pragma once
// Allocator of the segmentation's page-sized buffers. A page at 300 dpi needs several buffers of tens of
// megabytes that are written once from end to end; taken from the runtime's heap, every 4 kB of them
// costs a fault on its first write, and those faults dominate the time of a page. Blocks of at least
// kSLargeBlockMapBytes are mapped on their own, aligned to 2 MB and advised for large pages, so that the
// system can back them with one fault per 2 MB; smaller blocks come from the runtime's heap. The
// functions have the signatures of malloc, calloc, realloc and free, and each frees only its own blocks.
// A resident block (SLargeBlock_CallocResident) has its pages provided when it is made, in one call to
// the system, rather than at each first write; it suits buffers that are written from end to end.

#include <cstddef>

/// Blocks from this size up are mapped on their own.
constexpr size_t kSLargeBlockMapBytes = size_t{1} << 20;

/// A block of at least bytes (uninitialised, like malloc); null when none can be had.
void* SLargeBlock_Malloc(size_t bytes);
/// A zeroed block of count x size bytes (like calloc; a fresh mapping is zero without a write); null when
/// none can be had or the product overflows.
void* SLargeBlock_Calloc(size_t count, size_t size);
/// Like SLargeBlock_Calloc; a mapped block has every page of its bytes present on return (zero, in large
/// pages where the system gives them). Where the system declines, the pages come at their first write.
void* SLargeBlock_CallocResident(size_t count, size_t size);
/// Like realloc over the blocks of this allocator: the contents up to the smaller size are kept; null
/// (block unchanged) when the new block cannot be had; null block: a malloc; zero bytes: a block of 0.
void* SLargeBlock_Realloc(void* block, size_t bytes);
/// Releases a block of this allocator; null is no error.
void SLargeBlock_Free(void* block);
/// True when the block is mapped on its own (for tests).
bool SLargeBlock_IsMapped(const void* block);
