#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <vector>

/// Delivers the coded bytes of an image stored as several pieces (the strips or tiles of a compressed
/// page) one piece after another, without decoding them: each read answers up to a chunk of bytes of the
/// current piece and never crosses into the next one, so a consumer that copies code can tell the pieces
/// apart (tile() names the piece of the last read). 0 after the last piece. Like RstReadCode, it is a
/// reader of coded data: writers of lines refuse it, and coded data cannot be skipped by lines.
class RstReadCodeTiles : public RstRead {
public:
    /// One piece: its offset in the storage and its byte count.
    struct Tile {
        uint32_t offset;
        uint32_t bytes;
    };

    /// A reader of tiles (in the order given) of storage (not owned; it must outlive the reader) under
    /// header, in chunks of chunk bytes. Null after a report of -2 under "RstReadCodeTiles::create()" for
    /// a null or bad storage, no tiles, a chunk below 1, or a tile that does not lie within the storage.
    static RstReadCodeTiles* create(InputStorage* storage, const RstHeader& header, std::vector<Tile> tiles,
                                    int32_t chunk = 8192);

    void header(RstHeader& out) override { out = m_header; }
    /// Up to a chunk of the current tile's bytes; the next tile once the current one is used up; 0 after
    /// the last. A storage that delivers fewer bytes than it holds reports 3 under
    /// "RstReadCodeTiles::read() - can't read. maybe found EOF" and ends the tile there.
    int read(uint8_t* line) override;
    /// 0 for n = 0; any other n reports -5 under "RstReadCodeTiles::skip()" and answers 0.
    int skip(int n) override;
    /// Back to the first byte of the first tile.
    void reset() override;
    int line_bytes() override { return m_chunk; }

    /// Index of the tile the last read delivered from (0 before the first read).
    int32_t tile() const { return m_tile; }
    int32_t tile_count() const { return static_cast<int32_t>(m_tiles.size()); }

private:
    RstReadCodeTiles(InputStorage* storage, const RstHeader& header, std::vector<Tile> tiles, int32_t chunk);

    InputStorage* m_storage;
    RstHeader m_header;
    std::vector<Tile> m_tiles;
    int32_t m_chunk;
    int32_t m_tile = 0;
    /// Bytes of the current tile already delivered.
    uint32_t m_done = 0;
};
