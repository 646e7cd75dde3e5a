#include "compactpdf/rst/mrc/RstGenerateBackFromMask.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <new>

RstRoot* RstGenerateBackFromMask::create(RstRoot* page, RstRoot* widenedMask, RstRoot* mask,
                                         const RstFilterWindow& window) {
    constexpr const char* kText = "RstGenerateBackFromMask::create()";
    RstCreateGuard guard(page, widenedMask, mask);
    auto* p = dynamic_cast<RstRead*>(page);
    auto* w = dynamic_cast<RstRead*>(widenedMask);
    auto* m = dynamic_cast<RstRead*>(mask);
    if (p == nullptr || w == nullptr || m == nullptr || !window.valid()) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader ph(p);
    const RstHeader wh(w);
    const RstHeader mh(m);
    if (!rst_mrc_internal::is_plain(ph, 8, 3) || ph.color_type == nullptr || !ph.color_type->is_lab() ||
        !rst_mrc_internal::is_plain(wh, 8, 1) || !rst_mrc_internal::is_plain(mh, 8, 1) ||
        !rst_mrc_internal::same_size(ph, wh) || !rst_mrc_internal::same_size(ph, mh)) {
        rst_mrc_internal::report(INVALID_DATA, kText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstGenerateBackFromMask(std::vector<RstRead*>{p, w, m}, window),
                          guard);
}

int RstGenerateBackFromMask::read(uint8_t* line) {
    if (m_line >= m_height || !m_rings->advance())
        return 0;
    const int32_t ay = m_window.anchor_y;
    const int32_t ax = m_window.anchor_x;
    const RstRingBuffer& pageRing = m_rings->ring(0);
    const RstRingBuffer& widenedRing = m_rings->ring(1);
    const RstRingBuffer& maskRing = m_rings->ring(2);
    const uint8_t* page = pageRing.row(ay);
    const uint8_t* widened = widenedRing.row(ay);
    uint8_t colour[3] = {255, 128, 96};

    // The rounded mean of the window's page pixels whose value in ring is 0; false when there are none.
    auto mean_outside = [&](const RstRingBuffer& ring, int32_t x) {
        uint32_t sums[3] = {0, 0, 0};
        uint32_t n = 0;
        for (int32_t wy = 0; wy < m_window.height; ++wy) {
            const uint8_t* m = ring.row(wy);
            const uint8_t* p = pageRing.row(wy);
            for (int32_t wx = 0; wx < m_window.width; ++wx) {
                const size_t k = size_t(x + wx);
                if (m[k] != 0)
                    continue;
                ++n;
                for (size_t c = 0; c < 3; ++c)
                    sums[c] += p[k * 3 + c];
            }
        }
        if (n == 0)
            return false;
        for (size_t c = 0; c < 3; ++c)
            colour[c] = static_cast<uint8_t>(((sums[c] * 4096u) / n + 2048u) >> 12);
        return true;
    };

    for (int32_t x = 0; x < m_width; ++x) {
        uint8_t* out = line + size_t(x) * 3;
        const size_t k = size_t(x + ax); // pixel x in the widened ring lines
        if (widened[k] == 255) {
            if (!mean_outside(widenedRing, x))
                mean_outside(maskRing, x);
            out[0] = colour[0];
            out[1] = colour[1];
            out[2] = colour[2];
        } else {
            out[0] = page[k * 3];
            out[1] = page[k * 3 + 1];
            out[2] = page[k * 3 + 2];
        }
    }
    ++m_line;
    return m_lineSize;
}
