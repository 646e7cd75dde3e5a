/*
 * Erodes runs of 255 by looking at five pixels at a time, so no run length has to be known in
 * advance. shrink_step decides one pixel along one direction and uses a small state to make sure
 * that a short run keeps one pixel. read applies it along the row and, on request, down the
 * columns, where the states live on between lines. Lines must therefore pass through read in
 * order, which skip and reset take care of.
 */
#include "compactpdf/rst/mrc/RstShrinkMask.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <cstring>
#include <new>

namespace {

constexpr RstFilterWindow kShrinkWindow{5, 5, 2, 2};
constexpr uint8_t kShrinkFill = 0;

/// One step of the run erosion over the five pixels p0 p1 c p3 p4 (c the pixel itself) along one
/// direction; state carries, along that direction, whether the run's first kept pixel is still due.
uint8_t shrink_step(uint8_t p0, uint8_t p1, uint8_t c, uint8_t p3, uint8_t p4, uint8_t& state) {
    // Leaving a run clears the state, so nothing carries over into the next run in this direction.
    if (c != 255) {
        state = 0;
        return c;
    }
    if (p0 != 0 && p0 != 255)
        return 255;
    // First pixel of a run: it goes if the run continues, and stays if it is the whole run.
    if (p1 == 0)
        return p3 == 255 ? 0 : 255;
    if (p1 != 255)
        return 255;
    if (p0 == 255) {
        if (p3 == 0)
            return 0;
        if (p3 != 255)
            return 255;
        // At least two more pixels follow, so this one is kept and the state cleared. In a run of
        // seven, pixels 3, 4 and 5 take this path.
        if (p4 == 255) {
            state = 0;
            return 255;
        }
        if (p4 != 0)
            return 255;
        // Second pixel from the end. State 0 means an earlier pixel was kept, so this one goes;
        // state 1 means a run of exactly four, whose first two pixels are gone, so this third one
        // must stay.
        if (state == 0)
            return 0;
        if (state == 1) {
            state = 0;
            return 255;
        }
        return 255;
    }
    // p0 == 0, p1 == 255: the second pixel of a run.
    if (p3 != 255)
        return 255;
    // The run has four pixels or more, so a later one can be kept and the state notes that it is
    // due. In a run of three this second pixel stays instead.
    if (p4 == 255) {
        state = 1;
        return 0;
    }
    return 255;
}

} // namespace

RstRoot* RstShrinkMask::create(RstRoot* mask, bool bothDirections) {
    constexpr const char* kText = "RstShrinkMask::create()";
    RstCreateGuard guard(mask);
    RstRead* reader = rst_mrc_internal::mask_reader(mask, kText);
    if (reader == nullptr)
        return nullptr;
    auto* node = new (std::nothrow) RstShrinkMask(reader, bothDirections);
    if (node != nullptr && !node->ok()) {
        delete node;
        return nullptr;
    }
    return rst_create_end(node, guard);
}

RstShrinkMask::RstShrinkMask(RstRead* mask, bool bothDirections)
    : RstFilter<1>(mask, kShrinkWindow, &kShrinkFill), m_bothDirections(bothDirections) {}

bool RstShrinkMask::initiate() {
    if (!m_bothDirections)
        return true;
    const size_t n = m_width > 0 ? m_width : 1;
    // Zeroed, because no column has a kept pixel due above the first line.
    m_columnStates.reset(new (std::nothrow) uint8_t[n]());
    if (!m_columnStates) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstShrinkMask::initiate()");
        return false;
    }
    return true;
}

int RstShrinkMask::read(uint8_t* line) {
    if (m_lineCounter >= m_height || !m_ring->advance())
        return 0;
    // Window rows 0..4 stand for image rows y-2..y+2; pixel x of the image sits at column x + 2 of each.
    const uint8_t* r0 = m_ring->row(0);
    const uint8_t* r1 = m_ring->row(1);
    const uint8_t* r2 = m_ring->row(2);
    const uint8_t* r3 = m_ring->row(3);
    const uint8_t* r4 = m_ring->row(4);
    // Starts afresh on every line, as horizontal runs do not continue from one line to the next.
    uint8_t rowState = 0;
    for (uint32_t x = 0; x < m_width; ++x) {
        const uint8_t* p = r2 + x;
        uint8_t out = shrink_step(p[0], p[1], p[2], p[3], p[4], rowState);
        if (m_bothDirections) {
            const uint32_t k = x + 2;
            const uint8_t vertical = shrink_step(r0[k], r1[k], r2[k], r3[k], r4[k], m_columnStates[x]);
            // A 3 x 3 block keeps its middle column in the horizontal pass and its middle row in
            // the vertical one, so just the centre remains.
            out = (out == 255 && vertical == 255) ? 255 : 0;
        }
        line[x] = out;
    }
    ++m_lineCounter;
    return static_cast<int>(m_width);
}

int RstShrinkMask::skip(int n) {
    // The horizontal pass carries nothing between lines, so the base class may skip without
    // running it.
    if (!m_bothDirections)
        return RstFilter<1>::skip(n);
    if (!m_scratch) {
        m_scratch.reset(new (std::nothrow) uint8_t[m_width > 0 ? m_width : 1]);
        if (!m_scratch) {
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstShrinkMask::skip()");
            return 0;
        }
    }
    int skipped = 0;
    while (skipped < n && read(m_scratch.get()) > 0)
        ++skipped;
    return skipped;
}

void RstShrinkMask::reset() {
    RstFilter<1>::reset();
    if (m_columnStates)
        std::memset(m_columnStates.get(), 0, m_width);
}
