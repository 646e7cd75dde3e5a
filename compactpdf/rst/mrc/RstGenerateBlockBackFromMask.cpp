#include "compactpdf/rst/mrc/RstGenerateBlockBackFromMask.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr const char* kBlockBackText = "RstGenerateBlockBackFromMask::create()";
} // namespace

RstRoot* RstGenerateBlockBackFromMask::create(RstRoot* page, RstRoot* mask, uint32_t blockWidth,
                                              uint32_t blockHeight) {
    using rst_mrc_internal::report;
    RstCreateGuard guard(page, mask);
    auto* p = dynamic_cast<RstRead*>(page);
    auto* m = dynamic_cast<RstRead*>(mask);
    if (p == nullptr || m == nullptr || blockWidth == 0 || blockHeight == 0) {
        report(INVALID_PARAM, kBlockBackText);
        return nullptr;
    }
    const RstHeader ph(p);
    const RstHeader mh(m);
    const RstColorType* ct = ph.color_type;
    const bool grey = ph.samples_per_pixel == 1 && ct != nullptr && (ct->is_gray() || ct->is_gray_reverse());
    const bool colour = ph.samples_per_pixel == 3 && ct != nullptr &&
                        (ct == RstLABColorType::itu_instance() || ct->is_ycbcr());
    if (!rst_mrc_internal::is_plain(ph, 8, ph.samples_per_pixel) || !(grey || colour) ||
        !rst_mrc_internal::is_plain(mh, 8, 1) || !rst_mrc_internal::same_size(ph, mh) || ph.width <= 0 ||
        ph.height <= 0) {
        report(INVALID_DATA, kBlockBackText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstGenerateBlockBackFromMask(p, m, blockWidth, blockHeight),
                          guard);
}

RstGenerateBlockBackFromMask::RstGenerateBlockBackFromMask(RstRead* page, RstRead* mask, uint32_t blockWidth,
                                                           uint32_t blockHeight)
    : m_bw(blockWidth), m_bh(blockHeight), m_pageLineBytes(page->line_bytes()),
      m_maskLineBytes(mask->line_bytes()) {
    const RstHeader h(page);
    m_width = static_cast<uint32_t>(h.width);
    m_height = static_cast<uint32_t>(h.height);
    m_samples = static_cast<uint32_t>(h.samples_per_pixel);
    m_area = m_bw * m_bh;
    m_blocksAcross = (m_width + m_bw - 1) / m_bw;
    m_paddedWidth = m_blocksAcross * m_bw;
    m_blocksDown = (m_height + m_bh - 1) / m_bh;
    m_outLineBytes = size_t(m_samples) * m_width;
    m_paddedLineBytes = size_t(m_samples) * m_paddedWidth;
    add_source(page);
    add_source(mask);
}

void RstGenerateBlockBackFromMask::header(RstHeader& out) {
    out = RstHeader(page());
}

bool RstGenerateBlockBackFromMask::initiate() {
    try {
        const RstHeader h(page());
        const RstColorType* ct = h.color_type;
        m_white.assign(m_samples, 255);
        if (m_samples == 1 && ct->is_gray_reverse())
            m_white[0] = 0;
        if (m_samples == 3)
            rst_mrc_internal::white_of(ct, m_white.data());
        for (auto& row : m_counts)
            row.assign(m_blocksAcross + 2, 0);
        for (auto& row : m_colours)
            row.resize(size_t(m_blocksAcross + 2) * m_samples);
        m_pageRow.resize(size_t(m_bh) * m_paddedLineBytes);
        m_maskRow.resize(size_t(m_bh) * m_paddedWidth);
        m_out.resize(2 * size_t(m_bh) * m_paddedLineBytes);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstGenerateBlockBackFromMask::initiate()");
        return false;
    }
    return start();
}

bool RstGenerateBlockBackFromMask::start() {
    m_delivered = m_rowsRead = m_blockRowsRead = 0;
    m_above = 0;
    m_middle = 1;
    m_below = 2;
    m_currentHalf = 0;
    m_fill = m_white;
    for (size_t i = 0; i < m_pageRow.size(); i += m_samples)
        std::memcpy(&m_pageRow[i], m_white.data(), m_samples);
    for (size_t i = 0; i < m_out.size(); i += m_samples)
        std::memcpy(&m_out[i], m_white.data(), m_samples);
    for (auto& row : m_colours)
        for (size_t i = 0; i < row.size(); i += m_samples)
            std::memcpy(&row[i], m_white.data(), m_samples);
    std::fill(m_maskRow.begin(), m_maskRow.end(), 0);
    for (auto& row : m_counts)
        std::fill(row.begin(), row.end(), 0);
    if (!read_block_row())
        return false;
    process_block_row();
    return true;
}

bool RstGenerateBlockBackFromMask::read_block_row() {
    for (uint32_t i = 0; i < m_bh; ++i) {
        uint8_t* pageLine = &m_pageRow[i * m_paddedLineBytes];
        uint8_t* maskLine = &m_maskRow[size_t(i) * m_paddedWidth];
        if (m_rowsRead < m_height) {
            if (page()->read(pageLine) != m_pageLineBytes || mask()->read(maskLine) != m_maskLineBytes)
                return false;
            ++m_rowsRead;
        } else {
            std::memset(maskLine, 0, m_paddedWidth);
            for (size_t x = 0; x < m_paddedLineBytes; x += m_samples)
                std::memcpy(pageLine + x, m_white.data(), m_samples);
        }
    }
    ++m_blockRowsRead;
    return true;
}

void RstGenerateBlockBackFromMask::process_block_row() {
    const size_t s = m_samples;
    for (uint32_t i = 0; i < m_blocksAcross; ++i) {
        const uint32_t x0 = i * m_bw;
        uint32_t j = 0;
        double sums[3] = {0, 0, 0};
        for (uint32_t y = 0; y < m_bh; ++y) {
            const uint8_t* maskLine = &m_maskRow[size_t(y) * m_paddedWidth];
            const uint8_t* pageLine = &m_pageRow[y * m_paddedLineBytes];
            for (uint32_t x = x0; x < x0 + m_bw; ++x) {
                if (maskLine[x] != 0)
                    continue;
                ++j;
                for (size_t c = 0; c < s; ++c)
                    sums[c] += pageLine[x * s + c];
            }
        }
        if (j > 0 && j < m_area) {
            // The background pixel nearest the mean of the block's background: the first of the nearest.
            double mean[3];
            for (size_t c = 0; c < s; ++c)
                mean[c] = sums[c] / j;
            double best = 195075.0;
            const uint8_t* chosen = nullptr;
            for (uint32_t y = 0; y < m_bh; ++y) {
                const uint8_t* maskLine = &m_maskRow[size_t(y) * m_paddedWidth];
                const uint8_t* pageLine = &m_pageRow[y * m_paddedLineBytes];
                for (uint32_t x = x0; x < x0 + m_bw; ++x) {
                    if (maskLine[x] != 0)
                        continue;
                    double d = 0;
                    for (size_t c = 0; c < s; ++c) {
                        const double diff = pageLine[x * s + c] - mean[c];
                        d += diff * diff;
                    }
                    if (d < best) {
                        best = d;
                        chosen = pageLine + x * s;
                    }
                }
            }
            if (chosen != nullptr)
                std::memcpy(m_fill.data(), chosen, s);
            for (uint32_t y = 0; y < m_bh; ++y) {
                const uint8_t* maskLine = &m_maskRow[size_t(y) * m_paddedWidth];
                uint8_t* pageLine = &m_pageRow[y * m_paddedLineBytes];
                for (uint32_t x = x0; x < x0 + m_bw; ++x)
                    if (maskLine[x] == 255)
                        std::memcpy(pageLine + x * s, m_fill.data(), s);
            }
        }
        std::memcpy(colour(m_below, i + 1), m_fill.data(), s);
        m_counts[m_below][i + 1] = static_cast<int32_t>(j);
    }
    const size_t half = size_t(m_bh) * m_paddedLineBytes;
    std::memcpy(&m_out[(1 - m_currentHalf) * half], m_pageRow.data(), half);
}

void RstGenerateBlockBackFromMask::fill_whole_foreground_blocks() {
    const size_t s = m_samples;
    const int32_t area = static_cast<int32_t>(m_area);
    const size_t half = size_t(m_bh) * m_paddedLineBytes;
    uint8_t* current = &m_out[m_currentHalf * half];
    for (uint32_t i = 0; i < m_blocksAcross; ++i) {
        const size_t k = i + 1;
        if (m_counts[m_middle][k] != 0)
            continue;
        const std::pair<size_t, size_t> neighbours[8] = {
            {m_middle, k - 1}, {m_middle, k + 1}, {m_above, k},     {m_below, k},
            {m_above, k - 1},  {m_above, k + 1},  {m_below, k - 1}, {m_below, k + 1},
        };
        const uint8_t* chosen = colour(m_middle, k - 1);
        for (const auto& n : neighbours) {
            const int32_t count = m_counts[n.first][n.second];
            if (count > 0 && count < area) {
                chosen = colour(n.first, n.second);
                break;
            }
        }
        std::memcpy(m_fill.data(), chosen, s);
        for (uint32_t y = 0; y < m_bh; ++y) {
            uint8_t* line = current + y * m_paddedLineBytes;
            for (uint32_t x = i * m_bw; x < (i + 1) * m_bw; ++x)
                std::memcpy(line + x * s, m_fill.data(), s);
        }
    }
}

int RstGenerateBlockBackFromMask::read(uint8_t* line) {
    if (m_delivered >= m_height)
        return 0;
    const uint32_t n = m_delivered;
    if (n % m_bh == 0) {
        m_currentHalf = 1 - m_currentHalf;
        const size_t oldAbove = m_above;
        m_above = m_middle;
        m_middle = m_below;
        m_below = oldAbove;
        if (m_blockRowsRead < m_blocksDown) {
            if (!read_block_row())
                return 0;
            process_block_row();
        } else {
            std::fill(m_counts[m_below].begin(), m_counts[m_below].end(), 0);
            for (size_t i = 0; i < m_colours[m_below].size(); i += m_samples)
                std::memcpy(&m_colours[m_below][i], m_white.data(), m_samples);
        }
        fill_whole_foreground_blocks();
    }
    const size_t half = size_t(m_bh) * m_paddedLineBytes;
    std::memcpy(line, &m_out[m_currentHalf * half + (n % m_bh) * m_paddedLineBytes], m_outLineBytes);
    ++m_delivered;
    return static_cast<int>(m_outLineBytes);
}

void RstGenerateBlockBackFromMask::reset() {
    page()->reset();
    mask()->reset();
    start();
}
