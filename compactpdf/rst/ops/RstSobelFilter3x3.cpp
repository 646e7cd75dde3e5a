/*
 * Computes a Sobel magnitude in one direction for each pixel of a one-channel image. The factories
 * check the source, bring it to one byte per pixel and build the horizontal or vertical form.
 * read() then slides a three-row window down by one row per call and leaves the weighted sum to
 * the form's gradient().
 */
#include "compactpdf/rst/ops/RstSobelFilter3x3.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

/// The shared argument tests: -2 for a null source, -3 for another layout.
bool sobel_source_ok(RstRoot* source, const char* text) {
    // Tested before the header is read; the cast also gives null for a node that is not an
    // RstRead.
    if (dynamic_cast<RstRead*>(source) == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return false;
    }
    const RstHeader h(source);
    if ((h.bits_per_sample != 1 && h.bits_per_sample != 8) || h.samples_per_pixel != 1 ||
        h.sample_format != RstHeader::SAMPLE_UNSIGNED || h.coding != RstHeader::CODING_RAW || h.colormap ||
        h.width < 1) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return false;
    }
    return true;
}

} // namespace

RstRoot* RstSobelFilter3x3::create(RstRoot* source, int direction) {
    RstCreateGuard guard(source);
    if (!sobel_source_ok(source, "RstSobelFilter3x3::create()")) {
        return nullptr;
    }
    RstRoot* node = direction == 1 ? RstSobelFilter3x3Horizontal::create(source)
                                   : RstSobelFilter3x3Vertical::create(source);
    if (node != nullptr) {
        guard.disarm();
    }
    return node;
}

template <class T> RstRoot* RstSobelFilter3x3::create_form(RstRoot* source, const char* text) {
    RstCreateGuard guard(source);
    if (!sobel_source_ok(source, text)) {
        return nullptr;
    }
    // gradient() works on bytes, so a 1-bit source has to be expanded before the node is built on
    // it.
    RstRoot* expanded = RstConvertBits1To8::create(source, 0, 255);
    if (expanded == nullptr) {
        return nullptr;
    }
    RstCreateGuard inner(expanded);
    T* node = new (std::nothrow) T(static_cast<RstRead*>(expanded));
    if (rst_create_end(node, inner) == nullptr) {
        return nullptr;
    }
    guard.disarm();
    return node;
}

RstRoot* RstSobelFilter3x3Horizontal::create(RstRoot* source) {
    return create_form<RstSobelFilter3x3Horizontal>(source, "RstSobelFilter3x3Horizontal::create()");
}

RstRoot* RstSobelFilter3x3Vertical::create(RstRoot* source) {
    return create_form<RstSobelFilter3x3Vertical>(source, "RstSobelFilter3x3Vertical::create()");
}

int RstSobelFilter3x3::read(uint8_t* line) {
    if (m_lineCounter >= m_height) {
        return 0;
    }
    if (!m_ring->advance()) {
        return 0;
    }
    // Fetched anew after each advance(), which rotates the line pointers.
    const uint8_t* top = m_ring->row(0);
    const uint8_t* middle = m_ring->row(1);
    const uint8_t* bottom = m_ring->row(2);
    // The lines carry one border pixel on the left, so top + x is the column left of pixel x and
    // index 1 of the window is x itself. The magnitude can reach 4 * 255 = 1020, hence the clamp.
    for (uint32_t x = 0; x < m_width; ++x) {
        line[x] = static_cast<uint8_t>(std::min<uint32_t>(gradient(top + x, middle + x, bottom + x), 255));
    }
    ++m_lineCounter;
    return line_bytes();
}

// The middle row has weight 0 and stays unnamed. A top row of 10, 20, 30 over a bottom row of
// zeros gives 10 + 40 + 30 = 80; with the rows swapped the sum is -80 and the answer still 80.
uint32_t RstSobelFilter3x3Horizontal::gradient(const uint8_t* t, const uint8_t*, const uint8_t* b) const {
    const int g = t[0] + 2 * t[1] + t[2] - b[0] - 2 * b[1] - b[2];
    return static_cast<uint32_t>(std::abs(g));
}

// Left column minus right column: all 10 on the left and all 60 on the right give 40 - 240 = -200,
// answered as 200.
uint32_t RstSobelFilter3x3Vertical::gradient(const uint8_t* t, const uint8_t* m, const uint8_t* b) const {
    const int g = t[0] + 2 * m[0] + b[0] - t[2] - 2 * m[2] - b[2];
    return static_cast<uint32_t>(std::abs(g));
}
