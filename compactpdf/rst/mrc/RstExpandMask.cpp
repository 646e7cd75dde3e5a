#include "compactpdf/rst/mrc/RstExpandMask.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <cstring>
#include <new>

namespace {
// 9 rows (4 above and 4 below the current one) and 2 columns each side, 0 outside the image.
constexpr RstFilterWindow kExpandWindow{5, 9, 2, 4};
constexpr uint8_t kExpandFill = 0;
} // namespace

RstRoot* RstExpandMask::create(RstRoot* mask) {
    constexpr const char* kText = "RstExpandMask::create()";
    RstCreateGuard guard(mask);
    RstRead* reader = rst_mrc_internal::mask_reader(mask, kText);
    if (reader == nullptr)
        return nullptr;
    auto* node = new (std::nothrow) RstExpandMask(reader);
    if (node != nullptr && !node->ok()) {
        delete node;
        return nullptr;
    }
    return rst_create_end(node, guard);
}

RstExpandMask::RstExpandMask(RstRead* mask) : RstFilter<1>(mask, kExpandWindow, &kExpandFill), m_stride(0) {}

bool RstExpandMask::initiate() {
    m_stride = size_t(m_width) + 4;
    try {
        m_groupLines.assign(25 * m_stride, 0);
        m_scratch.resize(m_width > 0 ? m_width : 1);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstExpandMask::initiate()");
        return false;
    }
    return true;
}

void RstExpandMask::make_group(int32_t c, int32_t r) {
    // Ring row of image row q while the ring is centred on r.
    auto ring = [this, r](int32_t q) { return m_ring->row(q - r + 4); };
    for (int32_t q = c - 2; q <= c + 2; ++q)
        std::memcpy(group_line(c, q), ring(q), m_stride);
    const uint8_t* above = ring(c - 1);
    const uint8_t* centre = ring(c);
    const uint8_t* below = ring(c + 1);
    for (uint32_t x = 0; x < m_width; ++x) {
        const size_t k = size_t(x) + 2; // column of pixel x in the widened lines
        if (centre[k] != 255)
            continue;
        const bool connected = above[k - 1] == 255 || above[k] == 255 || above[k + 1] == 255 ||
                               centre[k - 1] == 255 || centre[k + 1] == 255 || below[k - 1] == 255 ||
                               below[k] == 255 || below[k + 1] == 255;
        const uint8_t value = connected ? 255 : 0;
        for (int32_t q = c - 2; q <= c + 2; ++q)
            std::memset(group_line(c, q) + k - 2, value, 5);
    }
}

int RstExpandMask::read(uint8_t* line) {
    if (m_lineCounter >= m_height || !m_ring->advance())
        return 0;
    const int32_t r = static_cast<int32_t>(m_lineCounter);
    if (r == 0) {
        for (int32_t c = -2; c <= 2; ++c)
            make_group(c, r);
    } else {
        make_group(r + 2, r);
    }
    for (uint32_t x = 0; x < m_width; ++x) {
        const size_t k = size_t(x) + 2;
        uint8_t out = 0;
        for (int32_t c = r - 2; c <= r + 2 && out == 0; ++c)
            if (group_line(c, r)[k] == 255)
                out = 255;
        line[x] = out;
    }
    ++m_lineCounter;
    return static_cast<int>(m_width);
}

int RstExpandMask::skip(int n) {
    int skipped = 0;
    while (skipped < n && read(m_scratch.data()) > 0)
        ++skipped;
    return skipped;
}

void RstExpandMask::reset() {
    RstFilter<1>::reset();
    std::fill(m_groupLines.begin(), m_groupLines.end(), 0);
}
