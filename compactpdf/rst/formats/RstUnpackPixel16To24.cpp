/*
 * Turns lines of packed 16-bit or 32-bit pixels into 3-byte red, green, blue lines, one source
 * line per read. The two public factories differ only in the pixel size they hand to make, which
 * checks the masks and the source's header before it builds the node. The constructor allocates
 * one source line, and read fills that buffer and spreads each pixel through the three masks into
 * the caller's line.
 */
#include "compactpdf/rst/formats/RstUnpackPixel16To24.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

namespace {
const char* const kText = "RstUnpackPixel16To24::create";
}

RstRoot* RstUnpackPixel16To24::create(RstRoot* source, uint32_t red, uint32_t green, uint32_t blue) {
    return make(source, 2, red, green, blue);
}

RstRoot* RstUnpackPixel16To24::create32(RstRoot* source, uint32_t red, uint32_t green, uint32_t blue) {
    return make(source, 4, red, green, blue);
}

RstRoot* RstUnpackPixel16To24::make(RstRoot* source, int bytesPerPixel, uint32_t red, uint32_t green,
                                    uint32_t blue) {
    RstCreateGuard guard(source);
    RstEnvironment* env = RstEnvironment::instance();
    auto* reader = dynamic_cast<RstRead*>(source);
    // Each mask must fit the pixel: with 2 bytes a mask of 0x10000 is above 0xFFFF and refused,
    // while with 4 bytes it passes.
    const uint64_t limit = bytesPerPixel == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    if (reader == nullptr || (red & green & blue) != 0 || (red | green | blue) == 0 || red > limit ||
        green > limit || blue > limit) {
        env->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(source);
    const int wantSamples = bytesPerPixel == 2 ? 3 : 4;
    // The line length check is what lets read index the buffer by pixel: 100 pixels of 4 bytes
    // need at least 400 bytes. The product is taken in 64 bits so that a large width cannot wrap
    // and pass.
    if (h.coding != RstHeader::CODING_RAW || h.samples_per_pixel != wantSamples ||
        reader->line_bytes() < int64_t{h.width} * bytesPerPixel) {
        env->report(nullptr, INVALID_DATA, kText);
        return nullptr;
    }
    auto* node = new (std::nothrow) RstUnpackPixel16To24(reader, bytesPerPixel, red, green, blue, h.width);
    if (node == nullptr) {
        env->report(nullptr, NOT_ENOUGH_MEMORY, kText);
        return nullptr;
    }
    return rst_create_end(node, guard);
}

RstUnpackPixel16To24::RstUnpackPixel16To24(RstRead* source, int bytesPerPixel, uint32_t red, uint32_t green,
                                           uint32_t blue, int32_t width)
    : RstProcess(source),
      m_bytesPerPixel(bytesPerPixel), m_masks{formatchain::ChannelMask(red), formatchain::ChannelMask(green),
                                              formatchain::ChannelMask(blue)},
      m_width(width), m_sourceBytes(source->line_bytes()) {
    // The constructor cannot answer null, so a failed allocation is reported and leaves m_buffer
    // empty, which read tests for.
    m_buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_sourceBytes)]);
    if (!m_buffer)
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstUnpackPixel16To24::initiate()");
}

void RstUnpackPixel16To24::header(RstHeader& out) {
    source()->header(out);
    out.bits_per_sample = 8;
    out.samples_per_pixel = 3;
}

int RstUnpackPixel16To24::read(uint8_t* line) {
    // A short source line counts as no line: 0 is answered and the caller's line stays untouched.
    if (!m_buffer || source()->read(m_buffer.get()) < m_sourceBytes)
        return 0;
    const uint8_t* in = m_buffer.get();
    auto put = [&](int32_t x, uint32_t p) {
        line[3 * x] = m_masks[0].extract(p);
        line[3 * x + 1] = m_masks[1].extract(p);
        line[3 * x + 2] = m_masks[2].extract(p);
    };
    if (m_bytesPerPixel == 2) {
        for (int32_t x = 0; x < m_width; ++x) {
            uint16_t v;
            // Copying two bytes keeps the machine's byte order and needs no alignment of the
            // buffer.
            std::memcpy(&v, in + 2 * x, 2);
            put(x, v);
        }
    } else {
        for (int32_t x = 0; x < m_width; ++x) {
            const uint8_t* b = in + 4 * x;
            // Assembled by shifts, so the result is the same on any machine: bytes 11 22 33 44
            // (hex) give 0x44332211.
            put(x, uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
        }
    }
    return m_width * 3;
}
