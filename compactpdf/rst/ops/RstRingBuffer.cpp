/*
 * Keeps a sliding window of image rows for a filter, each padded left and right so that the window
 * can overhang the image. The first advance() fills the window with image row 0 at index anchor_y
 * of m_table; each later call rotates the row pointers and renews the bottom row. m_lineCounter,
 * the number of source rows read, tells the two cases apart and shows when the source is used up.
 * From then on one variant supplies constant rows and the other repeats the last row.
 */
#include "compactpdf/rst/ops/RstRingBuffer.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

RstRingBuffer::RstRingBuffer(RstRead* source, const RstFilterWindow& window)
    : m_source(source), m_window(window) {
    constexpr const char* kText = "RstRingBuffer::RstRingBuffer()";
    const RstHeader h(source);
    m_width = h.width;
    m_height = h.height;
    m_channels = h.samples_per_pixel;
    if (h.bits_per_sample != 8 || m_channels < 1 || m_width < 1 || !window.valid()) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kText);
        return;
    }
    // The window overhangs by its width minus 1 in total: 100 pixels of 3 channels under a window
    // 5 wide take (100 + 4) * 3 = 312 bytes.
    m_lineSize = (static_cast<size_t>(m_width) + static_cast<size_t>(window.width) - 1) * m_channels;
    m_sourceLineBytes = source->line_bytes();
    const size_t total = m_lineSize * static_cast<size_t>(window.height);
    m_memory.reset(new (std::nothrow) uint8_t[total]);
    const size_t imageBytes = static_cast<size_t>(m_width) * m_channels;
    // A source line longer than the image part goes through m_scratch, because its surplus bytes
    // would overwrite the right border or the next line.
    if (m_sourceLineBytes > 0 && static_cast<size_t>(m_sourceLineBytes) > imageBytes) {
        m_scratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_sourceLineBytes)]);
    }
    if (!m_memory || (static_cast<size_t>(m_sourceLineBytes) > imageBytes && !m_scratch)) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kText);
        return;
    }
    std::memset(m_memory.get(), 0, total);
    m_table.resize(static_cast<size_t>(window.height));
    for (int32_t r = 0; r < window.height; ++r) {
        m_table[static_cast<size_t>(r)] = m_memory.get() + m_lineSize * static_cast<size_t>(r);
    }
    // Set last: after any earlier return m_table is still empty, so advance() needs this to be
    // true.
    m_ok = true;
}

// Fills only the image part of line and leaves the borders as they are. The counter moves only
// after a full read.
bool RstRingBuffer::read_row(uint8_t* line) {
    const size_t imageBytes = static_cast<size_t>(m_width) * m_channels;
    if (static_cast<size_t>(m_sourceLineBytes) < imageBytes) {
        return false;
    }
    if (m_scratch) {
        if (m_source->read(m_scratch.get()) != m_sourceLineBytes) {
            return false;
        }
        std::memcpy(line + image_offset(), m_scratch.get(), imageBytes);
    } else if (m_source->read(line + image_offset()) != m_sourceLineBytes) {
        return false;
    }
    ++m_lineCounter;
    return true;
}

// Moves pointers, not pixels: rows A, B, C become B, C, A, which leaves the outgoing row at the
// bottom for advance() to replace.
void RstRingBuffer::rotate() {
    uint8_t* top = m_table.front();
    for (size_t i = 0; i + 1 < m_table.size(); ++i) {
        m_table[i] = m_table[i + 1];
    }
    m_table.back() = top;
}

RstRingBufferConstantFill::RstRingBufferConstantFill(RstRead* source, const RstFilterWindow& window,
                                                     const uint8_t* fill)
    : RstRingBuffer(source, window) {
    // After a failed construction m_channels may be below 1 and gives no usable range to copy.
    if (ok()) {
        m_fill.assign(fill, fill + m_channels);
    }
}

void RstRingBufferConstantFill::fill_line(uint8_t* line) const {
    const size_t pixels = line_size() / static_cast<size_t>(m_channels);
    for (size_t p = 0; p < pixels; ++p) {
        std::memcpy(line + p * static_cast<size_t>(m_channels), m_fill.data(), m_fill.size());
    }
}

bool RstRingBufferConstantFill::advance() {
    if (m_lineCounter == 0) {
        // Every line starts as fill; the borders keep it from here on.
        for (uint8_t* line : m_table) {
            fill_line(line);
        }
        // With height 3 and anchor_y 1 the window becomes fill, row 0, row 1; a one-row image
        // leaves the last line as fill too.
        for (int32_t r = m_window.anchor_y; r < m_window.height; ++r) {
            if (m_lineCounter < static_cast<uint32_t>(m_height) &&
                !read_row(m_table[static_cast<size_t>(r)])) {
                return false;
            }
        }
        return true;
    }
    rotate();
    uint8_t* bottom = m_table.back();
    if (m_lineCounter >= static_cast<uint32_t>(m_height)) {
        fill_line(bottom);
        return true;
    }
    // The line last held the top row: its image part is overwritten, its border is still fill.
    return read_row(bottom);
}

RstRingBufferOutlineCopy::RstRingBufferOutlineCopy(RstRead* source, const RstFilterWindow& window)
    : RstRingBuffer(source, window) {}

// Must follow read_row(), since it copies the outermost image pixels outwards. A window 5 wide
// with anchor_x 2 gets two copies on each side.
void RstRingBufferOutlineCopy::fill_borders(uint8_t* line) const {
    const size_t c = static_cast<size_t>(m_channels);
    const uint8_t* first = line + image_offset();
    const uint8_t* last = first + (static_cast<size_t>(m_width) - 1) * c;
    for (int32_t p = 0; p < m_window.anchor_x; ++p) {
        std::memcpy(line + static_cast<size_t>(p) * c, first, c);
    }
    uint8_t* right = const_cast<uint8_t*>(last) + c;
    for (int32_t p = 0; p < m_window.width - 1 - m_window.anchor_x; ++p) {
        std::memcpy(right + static_cast<size_t>(p) * c, last, c);
    }
}

bool RstRingBufferOutlineCopy::advance() {
    const size_t size = line_size();
    if (m_lineCounter == 0) {
        if (m_height < 1 || !read_row(m_table[0])) {
            return false;
        }
        fill_borders(m_table[0]);
        // The rows above the image repeat row 0, borders included: height 3 and anchor_y 1 give
        // row 0, row 0, row 1.
        for (int32_t r = 1; r <= m_window.anchor_y; ++r) {
            std::memcpy(m_table[static_cast<size_t>(r)], m_table[0], size);
        }
        for (int32_t r = m_window.anchor_y + 1; r < m_window.height; ++r) {
            uint8_t* line = m_table[static_cast<size_t>(r)];
            if (m_lineCounter < static_cast<uint32_t>(m_height)) {
                if (!read_row(line)) {
                    return false;
                }
                fill_borders(line);
            } else {
                // The line above is a row just read or itself a copy, so the last image row
                // carries down to the bottom.
                std::memcpy(line, m_table[static_cast<size_t>(r - 1)], size);
            }
        }
        return true;
    }
    rotate();
    uint8_t* bottom = m_table.back();
    if (m_lineCounter < static_cast<uint32_t>(m_height)) {
        if (!read_row(bottom)) {
            return false;
        }
        // A window one row high needs no copy: rotating a single entry changes nothing, so it
        // still holds the last row.
        fill_borders(bottom);
    } else if (m_table.size() >= 2) {
        std::memcpy(bottom, m_table[m_table.size() - 2], size);
    }
    return true;
}
