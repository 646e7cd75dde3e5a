#include "compactpdf/rst/tiff/RstReadTiles.h"

#include "compactpdf/rst/framework/BitReverseInput.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

RstReadTiles::RstReadTiles(InputStorage* storage, const RstHeader& header,
                           const RstCountedHandle<RstTileSpecArray>& layout, bool fillOrder)
    : m_header(header), m_layout(layout), m_storage(storage), m_input(storage), m_fillOrder(fillOrder) {}

RstReadTiles::~RstReadTiles() {
    drop_link();
}

void RstReadTiles::drop_link() {
    if (m_link != nullptr) {
        RstRead* link = m_link;
        m_link = nullptr;
        link->release();
    }
}

bool RstReadTiles::initiate() {
    if (m_fillOrder) {
        m_reverser.reset(new (std::nothrow) BitReverseInput<InputStorage>(m_storage));
        if (!m_reverser) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstReadTilesAndAlignX::initiate()");
            return false;
        }
        m_input = m_reverser.get();
    }
    return true;
}

const RstTileSpec* RstReadTiles::take_tile(RstHeader& tileHeader) {
    if (!m_layout || m_tileIndex >= m_layout->size())
        return nullptr;
    const RstTileSpec* tile = &(*m_layout)[m_tileIndex++];
    tileHeader = m_header;
    tileHeader.width = static_cast<int32_t>(tile->width);
    tileHeader.height = static_cast<int32_t>(tile->height);
    return tile;
}

bool RstReadTiles::seek_tile(const RstTileSpec& tile, const char* text) {
    if (tile.offset > 0x7FFFFFFFu ||
        m_input->seek(static_cast<int32_t>(tile.offset)) != int32_t(tile.offset)) {
        // Rows already delivered stand: the page goes on damaged rather than failing as a whole.
        m_sourceLost = m_delivered > 0;
        RstEnvironment::instance()->report(this, m_sourceLost ? -IO_ERROR : IO_ERROR, text);
        return false;
    }
    return true;
}

RstRead* RstReadTiles::current_link() {
    if (m_failed)
        return nullptr;
    while (m_remaining == 0) {
        drop_link();
        if (!m_layout || m_tileIndex >= m_layout->size())
            return nullptr;
        RstRead* link = next_link();
        if (link == nullptr) {
            m_failed = true; // reported by next_link: the image ends here
            return nullptr;
        }
        m_link = link;
        RstHeader h(link);
        m_remaining = h.height > 0 ? static_cast<uint32_t>(h.height) : 0;
    }
    return m_link;
}

int RstReadTiles::read(uint8_t* line) {
    if ((m_failed && !m_sourceLost) || m_delivered >= m_header.height)
        return 0;
    const int size = line_bytes();
    for (;;) {
        RstRead* link = current_link();
        if (m_failed && !m_sourceLost)
            return 0;
        if (link == nullptr)
            break;
        const int got = link->read(line);
        if (got != 0) {
            --m_remaining;
            ++m_delivered;
            return got;
        }
        m_remaining = 0; // the strip gave out early: go on with the next one
    }
    // The strips ended before the image did. Raw rows are made up as zero bytes; coded rows cannot be.
    RstHeader delivered;
    header(delivered);
    if (delivered.coding != RstHeader::CODING_RAW) {
        m_failed = true;
        m_sourceLost = false;
        return 0;
    }
    if (!m_shortReported) {
        m_shortReported = true;
        RstEnvironment::instance()->report(this, REC_INVALID_HEIGHT, "RstReadTiles::read()");
    }
    std::memset(line, 0, static_cast<std::size_t>(size));
    ++m_delivered;
    return size;
}

void RstReadTiles::reset() {
    drop_link();
    m_tileIndex = 0;
    m_remaining = 0;
    m_delivered = 0;
    m_shortReported = false;
    m_failed = false;
    m_sourceLost = false;
}

int RstReadTiles::line_bytes() {
    return m_header.raw_line_bytes();
}
