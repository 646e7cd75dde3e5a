#pragma once
// Context of the N-layer segmentation library: two tracked allocator pools, the
// caller's message functions, the debug level, the error exit and the segmentation
// parameters. Every library function takes the context first; every block it
// allocates is tracked so that a failed run is reclaimed by destroying its context.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

using SMallocFn = void* (*)(size_t);
using SCallocFn = void* (*)(size_t, size_t);
using SReallocFn = void* (*)(void*, size_t);
using SFreeFn = void (*)(void*);
/// Receives (value, text): the caller's message sink.
using SMessageFn = void (*)(void* value, const char* text);

/// The segmentation parameters loaded from the element "NLAY" of the parameter file.
struct NLayParams {
    int LumFilter = 0;
    int EnClrFilter = 0;
    unsigned char* NonLinSrcTrc = nullptr;
    int NonLinSrcTrcSize = 0;
    int SegLumHiConThr = 0;
    int SegLumLoConThr = 0;
    int SegClrConThr = 0;
    unsigned char* T2BTECTab = nullptr;
    int T2BTECTabSize = 0;
    int TECFilterEn = 0;
    int MinArea = 0;
    int MaxAspect = 0;
    int MinDensityPcnt = 0;
    int MaxDimension = 0;
    int MaxWtArea = 0;
    int MaxWtAreaWtThr = 0;
    int Blob2EnhClrVarLim = 0;
    double NbrDistFac = 0.0;
    int NbrMaxContext = 0;
    int ClusterBinSizeLg = 0;
    int ClusterMrgClrDist = 0;
    int ClusterMrgClrDistBW = 0;
    int ClusterMarkedPctLim = 0;
    int ClusterMarkedPctLimScaled = 0; // ClusterMarkedPctLim x 256 / 100
    int ClusterWeightMin = 0;
    int BgdScl = 1;
    int BgdCss = 1;
    int GrayOnly = 0;
    int GrayDelta = 0;
    int JPQuality = 50;
};

/// Token of an armed recovery point; the error exit throws SStateExit to it.
struct SStateRecovery {
    int armed = 1;
};

/// Thrown by the error exit when a recovery point is armed; caught only by the
/// entry point that armed it.
struct SStateExit {
    int code;
};

/// Head of every tracked block: its place in the ring of its pool and the ring that holds it, so that
/// a release checks ownership without walking the ring.
struct SBlockHeader {
    SBlockHeader* next;
    SBlockHeader* prev;
    SBlockHeader** ring; // the context's ring slot holding the block
    void* spare;         // keeps the header a multiple of 16 bytes
};

/// A stdio stream that must be closed when its context is destroyed (debug files of
/// a run that fails before it closes them).
struct SOpenFile {
    SOpenFile* next;
    FILE* file;
};

struct SState {
    int size;
    int live;
    int operations;
    SStateRecovery* recovery;
    int exitFlag;
    int tracking;
    SBlockHeader* rings[2];
    SMallocFn malloc0;
    SCallocFn calloc0;
    SReallocFn realloc0;
    SFreeFn free0;
    SMallocFn malloc1;
    SCallocFn calloc1;
    SReallocFn realloc1;
    SFreeFn free1;
    SMessageFn message1;
    void* messageValue1;
    SMessageFn message2;
    void* messageValue2;
    int debugLevel;
    NLayParams params;
    SOpenFile* openFiles;      // closed by SState_Destroy; never inherited by a copy
    struct SBlockCache* cache; // page buffers of pool 1 kept for the next page, or null; inherited
};

/// Size of the base fields, up to and including the debug level.
constexpr int kSStateBaseSize = static_cast<int>(offsetof(SState, params));

/// Creates a root context; null allocator functions take the runtime's, a null message
/// function drops its texts. Null when the context cannot be allocated.
SState* SState_Create(int size, SMallocFn m0, SCallocFn c0, SReallocFn r0, SFreeFn f0, SMallocFn m1,
                      SCallocFn c1, SReallocFn r1, SFreeFn f1, SMessageFn msg1, void* msgValue1,
                      SMessageFn msg2, void* msgValue2, int debugLevel);
/// Copy of the parent (parameters included) with its own empty rings and the given
/// recovery point. Null when the allocation fails.
SState* SState_CreateException(SState* parent, SStateRecovery* recovery);
/// Frees every block still tracked (reporting residues) and the context. Returns null.
SState* SState_Destroy(SState* ctx);
/// Hands the tracked blocks of an exception context over to its parent.
void SState_Transfer(SState* source, SState* target);

/// Page-sized buffers kept from one page of a job to the next, so that every page does not take fresh
/// memory (and its first-touch faults) for the same buffers. A block is lent for a request of at least
/// 7/8 of its size and given back when released; a request that no unlent block fits frees every
/// unlent block before it allocates, so that the cache never holds more than one page's buffers
/// besides those lent. Blocks below 1 MB are never cached. Not thread-safe: one job at a time.
struct SBlockCache;
/// A cache whose blocks come from m (c when they must be zero) and go back to f; null functions take
/// the runtime's. Null when it cannot be allocated.
SBlockCache* SBlockCache_Create(SMallocFn m, SCallocFn c, SFreeFn f);
/// Frees the blocks and the cache. The cache outlives the contexts that use it and every block it
/// lends: blocks still lent are freed here as well (a holder's error). Returns null.
SBlockCache* SBlockCache_Destroy(SBlockCache* cache);
/// A block of at least bytes, zeroed when zero is set (like calloc); null when none can be had.
void* SBlockCache_Take(SBlockCache* cache, size_t bytes, bool zero);
/// Gives back a block of SBlockCache_Take; false (nothing done) when the cache did not lend it.
bool SBlockCache_Give(SBlockCache* cache, void* block);
/// Blocks the cache holds unlent, and lent (for tests).
int SBlockCache_Count(const SBlockCache* cache, bool lent);
/// Lets ctx (and the contexts made from it afterwards) take its pool-1 blocks from cache; ignored when
/// the cache's functions are not the context's pool-1 functions. Null stops the use.
void SState_UseBlockCache(SState* ctx, SBlockCache* cache);

/// Aborts the process when ctx is null (a programming error of the caller).
void SState_Validate(const SState* ctx);

void* SState_Malloc(SState* ctx, size_t bytes);
void* SState_Calloc(SState* ctx, size_t count, size_t size);
void* SState_Realloc(SState* ctx, void* block, size_t bytes);
void* SState_CallocLrg(SState* ctx, size_t count, size_t size);
/// A pool-1 block whose bytes are undefined (a block of an earlier page keeps its data): for buffers
/// written from end to end before they are read.
void* SState_MallocLrg(SState* ctx, size_t bytes);
/// Releases a pool-0 block; null is no error. Returns null.
void* SState_Free(SState* ctx, void* block);
/// Releases a pool-1 block; null is no error. Returns null.
void* SState_FreeLrg(SState* ctx, void* block);

/// Registers a stream to be closed should the context be destroyed first.
void SState_TrackFile(SState* ctx, FILE* file);
/// Closes a registered stream and forgets it.
void SState_CloseFile(SState* ctx, FILE* file);

/// Formats (at most 1023 characters) and hands the text to the first message function.
void SState_Message(SState* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Formats and hands the text to the second (informational) message function.
void SState_Info(SState* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Reports "  ERROR File:%s Line:%d Err:%d\n" and leaves for the armed recovery point
/// (never returning), ends the process when the exit flag is set, else returns 0.
int SState_ErrorExit(SState* ctx, const char* file, int line, int code);

char* SState_StrDup(SState* ctx, const char* text);
/// Joins the texts up to a terminating null in one pool-0 block.
char* SState_StrCat(SState* ctx, const char* text, ...);
/// Copy of name with suffix appended unless name already ends with it.
char* SState_StrAddSuffix(SState* ctx, const char* name, const char* suffix);

/// Growable byte buffer shared by the XML reader and the coders.
struct ByteBuf {
    int used;
    unsigned char* data;
    int capacity;
    SState* ctx;
};

/// Empty buffer with an initial capacity (may be 0).
ByteBuf* ByteBuf_Create(SState* ctx, int capacity);
/// Appends bytes, growing the capacity to exactly the size needed.
void ByteBuf_Append(ByteBuf* buf, const void* bytes, int count);
void ByteBuf_AppendByte(ByteBuf* buf, unsigned char byte);
/// Frees the buffer and its data. Returns null.
ByteBuf* ByteBuf_Free(ByteBuf* buf);
