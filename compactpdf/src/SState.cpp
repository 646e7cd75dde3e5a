#include "compactpdf/src/SState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr int kHeaderBytes = static_cast<int>(sizeof(SBlockHeader));

// A library speaks through the message functions its caller hands in, never on the host's streams.
void DropWriter(void*, const char*) {}

void RingInsertTail(SBlockHeader*& head, SBlockHeader* block) {
    block->ring = &head;
    if (head == nullptr) {
        block->next = block;
        block->prev = block;
        head = block;
        return;
    }
    SBlockHeader* tail = head->prev;
    block->next = head;
    block->prev = tail;
    tail->next = block;
    head->prev = block;
}

// Constant time: the block names this ring as its holder and its neighbours point back at it. A walk
// of the ring made every release cost as many steps as there were live blocks.
bool RingContains(SBlockHeader*& head, SBlockHeader* block) {
    return head != nullptr && block->ring == &head && block->next != nullptr && block->prev != nullptr &&
           block->next->prev == block && block->prev->next == block;
}

void RingRemove(SBlockHeader*& head, SBlockHeader* block) {
    if (block->next == block) {
        head = nullptr;
    } else {
        block->prev->next = block->next;
        block->next->prev = block->prev;
        if (head == block)
            head = block->next;
    }
    block->next = nullptr;
    block->prev = nullptr;
    block->ring = nullptr;
}

void VFormatTo(SMessageFn fn, void* value, const char* format, va_list args) {
    if (fn == nullptr)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    fn(value, text);
}

enum class AllocKind { Malloc, Calloc, Realloc, CallocLrg, MallocLrg };

constexpr size_t kCacheMinBytes = size_t{1} << 20;
constexpr int kCacheEntries = 16;

} // namespace

struct SBlockCache {
    struct Entry {
        void* block;
        size_t bytes;
        bool lent;
    };
    SMallocFn malloc;
    SCallocFn calloc;
    SFreeFn free;
    Entry entries[kCacheEntries];
    int count;
};

namespace {

bool CacheServes(const SState* ctx) {
    return ctx->cache != nullptr && ctx->cache->calloc == ctx->calloc1 && ctx->cache->free == ctx->free1;
}

void FreeRaw(SState* ctx, int pool, void* raw) {
    if (pool == 1 && ctx->cache != nullptr && SBlockCache_Give(ctx->cache, raw))
        return;
    (pool == 0 ? ctx->free0 : ctx->free1)(raw);
}

// Releases one tracked block of a pool; false when the block is not in this context.
bool Release(SState* ctx, int pool, void* block) {
    unsigned char* raw = static_cast<unsigned char*>(block);
    if (ctx->tracking) {
        SBlockHeader* header = reinterpret_cast<SBlockHeader*>(raw - kHeaderBytes);
        if (!RingContains(ctx->rings[pool], header)) {
            SState_Message(ctx, "  Free ERROR\n");
            return false;
        }
        RingRemove(ctx->rings[pool], header);
        raw = reinterpret_cast<unsigned char*>(header);
    }
    ctx->live--;
    ctx->operations++;
    FreeRaw(ctx, pool, raw);
    return true;
}

void* Allocate(SState* ctx, AllocKind kind, size_t count, size_t size, void* old) {
    SState_Validate(ctx);
    const int pool = kind == AllocKind::CallocLrg || kind == AllocKind::MallocLrg ? 1 : 0;
    const size_t h = ctx->tracking ? kHeaderBytes : 0;
    // Sizes beyond what the counters and messages can express are refused like a
    // failed allocation rather than wrapped around.
    const bool tooBig = size != 0 && count > (static_cast<size_t>(INT32_MAX) - h - 3) / size;
    const size_t n = tooBig ? 0 : ((count * size + h + 3) / 4) * 4;

    SBlockHeader* oldHeader = nullptr;
    if (kind == AllocKind::Realloc && old != nullptr) {
        if (ctx->tracking) {
            oldHeader = reinterpret_cast<SBlockHeader*>(static_cast<unsigned char*>(old) - kHeaderBytes);
            if (!RingContains(ctx->rings[0], oldHeader)) {
                SState_Message(ctx, "  Free ERROR\n");
                return nullptr;
            }
            RingRemove(ctx->rings[0], oldHeader);
        } else {
            oldHeader = static_cast<SBlockHeader*>(old);
        }
        ctx->live--;
        ctx->operations++;
    }

    void* raw = nullptr;
    if (!tooBig) {
        switch (kind) {
        case AllocKind::Malloc:
            raw = ctx->malloc0(n);
            break;
        case AllocKind::Calloc:
            raw = ctx->calloc0(n / 4, 4);
            break;
        case AllocKind::CallocLrg:
            if (CacheServes(ctx) && n >= kCacheMinBytes) {
                raw = SBlockCache_Take(ctx->cache, n, true);
            } else {
                raw = ctx->calloc1(n / 4, 4);
            }
            break;
        case AllocKind::MallocLrg:
            if (CacheServes(ctx) && ctx->cache->malloc == ctx->malloc1 && n >= kCacheMinBytes) {
                raw = SBlockCache_Take(ctx->cache, n, false);
            } else {
                raw = ctx->malloc1(n);
            }
            break;
        case AllocKind::Realloc:
            raw = oldHeader != nullptr ? ctx->realloc0(oldHeader, n) : ctx->malloc0(n);
            break;
        }
    }
    if (raw != nullptr) {
        ctx->live++;
        ctx->operations++;
        if (ctx->tracking) {
            SBlockHeader* header = static_cast<SBlockHeader*>(raw);
            RingInsertTail(ctx->rings[pool], header);
            return static_cast<unsigned char*>(raw) + h;
        }
        return raw;
    }

    // A failed reallocation leaves the old block where it was.
    if (oldHeader != nullptr) {
        ctx->live++;
        ctx->operations++;
        if (ctx->tracking)
            RingInsertTail(ctx->rings[0], oldHeader);
    }
    SState_Message(ctx, "  ERROR: Allocation of %d failed\n", tooBig ? -1 : static_cast<int>(n));
    SState_ErrorExit(ctx, nullptr, __LINE__, -1);
    return kind == AllocKind::Realloc ? old : nullptr;
}

int FreeRing(SState* ctx, int pool) {
    int freed = 0;
    SFreeFn fn = pool == 0 ? ctx->free0 : ctx->free1;
    while (ctx->rings[pool] != nullptr) {
        SBlockHeader* head = ctx->rings[pool];
        RingRemove(ctx->rings[pool], head);
        ctx->live--;
        ctx->operations++;
        if (pool == 1)
            FreeRaw(ctx, pool, head);
        else
            fn(head);
        ++freed;
    }
    return freed;
}

} // namespace

void SState_Validate(const SState* ctx) {
    if (ctx == nullptr) {
        // The one word before the process ends: no context means no message function to speak through.
        std::fprintf(stderr, "  SState_Validate: SState NULL\n");
        std::abort();
    }
}

SState* SState_Create(int size, SMallocFn m0, SCallocFn c0, SReallocFn r0, SFreeFn f0, SMallocFn m1,
                      SCallocFn c1, SReallocFn r1, SFreeFn f1, SMessageFn msg1, void* msgValue1,
                      SMessageFn msg2, void* msgValue2, int debugLevel) {
    // The context always has room for the parameters; size is kept as requested.
    SCallocFn calloc0 = c0 != nullptr ? c0 : std::calloc;
    SState* ctx = static_cast<SState*>(calloc0(1, sizeof(SState)));
    if (ctx == nullptr)
        return nullptr;
    new (ctx) SState{};
    ctx->size = size < kSStateBaseSize ? kSStateBaseSize : size;
    ctx->live = 1;
    ctx->operations = 1;
    ctx->recovery = nullptr;
    ctx->exitFlag = 0;
    ctx->tracking = 1;
    ctx->malloc0 = m0 != nullptr ? m0 : std::malloc;
    ctx->calloc0 = calloc0;
    ctx->realloc0 = r0 != nullptr ? r0 : std::realloc;
    ctx->free0 = f0 != nullptr ? f0 : std::free;
    ctx->malloc1 = m1 != nullptr ? m1 : std::malloc;
    ctx->calloc1 = c1 != nullptr ? c1 : std::calloc;
    ctx->realloc1 = r1 != nullptr ? r1 : std::realloc;
    ctx->free1 = f1 != nullptr ? f1 : std::free;
    ctx->message1 = msg1 != nullptr ? msg1 : DropWriter;
    ctx->messageValue1 = msgValue1;
    ctx->message2 = msg2 != nullptr ? msg2 : DropWriter;
    ctx->messageValue2 = msgValue2;
    ctx->debugLevel = debugLevel;
    return ctx;
}

SState* SState_CreateException(SState* parent, SStateRecovery* recovery) {
    SState_Validate(parent);
    SState* ctx = static_cast<SState*>(parent->calloc0(1, sizeof(SState)));
    if (ctx == nullptr)
        return nullptr;
    std::memcpy(static_cast<void*>(ctx), parent, sizeof(SState));
    ctx->recovery = recovery;
    ctx->live = 1;
    ctx->operations = 1;
    ctx->exitFlag = 0;
    ctx->tracking = 1;
    ctx->rings[0] = nullptr;
    ctx->rings[1] = nullptr;
    ctx->openFiles = nullptr;
    return ctx;
}

SState* SState_Destroy(SState* ctx) {
    SState_Validate(ctx);
    while (ctx->openFiles != nullptr)
        SState_CloseFile(ctx, ctx->openFiles->file);
    if (ctx->live != 1)
        SState_Message(ctx, "  SState: %8d residue: %d\n", static_cast<int>(reinterpret_cast<uintptr_t>(ctx)),
                       ctx->live);
    if (ctx->tracking && (ctx->rings[0] != nullptr || ctx->rings[1] != nullptr)) {
        int freed = FreeRing(ctx, 0);
        freed += FreeRing(ctx, 1);
        SState_Message(ctx, "  SState: %8d freeing %d residual allocs.\n",
                       static_cast<int>(reinterpret_cast<uintptr_t>(ctx)), freed);
    }
    ctx->free0(ctx);
    return nullptr;
}

void SState_Transfer(SState* source, SState* target) {
    SState_Validate(source);
    SState_Validate(target);
    if (!source->tracking)
        return;
    if (!target->tracking) {
        int freed = FreeRing(source, 0);
        freed += FreeRing(source, 1);
        SState_Info(source, "  Freeing %d transfer allocations.\n", freed);
        return;
    }
    for (int pool = 0; pool < 2; ++pool) {
        SBlockHeader* src = source->rings[pool];
        if (src == nullptr)
            continue;
        int moved = 0;
        SBlockHeader* b = src;
        do {
            ++moved;
            b->ring = &target->rings[pool];
            b = b->next;
        } while (b != src);
        source->live -= moved;
        target->live += moved;
        source->operations++;
        target->operations++;
        SState_Info(source, "  Transfer %d allocations.\n", moved);
        SBlockHeader*& dst = target->rings[pool];
        if (dst == nullptr) {
            dst = src;
        } else {
            // Join the source ring after the tail of the target ring.
            SBlockHeader* dstTail = dst->prev;
            SBlockHeader* srcTail = src->prev;
            dstTail->next = src;
            src->prev = dstTail;
            srcTail->next = dst;
            dst->prev = srcTail;
        }
        source->rings[pool] = nullptr;
    }
}

void SState_TrackFile(SState* ctx, FILE* file) {
    SOpenFile* node = static_cast<SOpenFile*>(SState_Malloc(ctx, sizeof(SOpenFile)));
    if (node == nullptr)
        return;
    node->file = file;
    node->next = ctx->openFiles;
    ctx->openFiles = node;
}

void SState_CloseFile(SState* ctx, FILE* file) {
    for (SOpenFile** link = &ctx->openFiles; *link != nullptr; link = &(*link)->next) {
        if ((*link)->file != file)
            continue;
        SOpenFile* node = *link;
        *link = node->next;
        SState_Free(ctx, node);
        break;
    }
    if (file != nullptr && file != stdout)
        std::fclose(file);
}

void* SState_Malloc(SState* ctx, size_t bytes) {
    return Allocate(ctx, AllocKind::Malloc, bytes, 1, nullptr);
}
void* SState_Calloc(SState* ctx, size_t count, size_t size) {
    return Allocate(ctx, AllocKind::Calloc, count, size, nullptr);
}
void* SState_Realloc(SState* ctx, void* block, size_t bytes) {
    return Allocate(ctx, AllocKind::Realloc, bytes, 1, block);
}
void* SState_CallocLrg(SState* ctx, size_t count, size_t size) {
    return Allocate(ctx, AllocKind::CallocLrg, count, size, nullptr);
}
void* SState_MallocLrg(SState* ctx, size_t bytes) {
    return Allocate(ctx, AllocKind::MallocLrg, bytes, 1, nullptr);
}

void* SState_Free(SState* ctx, void* block) {
    SState_Validate(ctx);
    if (block != nullptr)
        Release(ctx, 0, block);
    return nullptr;
}

void* SState_FreeLrg(SState* ctx, void* block) {
    SState_Validate(ctx);
    if (block != nullptr)
        Release(ctx, 1, block);
    return nullptr;
}

void SState_Message(SState* ctx, const char* format, ...) {
    SState_Validate(ctx);
    va_list args;
    va_start(args, format);
    VFormatTo(ctx->message1, ctx->messageValue1, format, args);
    va_end(args);
}

void SState_Info(SState* ctx, const char* format, ...) {
    SState_Validate(ctx);
    va_list args;
    va_start(args, format);
    VFormatTo(ctx->message2, ctx->messageValue2, format, args);
    va_end(args);
}

int SState_ErrorExit(SState* ctx, const char* file, int line, int code) {
    SState_Validate(ctx);
    SState_Message(ctx, "  ERROR File:%s Line:%d Err:%d\n", file != nullptr ? file : "", line, code);
    if (ctx->recovery != nullptr)
        throw SStateExit{-1};
    if (ctx->exitFlag)
        std::exit(-1);
    return 0;
}

char* SState_StrDup(SState* ctx, const char* text) {
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(SState_Malloc(ctx, n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

char* SState_StrCat(SState* ctx, const char* text, ...) {
    size_t total = 0;
    va_list args;
    va_start(args, text);
    for (const char* t = text; t != nullptr; t = va_arg(args, const char*))
        total += std::strlen(t);
    va_end(args);
    char* out = static_cast<char*>(SState_Malloc(ctx, total + 1));
    if (out == nullptr)
        return nullptr;
    char* p = out;
    va_start(args, text);
    for (const char* t = text; t != nullptr; t = va_arg(args, const char*)) {
        const size_t n = std::strlen(t);
        std::memcpy(p, t, n);
        p += n;
    }
    va_end(args);
    *p = '\0';
    return out;
}

char* SState_StrAddSuffix(SState* ctx, const char* name, const char* suffix) {
    const size_t n = std::strlen(name);
    const size_t s = std::strlen(suffix);
    if (n >= s && std::strcmp(name + n - s, suffix) == 0)
        return SState_StrDup(ctx, name);
    return SState_StrCat(ctx, name, suffix, static_cast<const char*>(nullptr));
}

ByteBuf* ByteBuf_Create(SState* ctx, int capacity) {
    ByteBuf* buf = static_cast<ByteBuf*>(SState_Calloc(ctx, 1, sizeof(ByteBuf)));
    if (buf == nullptr)
        return nullptr;
    buf->ctx = ctx;
    if (capacity > 0) {
        buf->data = static_cast<unsigned char*>(SState_Malloc(ctx, static_cast<size_t>(capacity)));
        buf->capacity = capacity;
    }
    return buf;
}

void ByteBuf_Append(ByteBuf* buf, const void* bytes, int count) {
    if (count <= 0)
        return;
    const int need = buf->used + count;
    if (need > buf->capacity) {
        buf->data =
            static_cast<unsigned char*>(SState_Realloc(buf->ctx, buf->data, static_cast<size_t>(need)));
        buf->capacity = need;
    }
    std::memcpy(buf->data + buf->used, bytes, static_cast<size_t>(count));
    buf->used = need;
}

void ByteBuf_AppendByte(ByteBuf* buf, unsigned char byte) {
    ByteBuf_Append(buf, &byte, 1);
}

ByteBuf* ByteBuf_Free(ByteBuf* buf) {
    if (buf == nullptr)
        return nullptr;
    SState* ctx = buf->ctx;
    SState_Free(ctx, buf->data);
    SState_Free(ctx, buf);
    return nullptr;
}

SBlockCache* SBlockCache_Create(SMallocFn m, SCallocFn c, SFreeFn f) {
    SBlockCache* cache = static_cast<SBlockCache*>(std::calloc(1, sizeof(SBlockCache)));
    if (cache == nullptr)
        return nullptr;
    cache->malloc = m != nullptr ? m : std::malloc;
    cache->calloc = c != nullptr ? c : std::calloc;
    cache->free = f != nullptr ? f : std::free;
    cache->count = 0;
    return cache;
}

SBlockCache* SBlockCache_Destroy(SBlockCache* cache) {
    if (cache == nullptr)
        return nullptr;
    for (int i = 0; i < cache->count; ++i)
        cache->free(cache->entries[i].block);
    std::free(cache);
    return nullptr;
}

void* SBlockCache_Take(SBlockCache* cache, size_t bytes, bool zero) {
    // Small blocks are neither kept nor a reason to let the kept ones go.
    if (bytes < kCacheMinBytes)
        return zero ? cache->calloc(1, bytes) : cache->malloc(bytes);
    SBlockCache::Entry* fit = nullptr;
    for (int i = 0; i < cache->count; ++i) {
        SBlockCache::Entry& e = cache->entries[i];
        if (!e.lent && e.bytes >= bytes && bytes >= e.bytes - e.bytes / 8 &&
            (fit == nullptr || e.bytes < fit->bytes))
            fit = &e;
    }
    if (fit != nullptr) {
        fit->lent = true;
        // A block of an earlier page holds its data: zero what the caller takes as zero.
        if (zero)
            std::memset(fit->block, 0, bytes);
        return fit->block;
    }
    // No fit: the unlent blocks belong to pages of other sizes; they go before the new block comes.
    int kept = 0;
    for (int i = 0; i < cache->count; ++i) {
        if (cache->entries[i].lent)
            cache->entries[kept++] = cache->entries[i];
        else
            cache->free(cache->entries[i].block);
    }
    cache->count = kept;
    void* block = zero ? cache->calloc(1, bytes) : cache->malloc(bytes);
    if (block == nullptr)
        return nullptr;
    if (cache->count < kCacheEntries)
        cache->entries[cache->count++] = {block, bytes, true};
    return block;
}

bool SBlockCache_Give(SBlockCache* cache, void* block) {
    for (int i = 0; i < cache->count; ++i) {
        SBlockCache::Entry& e = cache->entries[i];
        if (e.block == block && e.lent) {
            e.lent = false;
            return true;
        }
    }
    return false;
}

int SBlockCache_Count(const SBlockCache* cache, bool lent) {
    int n = 0;
    for (int i = 0; i < cache->count; ++i)
        n += cache->entries[i].lent == lent ? 1 : 0;
    return n;
}

void SState_UseBlockCache(SState* ctx, SBlockCache* cache) {
    SState_Validate(ctx);
    ctx->cache = cache;
}
