/*
 * Copies the one source pixel under each inverse-mapped position without mixing, which is why
 * palette indices survive. RstAffineNN::create checks the arguments, reads the header and hands
 * the source to the node for its layout, whose own factory checks again because it can also be
 * called directly. Whole-byte layouts go through gather_byte_row; the 1-bit layout walks the row
 * itself, since its pixels cannot be addressed as bytes.
 */
#include "compactpdf/rst/geometry/RstAffineNN.h"

#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/geometry/AffineKernels_internal.h"

using namespace rstgeometry;

namespace {
bool affine_layout_matches(const RstHeader& h, int pixelBytes) {
    if (h.coding != RstHeader::CODING_RAW) {
        return false;
    }
    if (pixelBytes == 0) {
        return h.bits_per_sample == 1 && h.samples_per_pixel == 1;
    }
    // A negative value accepts every positive sample count, including 1, 3 and 4; it is
    // RstAffineNN::create that sends those to the fixed layouts.
    if (pixelBytes < 0) {
        return h.bits_per_sample == 8 && h.samples_per_pixel > 0;
    }
    return h.bits_per_sample == 8 && h.samples_per_pixel == pixelBytes;
}

/// The source column or row under a position in 1/4096, kept inside [0, size).
inline int32_t cell(int32_t position, int32_t size) {
    // Division truncates towards zero, but negative positions end at 0 either way. No half is
    // added, so 8191 is still cell 1; with size 10, position 45000 gives 10 and is pulled back to
    // 9.
    const int32_t v = position / 4096;
    return v < 0 ? 0 : (v >= size ? size - 1 : v);
}
} // namespace

template <int PixelBytes>
template <class Node>
RstRoot* RstAffineNNForm<PixelBytes>::create_form(RstRoot* source, const int32_t* matrix,
                                                  const uint8_t* background, const char* text) {
    return create_affine_form(
        source, matrix, background, text,
        [](const RstHeader& h) { return affine_layout_matches(h, PixelBytes); },
        [&](RstRead* reader) { return new (std::nothrow) Node(reader, matrix, background); });
}

template <int PixelBytes> int RstAffineNNForm<PixelBytes>::read(uint8_t* line) {
    if constexpr (PixelBytes == 0) {
        uint32_t first = 0;
        uint32_t end = 0;
        int32_t sx = 0;
        int32_t sy = 0;
        if (!next_row(first, end, sx, sy)) {
            return 0;
        }
        const uint32_t width = static_cast<uint32_t>(m_header.width);
        // The background byte is 0 or 0xFF for 1-bit sources, so it can fill eight pixels at a
        // time. Covered pixels are overwritten afterwards, which is why the loop must clear bits
        // as well as set them.
        std::memset(line, m_background[0], static_cast<size_t>(m_outputLineBytes));
        for (uint32_t k = first; k < end; ++k) {
            // The row is looked up for each pixel because sy moves along the line whenever the y
            // step is not zero.
            const uint8_t* src = page_line(cell(sy, m_sourceHeight));
            const int32_t x = cell(sx, m_sourceWidth);
            const uint8_t mask = static_cast<uint8_t>(0x80 >> (k & 7));
            // Pixels are packed from the highest bit down: x = 10 is bit 0x20 of byte 1.
            if (src[x >> 3] & (0x80 >> (x & 7))) {
                line[k >> 3] |= mask;
            } else {
                line[k >> 3] &= static_cast<uint8_t>(~mask);
            }
            sx += m_xStep;
            sy += m_yStep;
        }
        if (width % 8 != 0) {
            // Clears the background bits after the last pixel. Width 13 leaves 5 pixels in byte 1,
            // and 0xFF00 >> 5 has the low byte 0xF8, which keeps the top five bits. A width
            // divisible by 8 has no partial byte and skips this.
            line[width / 8] &= static_cast<uint8_t>(0xFF00 >> (width % 8));
        }
        return m_outputLineBytes;
    } else {
        const size_t P = PixelBytes > 0 ? static_cast<size_t>(PixelBytes) : static_cast<size_t>(m_samples);
        return gather_byte_row(line, P, [&](uint8_t* out, int32_t sx, int32_t sy) {
            // cell never returns a negative index, so the product with the unsigned P cannot wrap.
            std::memcpy(out, page_line(cell(sy, m_sourceHeight)) + cell(sx, m_sourceWidth) * P, P);
        });
    }
}

// One instantiation per pixel layout used by the node classes; a new layout needs its own line
// here.
template class RstAffineNNForm<0>;
template class RstAffineNNForm<1>;
template class RstAffineNNForm<3>;
template class RstAffineNNForm<4>;
template class RstAffineNNForm<-1>;

RstRoot* RstAffineNN1::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_form<RstAffineNN1>(source, matrix, background, "RstAffineNN1::create()");
}
RstRoot* RstAffineNN8::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_form<RstAffineNN8>(source, matrix, background, "RstAffineNN8::create()");
}
RstRoot* RstAffineNN24::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_form<RstAffineNN24>(source, matrix, background, "RstAffineNN24::create()");
}
RstRoot* RstAffineNN32::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_form<RstAffineNN32>(source, matrix, background, "RstAffineNN32::create()");
}
RstRoot* RstAffineNNAny::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_form<RstAffineNNAny>(source, matrix, background, "RstAffineNNAny::create()");
}

RstRoot* RstAffineNN::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    constexpr const char* kText = "RstAffineNN::create()";
    // The cast gives null both for a null source and for one that is not an RstRead, so both fail
    // alike. singular reads the matrix and therefore has to come after the null check.
    if (dynamic_cast<RstRead*>(source) == nullptr || matrix == nullptr || background == nullptr ||
        RstAffine::singular(matrix)) {
        // The guard is made only on the failing paths; on the others the source pointer is handed
        // on to a form's factory.
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 1 && h.samples_per_pixel == 1) {
        return RstAffineNN1::create(source, matrix, background);
    }
    if (h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 8 && h.samples_per_pixel > 0) {
        switch (h.samples_per_pixel) {
        case 1:
            return RstAffineNN8::create(source, matrix, background);
        case 3:
            return RstAffineNN24::create(source, matrix, background);
        case 4:
            return RstAffineNN32::create(source, matrix, background);
        // Reached with 2 samples or with 5 and more, as counts below 1 were excluded above.
        default:
            return RstAffineNNAny::create(source, matrix, background);
        }
    }
    // Other layouts fail even with the identity matrix, because that shortcut belongs to the form
    // factories and is not tested here.
    RstCreateGuard guard(source);
    return fail(INVALID_DATA, kText);
}
