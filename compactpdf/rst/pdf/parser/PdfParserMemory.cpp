// Memory of the PDF parser: one pool of 511 blocks of 64 KiB reserved per parse, regions (arenas) that
// take runs of consecutive blocks from it and give them back all at once, and stacks of pointers that
// grow a pool run at a time. Also the error exit and the file access under the byte windows.

#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"
#include "compactpdf/rst/pdf/parser/PdfParserRaise_internal.h"

#include <cstdlib>
#include <cstring>

// Shared by all the functions below, which is why none of them takes a parser argument; two parses
// that overlapped would use the same pool, stacks and file position.
PdfParserState rstPDFState{};

// Never returns. The code is stored before the throw so that it can still be read from the state
// once the exception has been handled.
void rstPDFRaise(int code) {
    rstPDFState.last_code = code;
    throw PdfRaised{code};
}

// ---------------------------------------------------------------------------------------------------
// Pool

void rstPDFPoolCreate() {
    PdfParserState& g = rstPDFState;
    if (g.pool != nullptr) {
        return;
    }
    // A reserve function set in the state replaces malloc, but the memory is given back with
    // std::free, so it must return memory that std::free accepts.
    void* (*reserve)(size_t) = g.reserve != nullptr ? g.reserve : std::malloc;
    auto* memory = static_cast<uint8_t*>(reserve(kPdfPoolBytes));
    if (memory == nullptr) {
        return; // rstPDFParserBegin finds no pool and fails with 13
    }
    auto* pool = static_cast<PdfBlockPool*>(std::malloc(sizeof(PdfBlockPool)));
    if (pool == nullptr) {
        std::free(memory);
        return;
    }
    // The descriptor table sits at the start of the reserved memory and the blocks follow it
    // directly, so the two live and die together.
    pool->table = reinterpret_cast<PdfBlockDescriptor*>(memory);
    pool->count = kPdfPoolBlocks;
    pool->free_count = kPdfPoolBlocks;
    uint8_t* block = memory + sizeof(PdfBlockDescriptor) * kPdfPoolBlocks;
    for (int i = 0; i < kPdfPoolBlocks; ++i) {
        // Each block starts as a free run of one with no links, the same state that pool_free_run
        // restores.
        pool->table[i] = PdfBlockDescriptor{block, kPdfPoolBlockBytes, 1, -1, -1, 0};
        block += kPdfPoolBlockBytes;
    }
    // Set last, so a pool that could not be fully built is never visible in the state.
    g.pool = pool;
}

void rstPDFPoolDestroy() {
    PdfParserState& g = rstPDFState;
    if (g.pool == nullptr) {
        return;
    }
    // The table's address is the start of the whole reservation, so this frees the blocks as well.
    // Regions and stacks keep addresses inside it and must be released first.
    std::free(g.pool->table);
    std::free(g.pool);
    g.pool = nullptr;
}

namespace {

// A run as pool_take hands it out: index is its first block, and size counts its whole blocks, so
// it can be larger than the bytes asked for.
struct PoolRun {
    int index;
    uint8_t* address;
    size_t size;
};

// A run of consecutive free blocks of at least m bytes, chained after prev; index -1 when there is none.
PoolRun pool_take(int prev, size_t m) {
    PdfBlockPool* pool = rstPDFState.pool;
    if (pool == nullptr) {
        return PoolRun{-1, nullptr, 0};
    }
    // First fit from block 0: used blocks are skipped, then free neighbours are added up until
    // they reach m. For 100000 bytes two adjacent blocks of 65536 are taken, 131072 in all. A used
    // block in between ends the attempt, and the sum starts again at 0 behind it.
    int i = 0;
    while (i < pool->count) {
        while (i < pool->count && pool->table[i].in_use != 0) {
            ++i;
        }
        if (i >= pool->count) {
            break;
        }
        const int start = i;
        size_t sum = 0;
        while (i < pool->count && pool->table[i].in_use == 0 && sum < m) {
            sum += pool->table[i].size;
            ++i;
        }
        if (sum >= m && sum > 0) {
            PdfBlockDescriptor& head = pool->table[start];
            // The link written here replaces whatever next held, so prev must be the last run of
            // its chain.
            if (prev != -1) {
                pool->table[prev].next = static_cast<int16_t>(start);
                head.prev = static_cast<int16_t>(prev);
            }
            // Only the first block of a run carries the run's length; the others get 0. Freeing
            // must therefore start from the first block's index.
            head.run = static_cast<int16_t>(i - start);
            for (int k = start; k < i; ++k) {
                pool->table[k].in_use = 1;
                if (k != start) {
                    pool->table[k].run = 0;
                }
                --pool->free_count;
            }
            return PoolRun{start, head.address, sum};
        }
    }
    return PoolRun{-1, nullptr, 0};
}

// Frees the blocks of one run, given the index of its first block. It clears this run's links but
// not those of its neighbours, so the callers cut or join the chain themselves.
void pool_free_run(int index) {
    PdfBlockPool* pool = rstPDFState.pool;
    const int blocks = pool->table[index].run;
    for (int k = index; k < index + (blocks > 0 ? blocks : 1); ++k) {
        pool->table[k].in_use = 0;
        pool->table[k].run = 1;
        pool->table[k].next = -1;
        pool->table[k].prev = -1;
        ++pool->free_count;
    }
}

// Mode 1: the chain from index on.
void pool_release_chain(int index) {
    PdfBlockPool* pool = rstPDFState.pool;
    if (pool == nullptr || index < 0) {
        return;
    }
    // The part of the chain before index stays in use, so its last run must stop pointing at
    // blocks about to be freed.
    const int prev = pool->table[index].prev;
    if (prev != -1) {
        pool->table[prev].next = -1;
    }
    while (index != -1) {
        // Read before the run is freed, because pool_free_run resets next to -1 and the walk would
        // end after one run.
        const int next = pool->table[index].next;
        pool_free_run(index);
        index = next;
    }
}

// Mode 0: this run only, spliced out of its chain.
void pool_release_one(int index) {
    PdfBlockPool* pool = rstPDFState.pool;
    if (pool == nullptr || index < 0) {
        return;
    }
    // Joins the neighbours to each other: with runs A, B and C, releasing B leaves A.next at C and
    // C.prev at A, and a missing neighbour is carried over as -1.
    const int prev = pool->table[index].prev;
    const int next = pool->table[index].next;
    if (prev != -1) {
        pool->table[prev].next = static_cast<int16_t>(next);
    }
    if (next != -1) {
        pool->table[next].prev = static_cast<int16_t>(prev);
    }
    pool_free_run(index);
}

// Gives back all runs of a region and resets it to empty, so that its next allocation takes a new
// first run. The PdfRegion itself is not inside those runs: it lies in the parent region or in the
// parser state.
void region_release(PdfRegion* region) {
    if (region->first_run != -1) {
        pool_release_chain(region->first_run);
    }
    *region = PdfRegion{-1, -1, nullptr, nullptr, nullptr};
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Regions

void* rstPDFRegionAlloc(PdfRegion* region, size_t n) {
    // A region owns no blocks until its first allocation, so opening one costs only its header.
    if (region->first_run == -1) {
        const PoolRun run = pool_take(-1, n);
        if (run.index < 0) {
            return nullptr;
        }
        region->first_run = run.index;
        region->last_run = run.index;
        region->chunk_start = run.address;
        region->chunk_end = run.address + run.size;
        region->next_free = run.address;
    }
    if (n == 0) {
        return region->next_free;
    }
    // Checked before rounding, so that adding 7 cannot overflow.
    if (n > kPdfPoolBytes) {
        return nullptr;
    }
    // Sizes are rounded up to a multiple of 8, which keeps next_free on an 8-byte step within the
    // chunk: 30 bytes take 32.
    const size_t rounded = (n + 7) & ~static_cast<size_t>(7);
    if (rounded <= static_cast<size_t>(region->chunk_end - region->next_free)) {
        void* at = region->next_free;
        region->next_free += rounded;
        return at;
    }
    // The request does not fit in the current chunk, so a new run is chained on. With 24 bytes
    // left and 32 needed, those 24 stay unused until the region is released, since only the newest
    // chunk is allocated from.
    const PoolRun run = pool_take(region->last_run, rounded);
    if (run.index < 0 || run.size < rounded) {
        return nullptr;
    }
    region->last_run = run.index;
    region->chunk_start = run.address;
    region->chunk_end = run.address + run.size;
    region->next_free = run.address + rounded;
    return run.address;
}

// Allocates from the current region and raises instead of returning null, so callers need no
// check. The memory lasts until that region is released; there is no way to free a single
// allocation.
void* rstPDFAlloc(size_t n) {
    PdfRegion* region = rstPDFState.current;
    void* at = region != nullptr ? rstPDFRegionAlloc(region, n) : nullptr;
    if (at == nullptr) {
        rstPDFRaise(PDF_CODE_NO_MEMORY);
    }
    return at;
}

// The header comes from the region that is current before the push, so it outlives the new
// region's own blocks. The region becomes current only after the stack has accepted it; if the
// push raises, allocation goes on in the parent.
void rstPDFPushRegion() {
    auto* region = static_cast<PdfRegion*>(rstPDFAlloc(sizeof(PdfRegion)));
    *region = PdfRegion{-1, -1, nullptr, nullptr, nullptr};
    rstPDFStackPush(&rstPDFState.region_stack, region);
    rstPDFState.current = region;
}

void rstPDFPopRegion() {
    PdfParserState& g = rstPDFState;
    if (rstPDFStackCount(&g.region_stack) <= 1) {
        return; // the root region leaves only with rstPDFParserEnd
    }
    auto* region = static_cast<PdfRegion*>(rstPDFStackPop(&g.region_stack));
    region_release(region);
    // Allocation resumes in the parent, right behind what it had already handed out.
    g.current = static_cast<PdfRegion*>(rstPDFStackPeek(&g.region_stack));
}

int rstPDFRegionDepth() {
    return rstPDFStackCount(&rstPDFState.region_stack);
}

// ---------------------------------------------------------------------------------------------------
// Chunk stacks

namespace {

// Turns one pool block into a chunk: the header in front, pointer slots in the rest. Passing the
// previous chunk's run chains the blocks, which lets rstPDFStackRelease free them all from the
// first one.
PdfStackChunk* chunk_make(int prev_run) {
    const PoolRun run = pool_take(prev_run, 1);
    if (run.index < 0) {
        rstPDFRaise(PDF_CODE_NO_MEMORY);
    }
    auto* chunk = reinterpret_cast<PdfStackChunk*>(run.address);
    chunk->unused = 0;
    chunk->run = run.index;
    chunk->capacity = static_cast<int>((run.size - sizeof(PdfStackChunk)) / sizeof(void*));
    chunk->next = nullptr;
    chunk->items = reinterpret_cast<void**>(run.address + sizeof(PdfStackChunk));
    return chunk;
}

PdfStackChunk* chunk_last(const PdfChunkStack* stack) {
    PdfStackChunk* chunk = stack->first;
    while (chunk != nullptr && chunk->next != nullptr) {
        chunk = chunk->next;
    }
    return chunk;
}

// The chunk before the last one, or null when the stack has one chunk.
PdfStackChunk* chunk_before_last(const PdfChunkStack* stack) {
    PdfStackChunk* before = stack->first;
    if (before == nullptr || before->next == nullptr) {
        return nullptr;
    }
    while (before->next->next != nullptr) {
        before = before->next;
    }
    return before;
}

} // namespace

// The stack's items, capacity and count describe its last chunk only; the chunks before it are
// always full. Push, pop, peek and count all depend on this.
void rstPDFStackCreate(PdfChunkStack* stack) {
    PdfStackChunk* chunk = chunk_make(-1);
    stack->first = chunk;
    stack->items = chunk->items;
    stack->capacity = chunk->capacity;
    stack->count = 0;
}

void rstPDFStackPush(PdfChunkStack* stack, void* item) {
    if (stack->first == nullptr) {
        rstPDFRaise(PDF_CODE_NO_MEMORY);
    }
    // The full chunk needs no count of its own, so count starts again at 0 for the new one.
    if (stack->count == stack->capacity) {
        PdfStackChunk* last = chunk_last(stack);
        PdfStackChunk* chunk = chunk_make(last->run);
        last->next = chunk;
        stack->items = chunk->items;
        stack->capacity = chunk->capacity;
        stack->count = 0;
    }
    stack->items[stack->count++] = item;
}

void* rstPDFStackPop(PdfChunkStack* stack) {
    if (stack->first == nullptr) {
        return nullptr;
    }
    // An emptied chunk is kept until the next pop needs the one before it, so pushes and pops
    // around a chunk boundary do not take and free a block each time. The chunk before is full,
    // hence count becomes its capacity.
    if (stack->count == 0) {
        PdfStackChunk* before = chunk_before_last(stack);
        if (before == nullptr) {
            return nullptr;
        }
        pool_release_one(before->next->run);
        before->next = nullptr;
        stack->items = before->items;
        stack->capacity = before->capacity;
        stack->count = before->capacity;
    }
    return stack->items[--stack->count];
}

// Finds the item that the next pop would return, but leaves an empty last chunk in place, reading
// the final slot of the full chunk before it.
void* rstPDFStackPeek(const PdfChunkStack* stack) {
    if (stack->first == nullptr) {
        return nullptr;
    }
    if (stack->count > 0) {
        return stack->items[stack->count - 1];
    }
    const PdfStackChunk* before = chunk_before_last(stack);
    return before != nullptr ? before->items[before->capacity - 1] : nullptr;
}

int rstPDFStackCount(const PdfChunkStack* stack) {
    int total = 0;
    for (PdfStackChunk* chunk = stack->first; chunk != nullptr; chunk = chunk->next) {
        // With chunks of 100 slots, two full ones and 5 items in the third give 205.
        total += chunk->next != nullptr ? chunk->capacity : stack->count;
    }
    return total;
}

// Afterwards first is null: a push raises and a pop returns null until rstPDFStackCreate is called
// again.
void rstPDFStackRelease(PdfChunkStack* stack) {
    if (stack->first != nullptr) {
        pool_release_chain(stack->first->run);
    }
    *stack = PdfChunkStack{nullptr, 0, 0, nullptr};
}

// ---------------------------------------------------------------------------------------------------
// Operand and resources stacks

void rstPDFOperandPush(PdfObject* object) {
    rstPDFStackPush(&rstPDFState.operands, object);
}

PdfObject* rstPDFOperandPop() {
    auto* object = static_cast<PdfObject*>(rstPDFStackPop(&rstPDFState.operands));
    // Null stands for an empty stack here, so a null object must not be pushed as an operand.
    if (object == nullptr) {
        rstPDFRaise(PDF_CODE_STACK_EMPTY);
    }
    return object;
}

int rstPDFOperandCount() {
    return rstPDFStackCount(&rstPDFState.operands);
}

void rstPDFResourcesPush(PdfObject* dictionary) {
    PdfParserState& g = rstPDFState;
    // The resources stack is a fixed array, so depth is checked before the write and stays between
    // 0 and kPdfResourcesStackSize.
    if (g.resources_depth >= kPdfResourcesStackSize) {
        rstPDFRaise(PDF_CODE_STACK_FULL);
    }
    g.resources[g.resources_depth++] = dictionary;
}

void rstPDFResourcesPop() {
    PdfParserState& g = rstPDFState;
    if (g.resources_depth == 0) {
        rstPDFRaise(PDF_CODE_STACK_EMPTY);
    }
    --g.resources_depth;
}

PdfObject* rstPDFResourcesTop() {
    const PdfParserState& g = rstPDFState;
    return g.resources_depth > 0 ? g.resources[g.resources_depth - 1] : nullptr;
}

void rstPDFReleaseAll() {
    PdfParserState& g = rstPDFState;
    if (g.pool != nullptr) {
        // Every region above the root, then the root, then the stacks' own runs.
        while (rstPDFStackCount(&g.region_stack) > 1) {
            // Goes from the top down because each region's header lies in the region below it;
            // releasing a lower one first would free headers still to be read. The region stack
            // itself goes after them, as its chunks hold the pointers.
            auto* region = static_cast<PdfRegion*>(rstPDFStackPop(&g.region_stack));
            region_release(region);
        }
        region_release(&g.root);
        rstPDFStackRelease(&g.region_stack);
        rstPDFStackRelease(&g.operands);
    }
    // Done with or without a pool, so no pointer from the finished parse is left behind. The pool
    // stays reserved and the file stays open; each has its own function for that.
    g.current = nullptr;
    g.resources_depth = 0;
    g.file_stream = nullptr;
    g.sections = nullptr;
    g.pages = nullptr;
    g.catalog = nullptr;
    g.root_ref = nullptr;
    g.id = nullptr;
    g.encrypt = nullptr;
    g.info = nullptr;
    g.begun = 0;
}

// ---------------------------------------------------------------------------------------------------
// File

int rstPDFFileOpen(const char* path) {
    PdfParserState& g = rstPDFState;
    if (path == nullptr) {
        return -1;
    }
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return -1;
    }
    // The size is taken from the position at the end of the file, which is then rewound so that
    // reading starts at byte 0.
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return -1;
    }
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return -1;
    }
    // The earlier file is closed only once the new one is open and measured, so a failed open
    // leaves it in use.
    if (g.file != nullptr) {
        std::fclose(g.file);
    }
    g.file = file;
    g.file_size = size;
    return 0;
}

void rstPDFFileClose() {
    PdfParserState& g = rstPDFState;
    if (g.file != nullptr) {
        std::fclose(g.file);
        // Cleared so that a later seek or tell raises instead of using a closed handle.
        g.file = nullptr;
    }
    g.file_size = 0;
}

int rstPDFFileRead(uint8_t* buffer, int n) {
    PdfParserState& g = rstPDFState;
    const long position = std::ftell(g.file);
    if (position < 0) {
        rstPDFRaise(PDF_CODE_FILE);
    }
    // Past the end of the file (a stream running beyond it) nothing is read.
    const int64_t left = g.file_size - position;
    if (left <= 0 || n <= 0) {
        return 0;
    }
    // Cuts the request to what the file still holds: at position 990 of 1000 bytes, a request for
    // 64 reads 10. Callers must use the returned count, not n.
    const size_t want = static_cast<size_t>(left < n ? left : n);
    const size_t got = std::fread(buffer, 1, want, g.file);
    // A short read raises only if the stream reports an error; otherwise the smaller count is
    // returned.
    if (got != want && std::ferror(g.file) != 0) {
        rstPDFRaise(PDF_CODE_FILE);
    }
    return static_cast<int>(got);
}

int rstPDFFileSeek(int64_t offset, int whence) {
    PdfParserState& g = rstPDFState;
    if (g.file == nullptr || std::fseek(g.file, static_cast<long>(offset), whence) != 0) {
        rstPDFRaise(PDF_CODE_FILE);
    }
    return 0;
}

int64_t rstPDFFileTell() {
    PdfParserState& g = rstPDFState;
    // A missing file is treated as a failed tell, so both raise the same code.
    const long position = g.file != nullptr ? std::ftell(g.file) : -1;
    if (position < 0) {
        rstPDFRaise(PDF_CODE_FILE);
    }
    return position;
}
