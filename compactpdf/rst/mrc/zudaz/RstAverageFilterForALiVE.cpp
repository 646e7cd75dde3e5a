#include "compactpdf/rst/mrc/zudaz/RstAverageFilterForALiVE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <algorithm>
#include <new>

RstRoot* RstAverageFilterForALiVE::create(RstRoot* source, const RstFilterWindow& window) {
    constexpr const char* kText = "RstAverageFilterForALiVE::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || window.width < 1 || window.height < 1) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    if (!rst_mrc_internal::is_plain(RstHeader(reader), 8, 1)) {
        rst_mrc_internal::report(INVALID_DATA, kText);
        return nullptr;
    }
    if (window.width == 1 && window.height == 1) {
        guard.disarm();
        return source;
    }
    auto* node = new (std::nothrow) RstAverageFilterForALiVE(reader, window);
    return rst_create_end(node, guard);
}

RstAverageFilterForALiVE::RstAverageFilterForALiVE(RstRead* source, const RstFilterWindow& window)
    : RstProcess(source), m_windowWidth(static_cast<uint32_t>(window.width)),
      m_windowHeight(static_cast<uint32_t>(window.height)) {
    const RstHeader h(source);
    m_width = static_cast<uint32_t>(std::max(h.width, 0));
    m_height = static_cast<uint32_t>(std::max(h.height, 0));
}

bool RstAverageFilterForALiVE::initiate() {
    try {
        m_columnSums.assign(m_width, 0);
        // Only rows inside the image are ever held.
        m_rows.assign(std::min(m_windowHeight, std::max(m_height, 1u)), std::vector<uint8_t>(m_width));
        m_scratch.assign(std::max<size_t>(m_width, static_cast<size_t>(std::max(source()->line_bytes(), 0))),
                         0);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstAverageFilterForALiVE::initiate()");
        return false;
    }
    return true;
}

bool RstAverageFilterForALiVE::fetch_row(int64_t r) {
    // Rows arrive in order; a short line ends the image.
    if (source()->read(m_scratch.data()) < static_cast<int>(m_width))
        return false;
    std::copy_n(m_scratch.begin(), m_width, m_rows[static_cast<size_t>(r % m_rows.size())].begin());
    m_fetched = r + 1;
    return true;
}

void RstAverageFilterForALiVE::account_row(int64_t r, int sign) {
    const std::vector<uint8_t>& row = m_rows[static_cast<size_t>(r % m_rows.size())];
    if (sign > 0)
        for (uint32_t x = 0; x < m_width; ++x)
            m_columnSums[x] += row[x];
    else
        for (uint32_t x = 0; x < m_width; ++x)
            m_columnSums[x] -= row[x];
}

int RstAverageFilterForALiVE::read(uint8_t* line) {
    if (m_row >= m_height)
        return 0;
    const int64_t H = m_height;
    const int64_t ay = m_windowHeight / 2;
    const int64_t top = static_cast<int64_t>(m_row) - ay;
    const int64_t bottom = top + m_windowHeight - 1;
    // Which source rows the window covers: on the first row every row up to the bottom of the window;
    // later the row that leaves at the top goes before the one entering at the bottom takes its slot.
    if (m_row == 0) {
        for (int64_t r = 0; r <= std::min(bottom, H - 1); ++r) {
            if (!fetch_row(r))
                return 0;
            account_row(r, 1);
        }
    } else {
        if (top - 1 >= 0)
            account_row(top - 1, -1);
        if (bottom <= H - 1) {
            if (!fetch_row(bottom))
                return 0;
            account_row(bottom, 1);
        }
    }
    const uint64_t rowsInside =
        static_cast<uint64_t>(std::min(bottom, H - 1) - std::max<int64_t>(top, 0) + 1);

    // Slide along the row over the columns inside the image.
    const int64_t W = m_width;
    const int64_t ax = m_windowWidth / 2;
    uint64_t sum = 0;
    for (int64_t c = 0; c <= std::min<int64_t>(m_windowWidth - 1 - ax, W - 1); ++c)
        sum += m_columnSums[static_cast<size_t>(c)];
    for (int64_t x = 0; x < W; ++x) {
        const int64_t left = x - ax;
        const int64_t right = left + m_windowWidth - 1;
        if (x > 0) {
            if (left - 1 >= 0)
                sum -= m_columnSums[static_cast<size_t>(left - 1)];
            if (right <= W - 1)
                sum += m_columnSums[static_cast<size_t>(right)];
        }
        const uint64_t colsInside =
            static_cast<uint64_t>(std::min(right, W - 1) - std::max<int64_t>(left, 0) + 1);
        const uint64_t n = rowsInside * colsInside;
        line[x] = static_cast<uint8_t>((sum + n / 2) / n);
    }
    ++m_row;
    return line_bytes();
}

int RstAverageFilterForALiVE::skip(int n) {
    int done = 0;
    std::vector<uint8_t> line(m_width);
    while (done < n && read(line.data()) > 0)
        ++done;
    return done;
}

void RstAverageFilterForALiVE::reset() {
    std::fill(m_columnSums.begin(), m_columnSums.end(), 0);
    m_row = 0;
    m_fetched = 0;
    source()->reset();
}
