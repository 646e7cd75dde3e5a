#include "compactpdf/rst/mrc/zudaz/RstALiVEPatternMatch.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr const char* kMatchText = "RstALiVEPatternMatch::create()";

/// Sums of one window position: the core, and the inner and outer cells of each arm (index 1..4).
struct WindowSums {
    uint32_t smallest = 256;
    uint32_t coreAtSmallest = 0;
    uint32_t coreSum = 0, coreCount = 0, coreMax = 0;
    std::array<uint32_t, 5> innerSum{}, innerCount{}, outerSum{}, outerCount{};
};

uint32_t opposite(uint32_t arm) {
    static constexpr std::array<uint32_t, 5> kOpposite{0, 2, 1, 4, 3};
    return kOpposite[arm];
}

} // namespace

RstKernel RstALiVEPatternMatch::pattern(uint32_t kind) {
    // Rows top to bottom; 255 the core, n and -n the inner and outer cells of arm n (1 up, 2 down, 3 left,
    // 4 right).
    static constexpr int32_t kSmall[25] = {0, 0,  -1, 0, 0, 0, 0, 1, 0,  0, -3, 3, 255,
                                           4, -4, 0,  0, 2, 0, 0, 0, -2, 0, 0,  0};
    static constexpr int32_t kLarge[49] = {
        0,  0, -1,  -1,  -1,  0, 0,  //
        0,  0, 1,   1,   1,   0, 0,  //
        -3, 3, 255, 255, 255, 4, -4, //
        -3, 3, 255, 255, 255, 4, -4, //
        -3, 3, 255, 255, 255, 4, -4, //
        0,  0, 2,   2,   2,   0, 0,  //
        0,  0, -2,  -2,  -2,  0, 0,
    };
    RstKernel k;
    if (kind == 1)
        k.set(5, 5, 2, 2, kSmall);
    else
        k.set(7, 7, 3, 3, kLarge);
    return k;
}

RstALiVEMatchParam RstALiVEPatternMatch::parameters(uint32_t kind) {
    if (kind == 1)
        return {1, 70, 10, 100, 1};
    return {4, 120, 30, 100, 2};
}

RstRoot* RstALiVEPatternMatch::create(RstRoot* source, const RstKernel* kernel, const uint8_t* border,
                                      const RstALiVEMatchParam& param) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || kernel == nullptr || border == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kMatchText);
        return nullptr;
    }
    const int32_t K = kernel->width;
    bool hasCore = false;
    std::array<bool, 5> inner{}, outer{};
    if (K == kernel->height && K >= 5 && K % 2 == 1 && kernel->anchor_x == K / 2 &&
        kernel->anchor_y == K / 2 && kernel->entries.size() == static_cast<size_t>(K) * K) {
        for (int32_t code : kernel->entries) {
            if (code == 255)
                hasCore = true;
            else if (code >= 1 && code <= 4)
                inner[static_cast<size_t>(code)] = true;
            else if (code <= -1 && code >= -4)
                outer[static_cast<size_t>(-code)] = true;
        }
    }
    bool armsOk = true;
    for (size_t a = 1; a <= 4; ++a)
        armsOk = armsOk && inner[a] && outer[a];
    if (!hasCore || !armsOk || (param.kind != 1 && param.kind != 2)) {
        rst_mrc_internal::report(INVALID_PARAM, kMatchText);
        return nullptr;
    }
    if (!rst_mrc_internal::is_plain(RstHeader(reader), 8, 1)) {
        rst_mrc_internal::report(INVALID_DATA, kMatchText);
        return nullptr;
    }
    auto* node = new (std::nothrow) RstALiVEPatternMatch(reader, *kernel, border, param);
    return rst_create_end(node, guard);
}

RstALiVEPatternMatch::RstALiVEPatternMatch(RstRead* source, const RstKernel& kernel, const uint8_t* border,
                                           const RstALiVEMatchParam& param)
    : RstFilter<1>(source, RstFilterWindow{kernel.width, kernel.height, kernel.anchor_x, kernel.anchor_y},
                   border),
      m_kernel(kernel), m_param(param), m_k(static_cast<int32_t>(param.kind)),
      m_n(2 * static_cast<int32_t>(param.kind) + 1) {
    // The cells of each group, row by row: 0 the core, 1..4 the inner and 5..8 the outer arm cells.
    for (int32_t r = 0; r < kernel.height; ++r)
        for (int32_t c = 0; c < kernel.width; ++c) {
            const int32_t code = kernel.entries[static_cast<size_t>(r * kernel.width + c)];
            if (code == 255)
                m_cells[0].push_back({r, c});
            else if (code >= 1 && code <= 4)
                m_cells[static_cast<size_t>(code)].push_back({r, c});
            else if (code <= -1 && code >= -4)
                m_cells[static_cast<size_t>(4 - code)].push_back({r, c});
        }
}

bool RstALiVEPatternMatch::initiate() {
    if (!ok())
        return false;
    try {
        m_markWidth = static_cast<size_t>(m_width) + static_cast<size_t>(m_n) - 1;
        m_marks.assign(m_markWidth * static_cast<size_t>(m_n), 0);
        m_scratch.assign(m_width, 0);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstALiVEPatternMatch::initiate()");
        return false;
    }
    return true;
}

bool RstALiVEPatternMatch::match_at(uint32_t x, Corner& corner) const {
    const int32_t K = m_kernel.width;
    const std::vector<uint8_t*>& rows = m_ring->rows();
    auto pix = [&](int32_t r, int32_t c) -> uint32_t { return rows[static_cast<size_t>(r)][x + c]; };

    // 1. Sums of the core and the arms, and the smallest value with the number of core cells holding it
    //    (a count that does not depend on the order the cells are visited in).
    WindowSums s;
    uint32_t coreMin = 256, coreAtMin = 0;
    for (const Cell& cell : m_cells[0]) {
        const uint32_t v = pix(cell.r, cell.c);
        s.coreSum += v;
        if (v > s.coreMax)
            s.coreMax = v;
        if (v < coreMin) {
            coreMin = v;
            coreAtMin = 1;
        } else if (v == coreMin) {
            ++coreAtMin;
        }
    }
    s.coreCount = static_cast<uint32_t>(m_cells[0].size());
    // 3 (first half). The core alone must be uniform and above white; most positions end here.
    const uint32_t contrast = m_param.contrast;
    const uint32_t F = s.coreSum / s.coreCount;
    if (s.coreMax - F > m_param.spread || F <= contrast)
        return false;
    uint32_t otherMin = 256;
    for (size_t arm = 1; arm <= 4; ++arm) {
        for (const Cell& cell : m_cells[arm]) {
            const uint32_t v = pix(cell.r, cell.c);
            s.innerSum[arm] += v;
            otherMin = v < otherMin ? v : otherMin;
        }
        for (const Cell& cell : m_cells[arm + 4]) {
            const uint32_t v = pix(cell.r, cell.c);
            s.outerSum[arm] += v;
            otherMin = v < otherMin ? v : otherMin;
        }
        s.innerCount[arm] = static_cast<uint32_t>(m_cells[arm].size());
        s.outerCount[arm] = static_cast<uint32_t>(m_cells[arm + 4].size());
    }
    s.smallest = coreMin < otherMin ? coreMin : otherMin;
    s.coreAtSmallest = coreMin == s.smallest ? coreAtMin : 0;
    // 2, 3. Few core cells at the window's smallest value, and that value below white's contrast.
    if (s.coreAtSmallest >= m_param.core_limit || s.smallest >= 255 - contrast)
        return false;
    // 4. The lightest arm.
    std::array<uint32_t, 5> a{};
    uint32_t m = 256, j = 0;
    for (uint32_t arm = 1; arm <= 4; ++arm) {
        a[arm] = s.innerSum[arm] / s.innerCount[arm];
        if (a[arm] < m) {
            m = a[arm];
            j = arm;
        }
    }
    if (m >= 255 - contrast || F <= m + contrast)
        return false;
    // 5, 6. A straight piece across the direction arm and its opposite.
    const uint32_t d = (m == 0 || j == 4) ? j : 4;
    const uint32_t o = opposite(d);
    const uint32_t A = a[d];
    const uint32_t B = a[o];
    if (F > B && F - B > contrast && static_cast<uint32_t>(std::abs(int(A) - int(B))) <= m_param.balance) {
        corner = Corner::Centre;
        return true;
    }
    // 7. A bend: the opposite arm's outer cells extended by one of two candidate cells.
    struct Bend {
        Cell p, q;             // candidates
        uint32_t pArm, qArm;   // the side arm joining F' with the opposite arm
        Cell pExtra, qExtra;   // extra cell of F'
        Cell pAExtra, qAExtra; // extra cell of A'
        Corner pCorner, qCorner;
    };
    const int32_t e = K - 1, f = K - 2;
    Bend b{};
    switch (d) {
    case 1:
        b = {{e, 1}, {e, f}, 3, 4, {f, 1}, {f, f}, {1, 1}, {1, f}, Corner::BottomLeft, Corner::BottomRight};
        break;
    case 2:
        b = {{0, 1}, {0, f}, 3, 4, {1, 1}, {1, f}, {f, 1}, {f, f}, Corner::TopLeft, Corner::TopRight};
        break;
    case 3:
        b = {{1, e}, {f, e}, 1, 2, {1, f}, {f, f}, {1, 1}, {f, 1}, Corner::TopRight, Corner::BottomRight};
        break;
    default:
        b = {{1, 0}, {f, 0}, 1, 2, {1, 1}, {f, 1}, {1, 1}, {f, 1}, Corner::TopLeft, Corner::BottomLeft};
        break;
    }
    const uint32_t P = (pix(b.p.r, b.p.c) + s.outerSum[o]) / (s.outerCount[o] + 1);
    const uint32_t Q = (pix(b.q.r, b.q.c) + s.outerSum[o]) / (s.outerCount[o] + 1);
    const bool pWins = P < Q;
    const uint32_t L = pWins ? P : Q;
    const uint32_t side = pWins ? b.pArm : b.qArm;
    const Cell extra = pWins ? b.pExtra : b.qExtra;
    const Cell aExtra = pWins ? b.pAExtra : b.qAExtra;
    const uint32_t Fb = (pix(extra.r, extra.c) + s.innerSum[o] + s.innerSum[side] + s.coreSum) /
                        (s.innerCount[o] + s.innerCount[side] + s.coreCount + 1);
    const uint32_t Ab = (pix(aExtra.r, aExtra.c) + s.innerSum[d]) / (s.innerCount[d] + 1);
    if (Fb > L && Fb - L > contrast && static_cast<uint32_t>(std::abs(int(Ab) - int(L))) <= m_param.balance) {
        corner = pWins ? b.pCorner : b.qCorner;
        return true;
    }
    return false;
}

void RstALiVEPatternMatch::mark(int64_t centreRow, uint32_t x, Corner corner) {
    // Indexes 0..n-1 stand for rows centre - k .. centre + k and columns x - k .. x + k.
    const int32_t last = m_n - 1;
    const bool top = corner == Corner::TopLeft || corner == Corner::TopRight;
    const bool bottom = corner == Corner::BottomLeft || corner == Corner::BottomRight;
    const bool left = corner == Corner::TopLeft || corner == Corner::BottomLeft;
    const bool right = corner == Corner::TopRight || corner == Corner::BottomRight;
    const int32_t r0 = top ? 0 : 1;
    const int32_t r1 = bottom ? last : last - 1;
    const int32_t c0 = left ? 0 : 1;
    const int32_t c1 = right ? last : last - 1;
    for (int32_t i = r0; i <= r1; ++i) {
        const int64_t row = centreRow - m_k + i;
        if (row < 0 || row >= static_cast<int64_t>(m_height))
            continue; // marks outside the image are dropped
        // The mark line keeps k margin bytes on each side, so column x - k + i lies at x + i.
        std::memset(mark_line(row) + x + static_cast<size_t>(c0), 255, static_cast<size_t>(c1 - c0 + 1));
    }
}

bool RstALiVEPatternMatch::evaluate_row() {
    if (m_evaluated >= static_cast<int64_t>(m_height))
        return true; // windows centred below the image find nothing new
    if (!m_ring->advance())
        return false;
    for (uint32_t x = 0; x < m_width; ++x) {
        Corner corner;
        if (match_at(x, corner))
            mark(m_evaluated, x, corner);
    }
    ++m_evaluated;
    return true;
}

int RstALiVEPatternMatch::read(uint8_t* line) {
    if (m_row >= m_height)
        return 0;
    // Row y is complete once the window centred on row y + k has been evaluated.
    while (m_evaluated <= static_cast<int64_t>(m_row) + m_k && m_evaluated < static_cast<int64_t>(m_height))
        if (!evaluate_row())
            return 0;
    uint8_t* marks = mark_line(m_row);
    std::memcpy(line, marks + m_k, m_width);
    std::memset(marks, 0, m_markWidth);
    ++m_row;
    return line_bytes();
}

int RstALiVEPatternMatch::skip(int n) {
    int done = 0;
    while (done < n && read(m_scratch.data()) > 0)
        ++done;
    return done;
}

void RstALiVEPatternMatch::reset() {
    RstFilter<1>::reset();
    std::fill(m_marks.begin(), m_marks.end(), 0);
    m_evaluated = 0;
    m_row = 0;
}
