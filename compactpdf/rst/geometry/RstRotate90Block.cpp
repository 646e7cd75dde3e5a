// Block-wise quarter turns. Source pixel (x, y) of a W x H image lands on output line x, column H - 1 - y at
// 90 degrees and on output line W - 1 - x, column y at 270. A strip of b source lines is turned block by
// block (b x b pixels), so both the strip and the page are walked in small squares that stay in the cache.
#include "compactpdf/rst/geometry/RstRotate90Block.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

bool RstRotate90Block::block_test(const RstHeader& h, int angle, uint32_t blockSize) {
    const int reduced = reduce_angle(angle);
    if (h.coding != RstHeader::CODING_RAW || (reduced != 90 && reduced != 270) || h.width < 1 ||
        h.height < 1) {
        return false;
    }
    if (h.bits_per_sample == 1 && h.samples_per_pixel == 1) {
        return blockSize >= 8 && blockSize <= 32;
    }
    return h.bits_per_sample == 8 && (h.samples_per_pixel == 1 || h.samples_per_pixel == 3) &&
           blockSize >= 8 && blockSize <= 4096;
}

RstRoot* RstRotate90Block::create(RstRoot* source, int angle) {
    if (source == nullptr) {
        RstCreateGuard guard(source);
        return rstgeometry::fail(INVALID_PARAM, "RstRotate90Block::create()");
    }
    return create(source, angle, RstHeader(source).bits_per_sample == 1 ? 32u : 200u);
}

RstRoot* RstRotate90Block::create(RstRoot* source, int angle, uint32_t blockSize) {
    constexpr const char* kText = "RstRotate90Block::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        return rstgeometry::fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    RstRoot* node = nullptr;
    if (block_test(h, angle, blockSize)) {
        uint32_t b = blockSize;
        if (h.bits_per_sample == 1) {
            b = b < 12 ? 8 : (b < 24 ? 16 : 32); // the supported 1-bit group sizes
        }
        node = rst_create_end(new (std::nothrow) RstRotate90Block(reader, reduce_angle(angle), b), guard);
        return node;
    }
    node = RstRotate90::create(source, angle, false);
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}

RstRotate90Block::RstRotate90Block(RstRead* source, int angle, uint32_t blockSize)
    : RstRotate90(source, angle), m_blockSize(blockSize) {
    m_pixelBytes = m_header.bits_per_sample == 1 ? 0u : static_cast<uint32_t>(m_header.samples_per_pixel);
}

bool RstRotate90Block::initiate() {
    constexpr const char* kText = "RstRotate90Block::initiate()";
    const uint32_t b = m_blockSize;
    std::vector<uint8_t> strip;
    std::swap(m_header.width, m_header.height);
    const int32_t outputLineBytes = m_header.raw_line_bytes();
    const uint64_t pageBytes = static_cast<uint64_t>(outputLineBytes) * m_sourceWidth;
    try {
        strip.assign(static_cast<size_t>(b) *
                         std::max<uint32_t>(m_sourceLineBytes, static_cast<uint32_t>(source()->line_bytes())),
                     0);
        if (outputLineBytes == INT32_MAX || pageBytes > SIZE_MAX / 2) {
            throw std::bad_alloc();
        }
        m_turned.reset(new uint8_t[static_cast<size_t>(pageBytes)]());
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    const size_t pitch = strip.size() / b;
    for (uint32_t y0 = 0; y0 < m_sourceHeight; y0 += b) {
        const uint32_t lines = std::min(b, m_sourceHeight - y0);
        // Pull the strip's source lines; a short source fails the node.
        for (uint32_t j = 0; j < lines; ++j) {
            if (source()->read(strip.data() + pitch * j) != static_cast<int>(m_sourceLineBytes)) {
                m_turned.reset();
                RstEnvironment::instance()->report(this, INVALID_DATA, kText);
                return false;
            }
        }
        place_strip(strip, y0, lines);
    }
    m_outputLineBytes = outputLineBytes;
    end_sources();
    return true;
}

void RstRotate90Block::place_strip(const std::vector<uint8_t>& strip, uint32_t y0, uint32_t lines) {
    const uint32_t b = m_blockSize;
    const size_t pitch = strip.size() / b;
    const size_t outBytes = static_cast<size_t>(m_header.raw_line_bytes());
    const bool quarter = m_angle == 90;
    for (uint32_t x0 = 0; x0 < m_sourceWidth; x0 += b) {
        const uint32_t columns = std::min(b, m_sourceWidth - x0);
        for (uint32_t j = 0; j < lines; ++j) {
            const uint32_t y = y0 + j;
            const uint8_t* in = strip.data() + pitch * j;
            const uint32_t column = quarter ? m_sourceHeight - 1 - y : y; // output column of source row y
            for (uint32_t k = 0; k < columns; ++k) {
                const uint32_t x = x0 + k;
                const uint32_t row = quarter ? x : m_sourceWidth - 1 - x;
                uint8_t* out = m_turned.get() + outBytes * row;
                if (m_pixelBytes == 0) {
                    if ((in[x >> 3] >> (7 - (x & 7))) & 1) {
                        out[column >> 3] = static_cast<uint8_t>(out[column >> 3] | (0x80 >> (column & 7)));
                    }
                } else {
                    std::memcpy(out + static_cast<size_t>(column) * m_pixelBytes,
                                in + static_cast<size_t>(x) * m_pixelBytes, m_pixelBytes);
                }
            }
        }
    }
}

int RstRotate90Block::read(uint8_t* line) {
    uint32_t r = 0;
    if (!next_line(r)) {
        return 0;
    }
    std::memcpy(line, m_turned.get() + static_cast<size_t>(m_outputLineBytes) * r,
                static_cast<size_t>(m_outputLineBytes));
    return m_outputLineBytes;
}
