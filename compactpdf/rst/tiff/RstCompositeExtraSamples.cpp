/*
 * Reduces 8-bit pixels with extra samples to their colour samples. create() checks the source's
 * header and stacks the node on it, initiate() makes the buffer for one source line, and read()
 * fills that buffer and converts it pixel by pixel through on_white(), with black_is_zero() run
 * first for white-is-zero grey. initiate() has to succeed before read(), which has no buffer
 * otherwise.
 */
#include "compactpdf/rst/tiff/RstCompositeExtraSamples.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

const char* const kCreateText = "RstCompositeExtraSamples::create()";

/// Colour c of alpha a composited on white (255), for each kind of alpha.
uint8_t on_white(uint8_t c, uint8_t a, RstCompositeExtraSamples::Alpha alpha) {
    switch (alpha) {
    case RstCompositeExtraSamples::Alpha::Associated:
        // The clamp covers a colour above its alpha, which proper pre-multiplied data does not
        // have: c 200 with a 100 gives 355, which would wrap to 99 in a byte.
        return static_cast<uint8_t>(std::min(255, c + (255 - a)));
    case RstCompositeExtraSamples::Alpha::Unassociated:
        // Adding 127 rounds to the nearest value: c 100 with a 128 gives (12800 + 32385 + 127) /
        // 255 = 177.
        return static_cast<uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
    case RstCompositeExtraSamples::Alpha::Unspecified:
        break;
    }
    return c;
}

/// The black-is-zero value of a white-is-zero sample v of alpha a: reversed, and for associated alpha
/// weighted as the black-is-zero colour would have been (a x (255 - c) / 255 = a - v when v = a x c / 255).
uint8_t black_is_zero(uint8_t v, uint8_t a, RstCompositeExtraSamples::Alpha alpha) {
    if (alpha == RstCompositeExtraSamples::Alpha::Associated) {
        // With a 128 and v 28 this is 100, which on_white() then raises to 227. A v above its
        // alpha is held at 0.
        return static_cast<uint8_t>(std::max(0, a - v));
    }
    return static_cast<uint8_t>(255 - v);
}

} // namespace

RstCompositeExtraSamples* RstCompositeExtraSamples::create(RstRead* source, int colourSamples, Alpha alpha,
                                                           Colour colour) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kCreateText);
        return nullptr;
    }
    RstHeader h(source);
    // The 64-bit product proves that a source line, and so the shorter output line, fits an int.
    // More samples than colourSamples are required because read() takes the alpha from index
    // colourSamples.
    if (h.bits_per_sample != 8 || h.coding != RstHeader::CODING_RAW || colourSamples < 1 ||
        h.samples_per_pixel <= colourSamples || h.width <= 0 ||
        int64_t{h.width} * h.samples_per_pixel > INT32_MAX ||
        (colour == Colour::WhiteIsZeroGrey && colourSamples != 1)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DEPTH, kCreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstCompositeExtraSamples(source, h.width, colourSamples,
                                                                      h.samples_per_pixel, alpha, colour),
                          guard);
}

RstCompositeExtraSamples::RstCompositeExtraSamples(RstRead* source, int width, int colourSamples,
                                                   int sourceSamples, Alpha alpha, Colour colour)
    : RstReadDecorator(source), m_width(width), m_colourSamples(colourSamples),
      m_sourceSamples(sourceSamples), m_alpha(alpha), m_colour(colour), m_lineBytes(width * colourSamples) {}

bool RstCompositeExtraSamples::initiate() {
    try {
        // The larger size is used because the source may write line_bytes() bytes while read()
        // walks width times samples per pixel.
        m_sourceLine.assign(static_cast<size_t>(std::max(source()->line_bytes(), m_width * m_sourceSamples)),
                            0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                           "RstCompositeExtraSamples::initiate()");
        return false;
    }
    return true;
}

void RstCompositeExtraSamples::header(RstHeader& out) {
    source()->header(out);
    out.samples_per_pixel = m_colourSamples;
    if (m_colour == Colour::WhiteIsZeroGrey) {
        out.color_type = RstColorType::gray();
    }
}

int RstCompositeExtraSamples::read(uint8_t* line) {
    if (source()->read(m_sourceLine.data()) <= 0)
        return 0;
    const uint8_t* in = m_sourceLine.data();
    if (m_colour == Colour::WhiteIsZeroGrey) {
        for (int x = 0; x < m_width; ++x, in += m_sourceSamples) {
            const uint8_t a = in[1];
            *line++ = on_white(black_is_zero(in[0], a, m_alpha), a, m_alpha);
        }
        return m_lineBytes;
    }
    for (int x = 0; x < m_width; ++x, in += m_sourceSamples) {
        // Only the first extra sample can be alpha; stepping by m_sourceSamples passes over the
        // rest.
        const uint8_t a = in[m_colourSamples];
        for (int s = 0; s < m_colourSamples; ++s)
            *line++ = on_white(in[s], a, m_alpha);
    }
    return m_lineBytes;
}
