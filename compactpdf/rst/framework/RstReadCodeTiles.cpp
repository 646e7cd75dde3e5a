/*
 * Walks a list of byte ranges in one storage and delivers them chunk by chunk. The position is the
 * pair m_tile and m_done: read() advances it, reset() returns it to the start, and the storage is
 * positioned from it before each read. The factory checks the ranges up front, so reading can
 * index the list and compute offsets without further checks.
 */
#include "compactpdf/rst/framework/RstReadCodeTiles.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <utility>

RstReadCodeTiles::RstReadCodeTiles(InputStorage* storage, const RstHeader& header, std::vector<Tile> tiles,
                                   int32_t chunk)
    : m_storage(storage), m_header(header), m_tiles(std::move(tiles)), m_chunk(chunk) {}

RstReadCodeTiles* RstReadCodeTiles::create(InputStorage* storage, const RstHeader& header,
                                           std::vector<Tile> tiles, int32_t chunk) {
    bool ok = storage != nullptr && !storage->bad() && !tiles.empty() && chunk >= 1;
    if (ok) {
        // A negative storage size counts as 0, so only empty tiles at offset 0 would then pass.
        const auto size = static_cast<uint64_t>(std::max(storage->size(), 0));
        // The sum is taken in 64 bits: offset 4294967295 plus 2 bytes would wrap to 1 in 32 bits
        // and pass.
        ok = std::all_of(tiles.begin(), tiles.end(),
                         [size](const Tile& t) { return static_cast<uint64_t>(t.offset) + t.bytes <= size; });
    }
    if (!ok) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadCodeTiles::create()");
        return nullptr;
    }
    RstRootPtr node(new RstReadCodeTiles(storage, header, std::move(tiles), chunk));
    return rst_create_end_owned<RstReadCodeTiles>(node);
}

int RstReadCodeTiles::read(uint8_t* line) {
    for (;;) {
        // Which bytes: the rest of the current tile, or the next tile once it is used up.
        if (m_done >= m_tiles[static_cast<size_t>(m_tile)].bytes) {
            // m_tile stays on the last tile, so tile() remains valid and further reads answer 0
            // again.
            if (m_tile + 1 >= tile_count()) {
                return 0;
            }
            // Looping instead of returning steps over tiles of zero bytes, whose 0 would look like
            // the end.
            ++m_tile;
            m_done = 0;
            continue;
        }
        const Tile& t = m_tiles[static_cast<size_t>(m_tile)];
        // A tile of 10000 bytes with a chunk of 8192 gives 8192, then 1808.
        const auto n =
            static_cast<int32_t>(std::min<uint32_t>(t.bytes - m_done, static_cast<uint32_t>(m_chunk)));
        // Pull them from the storage (create checked that the tile lies within it).
        const auto at = static_cast<int32_t>(t.offset + m_done);
        // Seeking each time lets other users move the storage's position between reads.
        const int32_t got = m_storage->seek(at) == at ? m_storage->read(line, n) : 0;
        if (got == n) {
            m_done += static_cast<uint32_t>(n);
            return n;
        }
        RstEnvironment::instance()->report(this, REC_INVALID_DATA,
                                           "RstReadCodeTiles::read() - can't read. maybe found EOF");
        m_done = t.bytes; // the tile ends where its bytes ended
        if (got > 0) {
            return got;
        }
    }
}

int RstReadCodeTiles::skip(int n) {
    if (n == 0) {
        return 0;
    }
    RstEnvironment::instance()->report(this, INVALID_OPERATION, "RstReadCodeTiles::skip()");
    return 0;
}

void RstReadCodeTiles::reset() {
    m_tile = 0;
    m_done = 0;
}
