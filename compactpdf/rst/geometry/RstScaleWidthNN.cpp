/*
 * Scales lines in width by copying chosen source pixels, with no blending, which is why palette
 * indices and single bits can be handled too. The constructor stores one source position per
 * output pixel, as a bit index for 1-bit lines and a byte offset for 8-bit ones. read() fetches
 * one source line into the buffer and gathers pixels through that table. If either allocation
 * fails the table is dropped, so initiate() answers false.
 */
#include "compactpdf/rst/geometry/RstScaleWidthNN.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/ScaleForms_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace rstgeometry;

// unit is the distance between neighbouring pixels in what the table counts: 1 for bits, the
// number of samples for bytes. newWidth must not be 0, since it is the divisor of the step.
RstScaleWidthNN::RstScaleWidthNN(RstRead* source, int32_t newWidth, int32_t unit)
    : RstScaleWidth(source, newWidth) {
    m_table.reset(new (std::nothrow) int32_t[m_outputWidth]);
    // Room for the whole source line as the header describes it, even when the source announces fewer bytes.
    RstHeader in(source);
    const size_t room = std::max<size_t>(m_sourceLineBytes, static_cast<size_t>(in.raw_line_bytes())) + 1;
    m_line.reset(new (std::nothrow) uint8_t[room]);
    if (!m_table || !m_line) {
        m_table.reset();
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstScaleWidthNN::RstScaleWidthNN()");
        return;
    }
    // Span centres: step = W x 4096 / w (signed, truncated), start = step / 2, from the right edge when
    // mirrored.
    const int64_t w = newWidth;
    // The shift is done in 64 bits because W x 4096 no longer fits in int32_t from W = 524288 on.
    const int64_t step = (static_cast<int64_t>(m_inputWidth) << 12) / w;
    const int64_t start = step / 2 + (w < 0 ? static_cast<int64_t>(m_inputWidth) << 12 : 0);
    for (uint32_t i = 0; i < m_outputWidth; ++i) {
        // With W = 5 and w = 3 the step is 6826 and the start 3413, which selects pixels 0, 2 and
        // 4; w = -3 starts at 17067 and selects 4, 2 and 0. For three-byte pixels the stored
        // offsets are 0, 6 and 12.
        m_table[i] = static_cast<int32_t>((start + static_cast<int64_t>(i) * step) >> 12) * unit;
    }
}

template <class Node>
RstRoot* RstScaleWidthNN::create_layout(RstRoot* source, int32_t newWidth, int32_t bits, int32_t samples,
                                        const char* text) {
    // Unlike the interpolating scalers, the layout test here does not look at the colour map,
    // because copied indices keep their meaning.
    return create_width_form(
        source, newWidth, text, AnySize{},
        [bits, samples](const RstHeader& h) { return raw_pixels(h, bits, samples); },
        [newWidth](RstRead* reader) { return new (std::nothrow) Node(reader, newWidth); });
}

// Equal width is not tested here but left to the layout's create(), so a source of an unsupported
// layout is refused even when its width would not change. The guard is set up only on failure, as
// source is otherwise passed on.
RstRoot* RstScaleWidthNN::create(RstRoot* source, int32_t newWidth) {
    constexpr const char* kText = "RstScaleWidthNN::create()";
    if (source == nullptr || newWidth == 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 1 && h.samples_per_pixel == 1) {
        return RstScaleWidthNN1::create(source, newWidth);
    }
    if (h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 8) {
        switch (h.samples_per_pixel) {
        case 1:
            return RstScaleWidthNN8::create(source, newWidth);
        case 3:
            return RstScaleWidthNN24::create(source, newWidth);
        case 4:
            return RstScaleWidthNN32::create(source, newWidth);
        default:
            break;
        }
    }
    RstCreateGuard guard(source);
    return fail(INVALID_DATA, kText);
}

RstRoot* RstScaleWidthNN1::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthNN1>(source, newWidth, 1, 1, "RstScaleWidthNN1::create()");
}
RstRoot* RstScaleWidthNN8::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthNN8>(source, newWidth, 8, 1, "RstScaleWidthNN8::create()");
}
RstRoot* RstScaleWidthNN24::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthNN24>(source, newWidth, 8, 3, "RstScaleWidthNN24::create()");
}
RstRoot* RstScaleWidthNN32::create(RstRoot* source, int32_t newWidth) {
    return create_layout<RstScaleWidthNN32>(source, newWidth, 8, 4, "RstScaleWidthNN32::create()");
}

// A source line of any length other than the announced one ends the read with 0 before output is
// written.
int RstScaleWidthNN1::read(uint8_t* line) {
    if (source()->read(m_line.get()) != static_cast<int>(m_sourceLineBytes)) {
        return 0;
    }
    const uint8_t* in = m_line.get();
    const int32_t* table = m_table.get();
    uint32_t i = 0;
    uint8_t* out = line;
    for (; i + 8 <= m_outputWidth; i += 8) {
        uint8_t byte = 0;
        for (int k = 0; k < 8; ++k) {
            const int32_t e = table[i + k];
            // The entry is a bit index, most significant bit first: e = 10 means byte 1 with mask
            // 0x20. The output byte starts at zero, so only set bits need writing.
            if (in[e >> 3] & (0x80 >> (e & 7))) {
                byte |= static_cast<uint8_t>(0x80 >> k);
            }
        }
        *out++ = byte;
    }
    // A width that is not a multiple of 8 leaves a partial byte: for 11 pixels the second byte
    // takes three bits from the top and its lower five stay zero.
    if (i < m_outputWidth) {
        uint8_t byte = 0;
        for (int k = 0; i + k < m_outputWidth; ++k) {
            const int32_t e = table[i + k];
            if (in[e >> 3] & (0x80 >> (e & 7))) {
                byte |= static_cast<uint8_t>(0x80 >> k);
            }
        }
        *out = byte;
    }
    return static_cast<int>(m_outputLineBytes);
}

template <int Samples> int RstScaleWidthNNBytes<Samples>::read(uint8_t* line) {
    if (this->source()->read(this->m_line.get()) != static_cast<int>(this->m_sourceLineBytes)) {
        return 0;
    }
    const uint8_t* in = this->m_line.get();
    const int32_t* table = this->m_table.get();
    for (uint32_t i = 0; i < this->m_outputWidth; ++i) {
        // Table entries were already multiplied by the pixel size at construction, so they are
        // byte offsets; only the output index is scaled here.
        std::memcpy(line + static_cast<size_t>(i) * Samples, in + table[i], Samples);
    }
    return static_cast<int>(this->m_outputLineBytes);
}

// A further sample count would need its own instantiation here as well as a leaf class and a case
// in the dispatcher.
template class RstScaleWidthNNBytes<1>;
template class RstScaleWidthNNBytes<3>;
template class RstScaleWidthNNBytes<4>;
