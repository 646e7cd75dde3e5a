#include "compactpdf/rst/formats/RstDecodeWinRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

RstRoot* RstDecodeWinRLE8::create(RstRead* source) {
    return make(source, 8, "RstDecodeWinRLE8::create()", "RstDecodeWinRLE8::read()");
}

RstRoot* RstDecodeWinRLE4::create(RstRead* source) {
    return make(source, 4, "RstDecodeWinRLE4::create()", "RstDecodeWinRLE4::read()");
}

RstRoot* RstDecodeWinRLE::make(RstRead* source, int bitsPerPixel, const char* createText,
                               const char* readText) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, createText);
        return nullptr;
    }
    RstDecodeWinRLE* node =
        bitsPerPixel == 8
            ? static_cast<RstDecodeWinRLE*>(new (std::nothrow) RstDecodeWinRLE8(source, 8, readText))
            : new (std::nothrow) RstDecodeWinRLE4(source, 4, readText);
    if (node == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, createText);
        return nullptr;
    }
    return rst_create_end(node, guard);
}

RstDecodeWinRLE::RstDecodeWinRLE(RstRead* source, int bitsPerPixel, const char* readText)
    : RstProcess(source), m_bits(bitsPerPixel), m_readText(readText) {
    const RstHeader h(source);
    m_width = h.width;
    m_height = h.height;
    m_lineBytes = bitsPerPixel == 8 ? h.width : static_cast<int32_t>((int64_t{h.width} + 1) / 2);
    m_linesLeft = m_height;
    m_rowPixels = static_cast<int32_t>((int64_t{h.width} * bitsPerPixel + 31) / 32 * 32 / bitsPerPixel);
    m_code.reset(new (std::nothrow) RstCodeBuffer(source));
}

void RstDecodeWinRLE::header(RstHeader& out) {
    source()->header(out);
    out.coding = RstHeader::CODING_RAW;
}

void RstDecodeWinRLE::reset() {
    source()->reset();
    m_code.reset(new (std::nothrow) RstCodeBuffer(source()));
    m_state = State::Decoding;
    m_linesLeft = m_height;
    m_decoderLine = 0;
    m_linesDelivered = 0;
    m_column = 0;
}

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
    m_state = State::Failed;
    RstEnvironment::instance()->report(this, status, m_readText);
    return 0;
}

int RstDecodeWinRLE::read(uint8_t* line) {
    if (m_linesLeft <= 0 || m_state == State::Failed)
        return 0;
    --m_linesLeft;
    std::memset(line, 0, static_cast<size_t>(m_lineBytes));
    // Lines after the end of the bitmap, or passed over by a delta, are blank.
    if (m_state == State::EndOfBitmap || m_linesDelivered < m_decoderLine) {
        ++m_linesDelivered;
        return m_lineBytes;
    }
    while (true) {
        uint8_t n = 0;
        uint8_t v = 0;
        if (!next(n) || !next(v))
            return fail(INVALID_DATA);
        if (n != 0) {
            // Encoded run: n pixels of v (RLE4: high and low nibble in turn).
            const int32_t end = std::min(m_width, m_column + n);
            for (int32_t i = 0; m_column + i < end; ++i)
                put(line, m_column + i,
                    m_bits == 8 ? v : static_cast<uint8_t>((i & 1) == 0 ? v >> 4 : v & 0x0F));
            m_column += n;
            if (m_column > m_rowPixels)
                return fail(INVALID_CODE);
            continue;
        }
        switch (v) {
        case 0: // end of line
            m_column = 0;
            ++m_decoderLine;
            ++m_linesDelivered;
            return m_lineBytes;
        case 1: // end of bitmap
            m_state = State::EndOfBitmap;
            ++m_linesDelivered;
            return m_lineBytes;
        case 2: { // delta
            uint8_t dx = 0;
            uint8_t dy = 0;
            if (!next(dx) || !next(dy))
                return fail(INVALID_DATA);
            m_column = std::min(m_width, m_column + dx);
            if (dy > 0) {
                m_decoderLine += dy;
                ++m_linesDelivered;
                return m_lineBytes;
            }
            break;
        }
        default: { // absolute run of v pixels, padded to a 16-bit boundary
            const int32_t bytes = m_bits == 8 ? v : (v + 1) / 2;
            for (int32_t i = 0; i < bytes; ++i) {
                uint8_t b = 0;
                if (!next(b))
                    return fail(INVALID_DATA);
                if (m_bits == 8) {
                    if (m_column + i < m_width)
                        put(line, m_column + i, b);
                } else {
                    const int32_t c = m_column + 2 * i;
                    if (c < m_width)
                        put(line, c, static_cast<uint8_t>(b >> 4));
                    if (c + 1 < m_width && 2 * i + 1 < v)
                        put(line, c + 1, static_cast<uint8_t>(b & 0x0F));
                }
            }
            uint8_t pad = 0;
            if ((bytes & 1) != 0 && !next(pad))
                return fail(INVALID_DATA);
            m_column += v;
            if (m_column > m_rowPixels)
                return fail(INVALID_CODE);
            break;
        }
        }
    }
}
