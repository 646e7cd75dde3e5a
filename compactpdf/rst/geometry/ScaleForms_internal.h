#pragma once

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <cstdint>
#include <cstring>

namespace rstgeometry {

/// Uncoded samples of the given depth and count.
inline bool raw_pixels(const RstHeader& h, int32_t bits, int32_t samples) {
    return h.coding == RstHeader::CODING_RAW && h.bits_per_sample == bits && h.samples_per_pixel == samples;
}

/// Accepts every requested size.
struct AnySize {
    bool operator()(const RstHeader&) const { return true; }
};

/// The width forms' factory steps: -2 text for a source that cannot be read or width 0, the source itself
/// when newWidth is its width, -2 text unless widthOk(header), -3 text unless layoutOk(header) and the
/// source has columns; then the node make(reader) builds, ended with rst_create_end.
template <class WidthOk, class LayoutOk, class Make>
RstRoot* create_width_form(RstRoot* source, int32_t newWidth, const char* text, WidthOk&& widthOk,
                           LayoutOk&& layoutOk, Make&& make) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || newWidth == 0) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    if (newWidth == h.width) {
        guard.disarm();
        return source;
    }
    if (!widthOk(h)) {
        return fail(INVALID_PARAM, text);
    }
    if (!layoutOk(h) || h.width <= 0) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(make(reader), guard);
}

/// The 8-bit width fronts: -2 text for a null source or width 0, -2 text unless widthOk(header), -3 text
/// unless raw 8-bit of 1, 3 or 4 samples without colour map; then that sample count's factory.
template <class One, class Three, class Four, class WidthOk = AnySize>
RstRoot* create_width_front(RstRoot* source, int32_t newWidth, const char* text, WidthOk widthOk = {}) {
    if (source == nullptr || newWidth == 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    if (!widthOk(h)) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, text);
    }
    if (h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 8 && !h.colormap) {
        switch (h.samples_per_pixel) {
        case 1:
            return One::create(source, newWidth);
        case 3:
            return Three::create(source, newWidth);
        case 4:
            return Four::create(source, newWidth);
        default:
            break;
        }
    }
    RstCreateGuard guard(source);
    return fail(INVALID_DATA, text);
}

/// The height forms' factory steps: -2 text for a source that cannot be read or height 0, the source
/// itself when newHeight is its height, -2 text unless heightOk(header), -3 text unless layoutOk(header);
/// then the node make(reader) builds, ended with rst_create_end.
template <class HeightOk, class LayoutOk, class Make>
RstRoot* create_height_form(RstRoot* source, uint32_t newHeight, const char* text, HeightOk&& heightOk,
                            LayoutOk&& layoutOk, Make&& make) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || newHeight == 0) {
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    if (newHeight == static_cast<uint32_t>(h.height)) {
        guard.disarm();
        return source;
    }
    if (!heightOk(h)) {
        return fail(INVALID_PARAM, text);
    }
    if (!layoutOk(h)) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(make(reader), guard);
}

/// Uncoded 8-bit lines without colour map.
inline bool raw_8bit_lines(const RstHeader& h) {
    return !h.colormap && h.bits_per_sample == 8 && h.coding == RstHeader::CODING_RAW;
}

/// Uncoded 8-bit lines without colour map, at least one of them.
inline bool raw_8bit_rows(const RstHeader& h) {
    return raw_8bit_lines(h) && h.height > 0;
}

/// Reads one source line of width pixels of p bytes into buf after a margin of `margin` pixels and repeats
/// the edge pixels into both margins (buf holds (width + 2 margin) pixels). False when the source's lines
/// are not that long or the read comes up short.
inline bool read_margined_line(RstRead* source, uint8_t* buf, uint32_t width, uint32_t lineBytes, size_t p,
                               size_t margin) {
    if (lineBytes != width * p || source->read(buf + margin * p) != static_cast<int>(lineBytes)) {
        return false;
    }
    for (size_t side = 0; side < margin; ++side) {
        std::memcpy(buf + side * p, buf + margin * p, p);
        std::memcpy(buf + margin * p + lineBytes + side * p, buf + (margin - 1) * p + lineBytes, p);
    }
    return true;
}

} // namespace rstgeometry
