/*
 * Turns raw raster pages by 90, 180 or 270 degrees, building each output line pixel by pixel, or
 * byte by byte for 1-bit half turns, from source lines fetched with page_line. A layout factory
 * reduces the angle, checks the source header and hands over to the factory of one angle's class,
 * which checks again and builds the node through create_node. Later read calls each take the next
 * row number from next_line and gather that row. Quarter turns visit every source line for one
 * output line, so the page must be addressable in any order.
 */
#include "compactpdf/rst/geometry/RstRotate90Lines.h"
#include "compactpdf/rst/framework/BitReversal.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <array>
#include <cstring>
#include <new>

using rstgeometry::fail;

namespace {

/// Entry i is i with its eight bits in reverse order.

inline bool bit_at(const uint8_t* line, uint32_t x) {
    // The leftmost pixel is the top bit of its byte: x = 10 tests byte 1 with mask 0x20.
    return (line[x >> 3] & (0x80 >> (x & 7))) != 0;
}

bool rotate_layout_matches(const RstHeader& h, int pixelBytes) {
    if (h.coding != RstHeader::CODING_RAW) {
        return false;
    }
    // 0 stands for 1-bit pixels, which have no whole byte size; other values double as the
    // required sample count.
    if (pixelBytes == 0) {
        return h.bits_per_sample == 1 && h.samples_per_pixel == 1;
    }
    return h.bits_per_sample == 8 && h.samples_per_pixel == pixelBytes;
}

} // namespace

template <int PixelBytes, int Angle>
template <class Node>
RstRoot* RstRotate90Lines<PixelBytes, Angle>::create_node(RstRoot* source, const char* nullText,
                                                          const char* text) {
    // The cast also yields null for a non-null source that is not an RstRead, so both cases end
    // with INVALID_PARAM and nullText.
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, nullText);
    }
    RstCreateGuard guard(source);
    if (!rotate_layout_matches(RstHeader(source), PixelBytes)) {
        return fail(INVALID_DATA, text);
    }
    // A failed allocation gives a null node instead of an exception, and rst_create_end receives
    // that null together with the guard.
    return rst_create_end(new (std::nothrow) Node(reader), guard);
}

template <int PixelBytes, int Angle> int RstRotate90Lines<PixelBytes, Angle>::read(uint8_t* line) {
    // next_line sets r to the output row; when it returns false the result is 0 and line is left
    // unwritten.
    uint32_t r = 0;
    if (!next_line(r)) {
        return 0;
    }
    const uint32_t W = m_sourceWidth;
    const uint32_t H = m_sourceHeight;
    if constexpr (PixelBytes == 0) {
        if constexpr (Angle == 180) {
            const uint8_t* s = page_line(H - 1 - r);
            const uint32_t L = m_sourceLineBytes;
            const uint32_t a = W % 8;
            // Whole-byte widths need only reversed byte order and reversed bits. The shifting
            // branch would lose the first reversed byte here, since a shift by 8 pushes it out
            // entirely.
            if (a == 0) {
                for (uint32_t i = 0; i < L; ++i) {
                    line[i] = kBitReversal[s[L - 1 - i]];
                }
            } else {
                // The unused low bits of the last source byte come first after reversal and must
                // be shifted out. With W = 10, a is 2: output byte 0 takes pixels 9 and 8 from
                // s[1] shifted left by 6, then pixels 7 to 2 from s[0] shifted right by 2.
                for (uint32_t i = 0; i + 1 < L; ++i) {
                    line[i] = static_cast<uint8_t>((kBitReversal[s[L - 1 - i]] << (8 - a)) |
                                                   (kBitReversal[s[L - 2 - i]] >> a));
                }
                // The last byte has no further source byte to borrow from. For W = 10 it holds
                // pixels 1 and 0 in its top two bits, and the rest become 0.
                line[L - 1] = static_cast<uint8_t>(kBitReversal[s[0]] << (8 - a));
            }
        } else {
            // Output width H: pixel k comes from line H - 1 - k (90) or k (270), at column r or W - 1 - r.
            const uint32_t x = Angle == 90 ? r : W - 1 - r;
            // The loop below only sets bits, so the line must be cleared first; this also zeroes
            // the padding.
            std::memset(line, 0, static_cast<size_t>(m_outputLineBytes));
            for (uint32_t k = 0; k < H; ++k) {
                const uint32_t y = Angle == 90 ? H - 1 - k : k;
                if (bit_at(page_line(y), x)) {
                    line[k >> 3] |= static_cast<uint8_t>(0x80 >> (k & 7));
                }
            }
        }
    } else {
        constexpr size_t P = PixelBytes;
        if constexpr (Angle == 180) {
            const uint8_t* s = page_line(H - 1 - r);
            for (uint32_t k = 0; k < W; ++k) {
                // Whole pixels are moved, so the sample order inside each pixel is kept while the
                // pixel order reverses.
                std::memcpy(line + k * P, s + (W - 1 - k) * P, P);
            }
        } else {
            // Here x is a byte offset, not a column: W = 5, P = 3, r = 0 at 270 gives 12, the
            // start of the last pixel.
            const size_t x = (Angle == 90 ? r : W - 1 - r) * P;
            for (uint32_t k = 0; k < H; ++k) {
                const uint32_t y = Angle == 90 ? H - 1 - k : k;
                std::memcpy(line + k * P, page_line(y) + x, P);
            }
        }
    }
    return m_outputLineBytes;
}

// The template bodies live in this file, so each layout and angle that other files use needs its
// instantiation here.
template class RstRotate90Lines<0, 90>;
template class RstRotate90Lines<0, 180>;
template class RstRotate90Lines<0, 270>;
template class RstRotate90Lines<1, 90>;
template class RstRotate90Lines<1, 180>;
template class RstRotate90Lines<1, 270>;
template class RstRotate90Lines<3, 90>;
template class RstRotate90Lines<3, 180>;
template class RstRotate90Lines<3, 270>;
template class RstRotate90Lines<4, 90>;
template class RstRotate90Lines<4, 180>;
template class RstRotate90Lines<4, 270>;

// Node appears in no parameter of create_node, so each factory must name its own class explicitly.
RstRoot* RstRotate90_1_90::create(RstRoot* s) {
    return create_node<RstRotate90_1_90>(s, "RstRotate90_1_90::create", "RstRotate90_1_90::create()");
}
RstRoot* RstRotate90_1_180::create(RstRoot* s) {
    return create_node<RstRotate90_1_180>(s, "RstRotate90_1_180::create", "RstRotate90_1_180::create()");
}
RstRoot* RstRotate90_1_270::create(RstRoot* s) {
    return create_node<RstRotate90_1_270>(s, "RstRotate90_1_270::create", "RstRotate90_1_270::create()");
}
RstRoot* RstRotate90_8_90::create(RstRoot* s) {
    return create_node<RstRotate90_8_90>(s, "RstRotate90_8_90::create", "RstRotate90_8_90::create()");
}
RstRoot* RstRotate90_8_180::create(RstRoot* s) {
    return create_node<RstRotate90_8_180>(s, "RstRotate90_8_180::create", "RstRotate90_8_180::create()");
}
RstRoot* RstRotate90_8_270::create(RstRoot* s) {
    return create_node<RstRotate90_8_270>(s, "RstRotate90_8_270::create", "RstRotate90_8_270::create()");
}
RstRoot* RstRotate90_24_90::create(RstRoot* s) {
    return create_node<RstRotate90_24_90>(s, "RstRotate90_24_90::create", "RstRotate90_24_90::create()");
}
RstRoot* RstRotate90_24_180::create(RstRoot* s) {
    return create_node<RstRotate90_24_180>(s, "RstRotate90_24_180::create", "RstRotate90_24_180::create()");
}
RstRoot* RstRotate90_24_270::create(RstRoot* s) {
    return create_node<RstRotate90_24_270>(s, "RstRotate90_24_270::create", "RstRotate90_24_270::create()");
}
RstRoot* RstRotate90_32_90::create(RstRoot* s) {
    return create_node<RstRotate90_32_90>(s, "RstRotate90_32_90::create", "RstRotate90_32_90::create()");
}
RstRoot* RstRotate90_32_180::create(RstRoot* s) {
    return create_node<RstRotate90_32_180>(s, "RstRotate90_32_180::create", "RstRotate90_32_180::create()");
}
RstRoot* RstRotate90_32_270::create(RstRoot* s) {
    return create_node<RstRotate90_32_270>(s, "RstRotate90_32_270::create", "RstRotate90_32_270::create()");
}

namespace {

/// The layout factories' shared steps: reduce, check, then the angle's class under a guard.
template <class At90, class At180, class At270>
RstRoot* create_layout(RstRoot* source, int angle, int pixelBytes, const char* text) {
    const int reduced = RstRotate90::reduce_angle(angle);
    if (source == nullptr || reduced % 90 != 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, text);
    }
    // A zero turn returns the source itself before the layout check, so it succeeds for any layout
    // and adds no node.
    if (reduced == 0) {
        return source;
    }
    RstCreateGuard guard(source);
    // create_node repeats this test, but checking here first makes a mismatch carry the layout
    // factory's text.
    if (!rotate_layout_matches(RstHeader(source), pixelBytes)) {
        return fail(INVALID_DATA, text);
    }
    // 270 is the untested last case; it relies on the reduced angle being a multiple of 90 within
    // 0 to 359.
    RstRoot* node = reduced == 90    ? At90::create(source)
                    : reduced == 180 ? At180::create(source)
                                     : At270::create(source);
    if (node == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(node, guard);
}

} // namespace

// The pixel size passed here must equal the PixelBytes of the three classes, or create_node would
// reject sources that pass the layout check.
RstRoot* RstRotate90_1::create(RstRoot* source, int angle) {
    return create_layout<RstRotate90_1_90, RstRotate90_1_180, RstRotate90_1_270>(source, angle, 0,
                                                                                 "RstRotate90_1::create()");
}
RstRoot* RstRotate90_8::create(RstRoot* source, int angle) {
    return create_layout<RstRotate90_8_90, RstRotate90_8_180, RstRotate90_8_270>(source, angle, 1,
                                                                                 "RstRotate90_8::create()");
}
RstRoot* RstRotate90_24::create(RstRoot* source, int angle) {
    return create_layout<RstRotate90_24_90, RstRotate90_24_180, RstRotate90_24_270>(
        source, angle, 3, "RstRotate90_24::create()");
}
RstRoot* RstRotate90_32::create(RstRoot* source, int angle) {
    return create_layout<RstRotate90_32_90, RstRotate90_32_180, RstRotate90_32_270>(
        source, angle, 4, "RstRotate90_32::create()");
}
