// Block-wise quarter turns. Source pixel (x, y) of a W x H image lands on output line x, column H - 1 - y at
// 90 degrees and on output line W - 1 - x, column y at 270. The page is padded to PW x PH pixels (multiples
// of the block size b) and turned as a whole: the source is read in strips of b lines, each b x b block of a
// strip is turned (8-bit pixels into a tile, whose rows then go whole into the page; 1-bit pixels 8 x 8 at a
// time by a bit-matrix transpose), so that both the strip and the page are walked in small squares that
// stay in the cache. Output line r is then one contiguous run of the page:
//   90, 8 and 24 bits: page row r from column PH - H;   90, 1 bit: page row r from column 0 (the strips are
//   filled from strip line PH - H, so the source's last line falls on the last page column);
//   270: page row PW - W + r from column 0.
#include "compactpdf/rst/geometry/RstRotate90Block.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

using rstgeometry::fail;

namespace {

bool layout_test(const RstHeader& h, int angle, uint32_t blockSize, int bits, int samples, uint32_t largest) {
    const int reduced = RstRotate90::reduce_angle(angle);
    return h.coding == RstHeader::CODING_RAW && (reduced == 90 || reduced == 270) && h.width >= 1 &&
           h.height >= 1 && h.bits_per_sample == bits && h.samples_per_pixel == samples && blockSize >= 8 &&
           blockSize <= largest;
}

/// Transposes an 8 x 8 bit matrix held in x, row 0 in the top byte and column 0 in each byte's top bit: on
/// return byte k (from the top) holds column k, row 0 in its top bit (Hacker's Delight, 7-3).
inline uint64_t transpose8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

/// The layout factory: angle reduced, null and test checked under text, then the angle's node.
template <class Node90, class Node270>
RstRoot* create_layout(RstRoot* source, int angle, uint32_t blockSize,
                       bool (*test)(const RstHeader&, int, uint32_t), const char* text) {
    const int reduced = RstRotate90::reduce_angle(angle);
    RstCreateGuard guard(source);
    if (source == nullptr || !test(RstHeader(source), reduced, blockSize)) {
        return fail(INVALID_PARAM, text);
    }
    RstRoot* node = reduced == 90 ? Node90::create(source, blockSize) : Node270::create(source, blockSize);
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}

} // namespace

bool RstRotate90Block::block_test(const RstHeader& h, int angle, uint32_t blockSize) {
    return RstRotate90Block_1::test(h, angle, blockSize) || RstRotate90Block_8::test(h, angle, blockSize) ||
           RstRotate90Block_24::test(h, angle, blockSize);
}

bool RstRotate90Block_1::test(const RstHeader& h, int angle, uint32_t blockSize) {
    return layout_test(h, angle, blockSize, 1, 1, 32);
}

bool RstRotate90Block_8::test(const RstHeader& h, int angle, uint32_t blockSize) {
    return layout_test(h, angle, blockSize, 8, 1, 4096);
}

bool RstRotate90Block_24::test(const RstHeader& h, int angle, uint32_t blockSize) {
    return layout_test(h, angle, blockSize, 8, 3, 4096);
}

RstRoot* RstRotate90Block::create(RstRoot* source, int angle) {
    if (source == nullptr) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, "RstRotate90Block::create()");
    }
    return create(source, angle, RstHeader(source).bits_per_sample == 1 ? 32u : 200u);
}

RstRoot* RstRotate90Block::create(RstRoot* source, int angle, uint32_t blockSize) {
    const int reduced = reduce_angle(angle);
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr) {
        return fail(INVALID_PARAM, "RstRotate90Block::create()");
    }
    const RstHeader h(source);
    RstRoot* node = nullptr;
    if (block_test(h, reduced, blockSize)) {
        if (h.bits_per_sample == 1) {
            node = RstRotate90Block_1::create(source, reduced, blockSize);
        } else if (h.samples_per_pixel == 1) {
            node = RstRotate90Block_8::create(source, reduced, blockSize);
        } else {
            node = RstRotate90Block_24::create(source, reduced, blockSize);
        }
    } else {
        node = RstRotate90::create(source, angle, false);
    }
    return node == nullptr ? nullptr : rst_create_end_node(node, guard);
}

RstRoot* RstRotate90Block_1::create(RstRoot* source, int angle, uint32_t blockSize) {
    constexpr const char* kText = "RstRotate90Block_1::create()";
    if (source == nullptr || blockSize < 8 || blockSize > 32) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    // The supported group sizes.
    const uint32_t b = blockSize < 12 ? 8u : (blockSize < 24 ? 16u : 32u);
    return create_layout<RstRotate90Block_1_90, RstRotate90Block_1_270>(source, angle, b, test, kText);
}

RstRoot* RstRotate90Block_8::create(RstRoot* source, int angle, uint32_t blockSize) {
    return create_layout<RstRotate90Block_8_90, RstRotate90Block_8_270>(source, angle, blockSize, test,
                                                                        "RstRotate90Block_8::create()");
}

RstRoot* RstRotate90Block_24::create(RstRoot* source, int angle, uint32_t blockSize) {
    return create_layout<RstRotate90Block_24_90, RstRotate90Block_24_270>(source, angle, blockSize, test,
                                                                          "RstRotate90Block_24::create()");
}

template <class Layout, int PixelBytes, int Angle>
template <class Node>
RstRoot* RstRotate90BlockTurn<Layout, PixelBytes, Angle>::create_node(RstRoot* source, uint32_t blockSize,
                                                                      const char* nullText,
                                                                      const char* text) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        return fail(INVALID_PARAM, nullText);
    }
    if (!Layout::test(RstHeader(source), Angle, blockSize)) {
        return fail(INVALID_PARAM, text);
    }
    return rst_create_end(new (std::nothrow) Node(reader, blockSize), guard);
}

RstRoot* RstRotate90Block_1_90::create(RstRoot* source, uint32_t blockSize) {
    return create_node<RstRotate90Block_1_90>(source, blockSize, "RstRotate90Block_1_90::create",
                                              "RstRotate90Block_1_90::create()");
}
RstRoot* RstRotate90Block_1_270::create(RstRoot* source, uint32_t blockSize) {
    return create_node<RstRotate90Block_1_270>(source, blockSize, "RstRotate90Block_1_270::create",
                                               "RstRotate90Block_1_270::create()");
}
RstRoot* RstRotate90Block_8_90::create(RstRoot* source, uint32_t blockSize) {
    return create_node<RstRotate90Block_8_90>(source, blockSize, "RstRotate90Block_8_90::create",
                                              "RstRotate90Block_8_90::create()");
}
RstRoot* RstRotate90Block_8_270::create(RstRoot* source, uint32_t blockSize) {
    return create_node<RstRotate90Block_8_270>(source, blockSize, "RstRotate90Block_8_270::create",
                                               "RstRotate90Block_8_270::create()");
}
RstRoot* RstRotate90Block_24_90::create(RstRoot* source, uint32_t blockSize) {
    return create_node<RstRotate90Block_24_90>(source, blockSize, "RstRotate90Block_24_90::create",
                                               "RstRotate90Block_24_90::create()");
}
RstRoot* RstRotate90Block_24_270::create(RstRoot* source, uint32_t blockSize) {
    return create_node<RstRotate90Block_24_270>(source, blockSize, "RstRotate90Block_24_270::create",
                                                "RstRotate90Block_24_270::create()");
}

RstRotate90Block::RstRotate90Block(RstRead* source, int angle, uint32_t blockSize)
    : RstRotate90(source, angle), m_blockSize(blockSize) {}

bool RstRotate90Block::initiate() {
    constexpr const char* kText = "RstRotate90Block::initiate()";
    const uint64_t b = m_blockSize;
    const uint64_t pw = (m_sourceWidth + b - 1) / b * b;
    const uint64_t ph = (m_sourceHeight + b - 1) / b * b;
    const uint64_t pixelBits = static_cast<uint64_t>(m_header.bits_per_sample) * m_header.samples_per_pixel;
    const uint64_t stripPitch = (pw * pixelBits + 7) / 8;
    const uint64_t stripBytes = b * stripPitch;
    const uint64_t pageBytes = stripPitch * ph;
    try {
        if (stripBytes > SIZE_MAX / 4 || pageBytes > SIZE_MAX / 4 || pw > UINT32_MAX || ph > UINT32_MAX ||
            stripPitch < static_cast<uint64_t>(std::max(source()->line_bytes(), 0))) {
            throw std::bad_alloc();
        }
        // Cleared, so that strip lines no source line reaches (before the first line of a 1-bit page at 90,
        // after the last at 270) give 0 bits beyond the width.
        m_page.reset(new uint8_t[static_cast<size_t>(stripBytes)]());
        m_turned.reset(new uint8_t[static_cast<size_t>(pageBytes)]);
    } catch (const std::bad_alloc&) {
        m_page.reset();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    m_paddedWidth = static_cast<uint32_t>(pw);
    m_paddedHeight = static_cast<uint32_t>(ph);
    m_stripPitch = static_cast<size_t>(stripPitch);
    std::swap(m_header.width, m_header.height);
    m_outputLineBytes = m_header.raw_line_bytes();
    return true;
}

template <int PixelBytes, int Angle> bool RstRotate90Block::fill_page() {
    constexpr const char* kText = "RstRotate90Block::initiate()";
    const uint32_t b = m_blockSize;
    const uint32_t H = m_sourceHeight;
    const uint32_t W = m_sourceWidth;
    const uint32_t PH = m_paddedHeight;
    std::unique_ptr<uint8_t[]> tile;
    if constexpr (PixelBytes != 0) {
        tile.reset(new (std::nothrow) uint8_t[static_cast<size_t>(b) * b * PixelBytes]);
        if (!tile) {
            m_outputLineBytes = 0;
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
            return false;
        }
    }
    // A 1-bit page at 90 puts source line y on strip line y + PH - H.
    const uint32_t shift = PixelBytes == 0 && Angle == 90 ? PH - H : 0;
    for (uint32_t y = 0; y < H; ++y) {
        // Pull the strip's source lines; a short source fails the node.
        const uint32_t v = y + shift;
        const uint32_t j = v % b;
        if (source()->read(m_page.get() + m_stripPitch * j) != static_cast<int>(m_sourceLineBytes)) {
            m_outputLineBytes = 0;
            m_turned.reset();
            RstEnvironment::instance()->report(this, INVALID_DATA, kText);
            return false;
        }
        if (j + 1 == b || y + 1 == H) {
            // The strip is complete (or the source is): lines past the source's last are cleared, then its
            // blocks are turned into the page.
            std::memset(m_page.get() + m_stripPitch * (j + 1), 0, m_stripPitch * (b - 1 - j));
            if constexpr (PixelBytes == 0) {
                turn_groups<Angle>(v / b);
            } else {
                turn_blocks<PixelBytes, Angle>(v / b, tile.get());
            }
        }
    }
    // Output line 0 and the pitch from one to the next.
    const size_t pixelBytes = PixelBytes == 0 ? 0 : PixelBytes;
    m_pitch = PixelBytes == 0 ? PH / 8 : static_cast<size_t>(PH) * pixelBytes;
    const uint8_t* first = m_turned.get();
    if (Angle == 90 && PixelBytes != 0) {
        first += static_cast<size_t>(PH - H) * pixelBytes;
    }
    if (Angle == 270) {
        first += static_cast<size_t>(m_paddedWidth - W) * m_pitch;
    }
    m_firstLine = first;
    end_sources();
    return true;
}

template <int PixelBytes, int Angle> void RstRotate90Block::turn_blocks(uint32_t strip, uint8_t* tile) {
    const uint32_t b = m_blockSize;
    const uint32_t PH = m_paddedHeight;
    const size_t rowBytes = static_cast<size_t>(b) * PixelBytes;
    const size_t pitch = static_cast<size_t>(PH) * PixelBytes;
    // The page column where the strip's tile rows go.
    const uint32_t column = Angle == 90 ? PH - (strip + 1) * b : strip * b;
    constexpr uint32_t kSquare = 16; // the tile is filled square by square, which keeps both in the cache
    for (uint32_t c = 0; c * b < m_paddedWidth; ++c) {
        // Tile row n holds source column c x b + n; its pixel m comes from strip line b - 1 - m (90) or m
        // (270).
        for (uint32_t n0 = 0; n0 < b; n0 += kSquare) {
            const uint32_t n1 = std::min(b, n0 + kSquare);
            for (uint32_t j0 = 0; j0 < b; j0 += kSquare) {
                const uint32_t j1 = std::min(b, j0 + kSquare);
                for (uint32_t j = j0; j < j1; ++j) {
                    const uint8_t* in =
                        m_page.get() + m_stripPitch * j + (static_cast<size_t>(c) * b + n0) * PixelBytes;
                    const uint32_t m = Angle == 90 ? b - 1 - j : j;
                    uint8_t* out =
                        tile + static_cast<size_t>(n0) * rowBytes + static_cast<size_t>(m) * PixelBytes;
                    for (uint32_t n = n0; n < n1; ++n, in += PixelBytes, out += rowBytes) {
                        std::memcpy(out, in, PixelBytes);
                    }
                }
            }
        }
        // Each tile row goes whole into its page row.
        for (uint32_t n = 0; n < b; ++n) {
            const uint32_t x = c * b + n;
            const uint32_t row = Angle == 90 ? x : m_paddedWidth - 1 - x;
            std::memcpy(m_turned.get() + pitch * row + static_cast<size_t>(column) * PixelBytes,
                        tile + static_cast<size_t>(n) * rowBytes, rowBytes);
        }
    }
}

template <int Angle> void RstRotate90Block::turn_groups(uint32_t strip) {
    const uint32_t b = m_blockSize;
    const size_t pitch = m_paddedHeight / 8;
    const uint8_t* lines = m_page.get();
    // The strip covers page columns [column, column + b) of every page row it reaches.
    const size_t columnByte = (Angle == 90 ? m_paddedHeight - (strip + 1) * b : strip * b) / 8;
    for (size_t xb = 0; xb < m_paddedWidth / 8; ++xb) {
        // The 8 x 8 squares of source columns 8 xb .. 8 xb + 7.
        for (uint32_t j0 = 0; j0 < b; j0 += 8) {
            uint64_t square = 0;
            for (uint32_t i = 0; i < 8; ++i) {
                // Row i of the square: strip line j0 + i (270), or j0 + 7 - i (90) so that the bottom line
                // comes first.
                const uint32_t j = Angle == 90 ? j0 + 7 - i : j0 + i;
                square = (square << 8) | lines[m_stripPitch * j + xb];
            }
            square = transpose8(square);
            const size_t byte = columnByte + (Angle == 90 ? (b - 8 - j0) / 8 : j0 / 8);
            for (uint32_t k = 0; k < 8; ++k) {
                const size_t x = xb * 8 + k;
                const size_t row = Angle == 90 ? x : m_paddedWidth - 1 - x;
                m_turned[pitch * row + byte] = static_cast<uint8_t>(square >> (56 - 8 * k));
            }
        }
    }
}

int RstRotate90Block::read(uint8_t* line) {
    uint32_t r = 0;
    if (!next_line(r)) {
        return 0;
    }
    std::memcpy(line, m_firstLine + m_pitch * r, static_cast<size_t>(m_outputLineBytes));
    return m_outputLineBytes;
}

template bool RstRotate90Block::fill_page<0, 90>();
template bool RstRotate90Block::fill_page<0, 270>();
template bool RstRotate90Block::fill_page<1, 90>();
template bool RstRotate90Block::fill_page<1, 270>();
template bool RstRotate90Block::fill_page<3, 90>();
template bool RstRotate90Block::fill_page<3, 270>();
