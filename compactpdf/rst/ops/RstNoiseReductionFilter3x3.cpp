/*
 * Clears set pixels that have too few set pixels around them. The factory checks the source, has
 * it expanded to one byte per pixel where needed and wraps it in the filter node. read() looks at
 * three rows of the ring for each output line and writes to line, not back into the ring, so one
 * decision does not influence the next.
 */
#include "compactpdf/rst/ops/RstNoiseReductionFilter3x3.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"

#include <new>

namespace {
constexpr uint8_t kZeroBorder[1] = {0};
} // namespace

RstRoot* RstNoiseReductionFilter3x3::create(RstRoot* source, uint32_t n) {
    constexpr const char* kText = "RstNoiseReductionFilter3x3::create()";
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr || n == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    // A window holds 9 pixels, so n = 9 would demand 10 and clear everything; such values switch
    // the filter off instead. This comes before the header test, so the source passes whatever its
    // format.
    if (n > 8) {
        guard.disarm();
        return source;
    }
    const RstHeader h(source);
    if ((h.bits_per_sample != 1 && h.bits_per_sample != 8) || h.samples_per_pixel != 1 ||
        h.sample_format != RstHeader::SAMPLE_UNSIGNED || h.coding != RstHeader::CODING_RAW || h.colormap ||
        h.width < 1) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kText);
        return nullptr;
    }
    RstRoot* expanded = RstConvertBits1To8::create(source, 0, 255);
    if (expanded == nullptr) {
        return nullptr;
    }
    RstCreateGuard inner(expanded);
    auto* node = new (std::nothrow) RstNoiseReductionFilter3x3(static_cast<RstRead*>(expanded), n);
    if (rst_create_end(node, inner) == nullptr) {
        return nullptr;
    }
    guard.disarm();
    return node;
}

RstNoiseReductionFilter3x3::RstNoiseReductionFilter3x3(RstRead* source, uint32_t n)
    : RstFilter<1>(source, RstFilterWindow{3, 3, 1, 1}, kZeroBorder), m_required(n + 1) {}

int RstNoiseReductionFilter3x3::read(uint8_t* line) {
    if (m_lineCounter >= m_height) {
        return 0;
    }
    if (!m_ring->advance()) {
        return 0;
    }
    const uint8_t* t = m_ring->row(0);
    const uint8_t* m = m_ring->row(1);
    const uint8_t* b = m_ring->row(2);
    for (uint32_t x = 0; x < m_width; ++x) {
        // One border byte precedes each row, so image column x sits at index x + 1 and its window
        // spans x to x + 2.
        const uint8_t centre = m[x + 1];
        if (centre == 0) {
            line[x] = 0;
            continue;
        }
        // The centre is known to be set here and counts as a fixed 1. With n = 2, m_required is 3:
        // two set neighbours keep the pixel, one does not.
        const uint32_t count = (t[x] != 0) + (t[x + 1] != 0) + (t[x + 2] != 0) + (m[x] != 0) + 1u +
                               (m[x + 2] != 0) + (b[x] != 0) + (b[x + 1] != 0) + (b[x + 2] != 0);
        line[x] = count >= m_required ? centre : 0;
    }
    ++m_lineCounter;
    return line_bytes();
}
