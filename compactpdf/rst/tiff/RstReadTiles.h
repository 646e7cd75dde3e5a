#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/tiff/RstTileSpecArray.h"

#include <memory>

/// A reader of an image stored in strips: for each strip it builds a reader (a link) over the shared
/// storage, reads the strip's rows from it and releases it. The storage is not owned; with the fill-order
/// flag every byte is bit-reversed on the way in. Exactly the header's height is delivered: rows of
/// strips past the image are dropped, and raw rows missing at the end (strips that ran out) are delivered
/// as zero bytes after a report of 202. A strip whose reader cannot be made (reported) ends the image; a
/// strip that cannot be reached in the storage after rows were delivered is reported as the warning 11
/// (the source failed, the rows read so far stand) and, for raw rows, the image goes on as zero bytes.
class RstReadTiles : public RstRead {
public:
    ~RstReadTiles() override;

    void header(RstHeader& out) override { out = m_header; }
    bool initiate() override;
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() override;

protected:
    RstReadTiles(InputStorage* storage, const RstHeader& header,
                 const RstCountedHandle<RstTileSpecArray>& layout, bool fillOrder);

    /// The reader of the next strip, or null when there is none (or it cannot be made, after a report).
    virtual RstRead* next_link() = 0;

    /// Takes the next strip: answers its spec and its header (the image header with the strip's size), or
    /// null when the strips are exhausted.
    const RstTileSpec* take_tile(RstHeader& tileHeader);
    /// The storage every link reads (the bit-reversing wrapper when the fill order asks for it).
    InputStorage* input() { return m_input; }
    /// Seeks the storage to the strip's offset; false (after a report under text: -11 before any row was
    /// delivered, the warning 11 after) when it cannot.
    bool seek_tile(const RstTileSpec& tile, const char* text);

    RstHeader m_header;
    RstCountedHandle<RstTileSpecArray> m_layout;
    std::size_t m_tileIndex = 0;

    /// The reader of the current strip, building the next one when the current one is done; null when
    /// the strips are exhausted or one could not be made.
    RstRead* current_link();
    /// Releases the current strip's reader.
    void drop_link();

private:
    InputStorage* m_storage;
    InputStorage* m_input;
    std::unique_ptr<InputStorage> m_reverser;
    bool m_fillOrder;
    RstRead* m_link = nullptr;
    uint32_t m_remaining = 0;
    int32_t m_delivered = 0;
    bool m_shortReported = false;
    bool m_failed = false;
    /// A strip could not be reached after rows were delivered: the rows missing are made up.
    bool m_sourceLost = false;
};
