#pragma once

#include "compactpdf/rst/ops/RstFilterWindow.h"

#include <cstdint>
#include <memory>
#include <vector>

class RstRead;

/// The window rows a neighbourhood filter needs for its current output line. Each of the h lines holds one
/// image row widened by anchor_x border pixels on the left and width - 1 - anchor_x on the right, so that
/// the window of output pixel x is read at pixel positions x .. x + w - 1 of every line without bounds
/// tests. Rows above the first and below the last image row, and the border pixels, follow the border rule
/// of the subclass. Sliding the window rotates line pointers; no pixel data moves.
class RstRingBuffer {
public:
    virtual ~RstRingBuffer() = default;

    /// Moves the window one output row down (the first call builds the window of row 0). False when the
    /// source delivered a short line.
    virtual bool advance() = 0;

    /// Window row r (0 = top), pointing at the first pixel of the widened line.
    const uint8_t* row(int32_t r) const { return m_table[static_cast<size_t>(r)]; }
    const std::vector<uint8_t*>& rows() const { return m_table; }

    /// Back to the state before the first advance (the caller resets the source).
    void restart() { m_lineCounter = 0; }

    uint32_t line_counter() const { return m_lineCounter; }
    int32_t channels() const { return m_channels; }
    const RstFilterWindow& window() const { return m_window; }

protected:
    /// Takes size and channels from source's header. A source of other than 8 bits per sample reports -3,
    /// line memory that cannot be had -1, both "RstRingBuffer::RstRingBuffer()"; ok() then answers false.
    RstRingBuffer(RstRead* source, const RstFilterWindow& window);

public:
    /// Whether construction succeeded.
    bool ok() const { return m_ok; }

protected:
    /// Reads the next source row into the image part of line; false on a short read.
    bool read_row(uint8_t* line);
    /// Rotates the table by one: entry i takes entry i + 1, the old top line becomes the bottom one.
    void rotate();
    /// Bytes of one widened line.
    size_t line_size() const { return m_lineSize; }
    /// Byte offset of the image part in a line.
    size_t image_offset() const { return static_cast<size_t>(m_window.anchor_x) * m_channels; }

    uint32_t m_lineCounter = 0;
    std::vector<uint8_t*> m_table;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_channels = 0;
    std::unique_ptr<uint8_t[]> m_memory;
    RstRead* m_source;
    RstFilterWindow m_window;

private:
    size_t m_lineSize = 0;
    int32_t m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_scratch; // a source line longer than the image part is read here
    bool m_ok = false;
};

/// Border rule: a constant pixel above, below and beside the image.
class RstRingBufferConstantFill : public RstRingBuffer {
public:
    /// fill is one pixel of channels bytes (copied). Failures as the base; ok() answers false then.
    RstRingBufferConstantFill(RstRead* source, const RstFilterWindow& window, const uint8_t* fill);
    bool advance() override;

private:
    void fill_line(uint8_t* line) const;
    std::vector<uint8_t> m_fill;
};

/// Border rule: rows above the image repeat the first row, rows below the last, and columns beyond either
/// side repeat the outermost pixel of their row.
class RstRingBufferOutlineCopy : public RstRingBuffer {
public:
    RstRingBufferOutlineCopy(RstRead* source, const RstFilterWindow& window);
    bool advance() override;

private:
    void fill_borders(uint8_t* line) const;
};
