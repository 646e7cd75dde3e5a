/*
 * Decodes Windows RLE8 and RLE4 bitmap code into raw lines, either in stored order or with the
 * last stored line first. In stored order read() decodes straight from the code buffer and carries
 * column, line and state from call to call. For top-first order initiate() runs walk(), which
 * keeps the code bytes in memory and notes where each coded line starts; read_top_first() then
 * replays single lines from there. Both orders go through decode_line(), so they share the same
 * rules for a valid line.
 */
#include "compactpdf/rst/formats/RstDecodeWinRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

RstRoot* RstDecodeWinRLE8::create(RstRead* source, LineOrder order) {
    return make(source, 8, order, "RstDecodeWinRLE8::create()", "RstDecodeWinRLE8::read()");
}

RstRoot* RstDecodeWinRLE4::create(RstRead* source, LineOrder order) {
    return make(source, 4, order, "RstDecodeWinRLE4::create()", "RstDecodeWinRLE4::read()");
}

RstRoot* RstDecodeWinRLE::make(RstRead* source, int bitsPerPixel, LineOrder order, const char* createText,
                               const char* readText) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, createText);
        return nullptr;
    }
    // The cast gives both arms of the conditional the common base type.
    RstDecodeWinRLE* node =
        bitsPerPixel == 8
            ? static_cast<RstDecodeWinRLE*>(new (std::nothrow) RstDecodeWinRLE8(source, 8, order, readText))
            : new (std::nothrow) RstDecodeWinRLE4(source, 4, order, readText);
    if (node == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, createText);
        return nullptr;
    }
    return rst_create_end(node, guard);
}

// readText is kept as a pointer and must outlive the node; the two create() methods pass string
// literals.
RstDecodeWinRLE::RstDecodeWinRLE(RstRead* source, int bitsPerPixel, LineOrder order, const char* readText)
    : RstProcess(source), m_bits(bitsPerPixel), m_order(order), m_readText(readText) {
    const RstHeader h(source);
    m_width = h.width;
    m_height = h.height;
    // RLE4 packs two pixels to a byte: width 5 takes (5 + 1) / 2 = 3 bytes. The 64-bit sum keeps
    // width + 1 from overflowing.
    m_lineBytes = bitsPerPixel == 8 ? h.width : static_cast<int32_t>((int64_t{h.width} + 1) / 2);
    m_linesLeft = m_height;
    // Pixels in a row padded to 32 bits: width 5 gives 64 / 8 = 8 in RLE8 and 32 / 4 = 8 in RLE4.
    // Runs may reach into this padding, where their pixels are dropped, but not past it.
    m_rowPixels = static_cast<int32_t>((int64_t{h.width} * bitsPerPixel + 31) / 32 * 32 / bitsPerPixel);
    m_code.reset(new (std::nothrow) RstCodeBuffer(source));
}

void RstDecodeWinRLE::header(RstHeader& out) {
    source()->header(out);
    out.coding = RstHeader::CODING_RAW;
}

bool RstDecodeWinRLE::initiate() {
    if (!m_code || !m_code->valid())
        return false;
    // Top-first order needs the code walked up front, because the first line delivered is the last
    // one stored. A fault found by the walk therefore shows here, before a line is delivered.
    return m_order == LineOrder::Stored || walk();
}

void RstDecodeWinRLE::reset() {
    // Replaying uses just the kept bytes, so the source needs no rewind.
    if (m_order == LineOrder::TopFirst) {
        m_topLine = 0; // the walked code stays
        return;
    }
    source()->reset();
    m_code.reset(new (std::nothrow) RstCodeBuffer(source()));
    m_state = State::Decoding;
    m_linesLeft = m_height;
    m_decoderLine = 0;
    m_linesDelivered = 0;
    m_column = 0;
}

// In 4-bit lines even columns are the high nibble, and the neighbouring pixel is preserved. There
// value must be at most 15, as it is not masked for odd columns.
void RstDecodeWinRLE::put(uint8_t* line, int32_t column, uint8_t value) const {
    if (m_bits == 8) {
        line[column] = value;
    } else {
        uint8_t& b = line[column / 2];
        b = (column & 1) == 0 ? static_cast<uint8_t>((b & 0x0F) | (value << 4))
                              : static_cast<uint8_t>((b & 0xF0) | value);
    }
}

int RstDecodeWinRLE::fail(int32_t status) {
    // From here on read() answers 0 without a second report.
    m_state = State::Failed;
    RstEnvironment::instance()->report(this, status, m_readText);
    return 0;
}

// Decodes from column to the end of one line, taking its bytes through next; a null line is
// checked but not written. A full line does not end by itself: the loop goes on until an end
// marker, a delta that moves down, or a fault. After a delta, column holds the place where the
// target line resumes.
template <class Next>
RstDecodeWinRLE::LineEnd RstDecodeWinRLE::decode_line(Next&& next, uint8_t* line, int32_t& column,
                                                      int32_t& down, int32_t& status) const {
    while (true) {
        uint8_t n = 0;
        uint8_t v = 0;
        if (!next(n) || !next(v)) {
            status = INVALID_DATA;
            return LineEnd::Failed;
        }
        if (n != 0) {
            // Encoded run: n pixels of v (RLE4: high and low nibble in turn).
            const int32_t end = std::min(m_width, column + n);
            if (line != nullptr) {
                // The nibbles alternate from the start of the run, not with the column: 0x03 0x5A
                // at column 1 gives 5, 10, 5 in columns 1 to 3.
                for (int32_t i = 0; column + i < end; ++i)
                    put(line, column + i,
                        m_bits == 8 ? v : static_cast<uint8_t>((i & 1) == 0 ? v >> 4 : v & 0x0F));
            }
            column += n;
            if (column > m_rowPixels) {
                status = INVALID_CODE;
                return LineEnd::Failed;
            }
            continue;
        }
        switch (v) {
        case 0: // end of line
            return LineEnd::EndOfLine;
        case 1: // end of bitmap
            return LineEnd::EndOfBitmap;
        case 2: { // delta
            uint8_t dx = 0;
            uint8_t dy = 0;
            if (!next(dx) || !next(dy)) {
                status = INVALID_DATA;
                return LineEnd::Failed;
            }
            // The horizontal move is applied before the line is left. With dy 0 decoding goes on
            // in the same line.
            column = std::min(m_width, column + dx);
            if (dy > 0) {
                down = dy;
                return LineEnd::Delta;
            }
            break;
        }
        default: { // absolute run of v pixels, padded to a 16-bit boundary
            // In RLE4, v = 5 takes 3 bytes, whose last low nibble is unused, and then one pad
            // byte.
            const int32_t bytes = m_bits == 8 ? v : (v + 1) / 2;
            for (int32_t i = 0; i < bytes; ++i) {
                uint8_t b = 0;
                if (!next(b)) {
                    status = INVALID_DATA;
                    return LineEnd::Failed;
                }
                // The byte has been taken even when nothing is written, which keeps the walk in
                // step with the code.
                if (line == nullptr)
                    continue;
                if (m_bits == 8) {
                    if (column + i < m_width)
                        put(line, column + i, b);
                } else {
                    const int32_t c = column + 2 * i;
                    if (c < m_width)
                        put(line, c, static_cast<uint8_t>(b >> 4));
                    if (c + 1 < m_width && 2 * i + 1 < v)
                        put(line, c + 1, static_cast<uint8_t>(b & 0x0F));
                }
            }
            uint8_t pad = 0;
            if ((bytes & 1) != 0 && !next(pad)) {
                status = INVALID_DATA;
                return LineEnd::Failed;
            }
            column += v;
            if (column > m_rowPixels) {
                status = INVALID_CODE;
                return LineEnd::Failed;
            }
            break;
        }
        }
    }
}

int RstDecodeWinRLE::read(uint8_t* line) {
    if (m_order == LineOrder::TopFirst)
        return read_top_first(line);
    if (m_linesLeft <= 0 || m_state == State::Failed)
        return 0;
    --m_linesLeft;
    // Pixels the code skips stay 0.
    std::memset(line, 0, static_cast<size_t>(m_lineBytes));
    // Lines after the end of the bitmap, or passed over by a delta, are blank.
    if (m_state == State::EndOfBitmap || m_linesDelivered < m_decoderLine) {
        ++m_linesDelivered;
        return m_lineBytes;
    }
    int32_t down = 0;
    int32_t status = 0;
    switch (decode_line([this](uint8_t& b) { return next(b); }, line, m_column, down, status)) {
    case LineEnd::EndOfLine:
        m_column = 0;
        ++m_decoderLine;
        break;
    case LineEnd::EndOfBitmap:
        // The line in progress is still delivered with the pixels it has so far.
        m_state = State::EndOfBitmap;
        break;
    case LineEnd::Delta:
        m_decoderLine += down;
        break;
    case LineEnd::Failed:
        return fail(status);
    }
    ++m_linesDelivered;
    return m_lineBytes;
}

bool RstDecodeWinRLE::walk() {
    // The same walk as reads in stored order, keeping each byte taken and where each coded line starts;
    // lines passed over by a delta or after the end of the bitmap have no start (they are blank).
    auto keep = [this](uint8_t& b) {
        if (!next(b))
            return false;
        m_walked.push_back(b);
        return true;
    };
    try {
        int32_t decoderLine = 0;
        int32_t column = 0;
        // stored is the line to walk next, decoderLine the line the code has reached. A delta may
        // carry decoderLine past the height, which ends the loop.
        for (int32_t stored = 0; stored < m_height;) {
            if (stored < decoderLine) {
                stored = decoderLine;
                continue;
            }
            // The coded bytes are fewer than 2^31 (RstReadDIBRLE), so an offset fits.
            m_starts.push_back({stored, static_cast<uint32_t>(m_walked.size()), column});
            int32_t down = 0;
            int32_t status = 0;
            switch (decode_line(keep, nullptr, column, down, status)) {
            case LineEnd::EndOfLine:
                column = 0;
                ++decoderLine;
                break;
            case LineEnd::EndOfBitmap:
                // The line with the marker already has its start, so pixels before the marker are
                // replayed; the lines after it get none.
                return true;
            case LineEnd::Delta:
                decoderLine += down;
                break;
            case LineEnd::Failed:
                // One fault gives up the whole image here, whereas stored order delivers the lines
                // before the fault.
                m_starts.clear();
                RstEnvironment::instance()->report(this, status, m_readText);
                return false;
            }
            ++stored;
        }
    } catch (const std::bad_alloc&) {
        m_starts.clear();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, m_readText);
        return false;
    }
    return true;
}

int RstDecodeWinRLE::read_top_first(uint8_t* line) {
    if (m_topLine >= m_height)
        return 0;
    const int32_t stored = m_height - 1 - m_topLine++;
    std::memset(line, 0, static_cast<size_t>(m_lineBytes));
    // walk() added the starts in rising line order, which this binary search relies on.
    const auto start = std::lower_bound(m_starts.begin(), m_starts.end(), stored,
                                        [](const LineStart& s, int32_t l) { return s.line < l; });
    if (start == m_starts.end() || start->line != stored)
        return m_lineBytes;
    // The walk took this line's code without fault, so it decodes to its end here.
    size_t position = start->offset;
    // Not necessarily 0: a line reached by a delta begins at the column the delta left.
    int32_t column = start->column;
    int32_t down = 0;
    int32_t status = 0;
    // Position and column are locals, so a replay leaves the members used by stored-order decoding
    // untouched.
    decode_line(
        [&](uint8_t& b) {
            if (position >= m_walked.size())
                return false;
            b = m_walked[position++];
            return true;
        },
        line, column, down, status);
    return m_lineBytes;
}
