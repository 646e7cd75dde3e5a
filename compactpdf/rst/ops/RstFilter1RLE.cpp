/*
 * Dilates or erodes 1-bit run-length images with a square of 2n + 1 pixels, working on run ends
 * instead of pixels. The work is split by axis: load_row widens or narrows the runs of a source
 * row as it enters the window, and read then combines the window's rows, by union for dilation and
 * by intersection for erosion. fill_window has to prime the window before the first read, which
 * initiate and reset see to. Source rows are pulled strictly in sequence, n rows ahead of the one
 * delivered.
 */
#include "compactpdf/rst/ops/RstFilter1RLE.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstPixelNot.h"
#include "compactpdf/rst/ops/RstRLERunSet.h"
#include "compactpdf/rst/ops/RunLineCheck.h"

#include <algorithm>
#include <new>

namespace {

/// Widens (n > 0) or narrows (n < 0) every run by |n| columns each side, clamped to the line; runs that
/// come to overlap or touch merge, runs that shrink away vanish.
void shift_runs(std::vector<RstRLERun>& runs, int32_t n, int32_t width) {
    std::vector<RstRLERun> out;
    for (const RstRLERun& r : runs) {
        const int32_t s = std::clamp(r.start - n, 0, width - 1);
        const int32_t e = std::clamp(r.end + n, 0, width - 1);
        // Erosion drops a run of 2|n| pixels or fewer: with n = -3, columns 3 to 8 vanish, while 3
        // to 9 shrink to the single column 6.
        if (e < s || (n < 0 && r.end - r.start + 1 <= -2 * n)) {
            continue;
        }
        // With n = 1, runs 3 to 5 and 8 to 9 become 2 to 6 and 7 to 10, which touch and merge into
        // 2 to 10. Only the last output run is compared, so the input must be in ascending order.
        if (!out.empty() && s <= out.back().end + 1) {
            out.back().end = std::max(out.back().end, e);
        } else {
            out.push_back({s, e});
        }
    }
    runs.swap(out);
}

template <class Node> RstRoot* create_filter(RstRoot* source, uint32_t n, bool dilate, const char* text) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    // The cast also yields null for a null source, so this test has to come before the header is
    // read.
    if (reader == nullptr || n == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        h.coding != RstHeader::CODING_RLE_BILEVEL || h.width < 1 || h.height < 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    // An n below the width also fits int32_t, which load_row needs when it casts n and negates it
    // for erosion.
    if (n >= static_cast<uint32_t>(h.width)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstRLELineEx::sifht_x()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) Node(reader, n, dilate), guard);
}

} // namespace

RstFilter1RLE::RstFilter1RLE(RstRead* source, uint32_t n, bool dilate)
    : RstProcess(source), m_n(n), m_dilate(dilate) {
    const RstHeader h(source);
    m_width = h.width;
    m_height = static_cast<uint32_t>(h.height);
    // Combining rows can give more runs than any single source row has, so the source's line size
    // alone is not enough.
    m_lineBytes = std::max(source->line_bytes(), RstRLELine::max_line_size(m_width));
}

// row only decides whether the image has ended; the data is whatever the source delivers next.
// Calls must therefore go through the rows in order, without gaps.
bool RstFilter1RLE::load_row(uint32_t row, std::vector<RstRLERun>& runs) {
    runs.clear();
    if (row >= m_height) {
        return true; // beyond the image: an empty line
    }
    const int got = source()->read(m_input.data());
    const int32_t count = got <= 0 ? -1 : rstops::checked_runs(m_input.data(), got, m_width);
    if (count < 0) {
        return false;
    }
    ++m_loaded;
    runs = rstops::load_runs(m_input.data(), count);
    shift_runs(runs, m_dilate ? static_cast<int32_t>(m_n) : -static_cast<int32_t>(m_n), m_width);
    return true;
}

bool RstFilter1RLE::fill_window() {
    // Rows 0 to n - 1 go one slot below their final place because read rotates before it combines.
    // With n = 2, rows 0 and 1 start in slots 3 and 4; the first read moves them to 2 and 3 and
    // loads row 2 into slot 4, leaving row 0 in the centre.
    m_window.assign(2 * m_n + 1, {});
    for (uint32_t k = 0; k < m_n; ++k) {
        if (!load_row(k, m_window[m_n + 1 + k])) {
            RstEnvironment::instance()->report(this, INVALID_DATA, "RstFilter1RLE::initiate()");
            return false;
        }
    }
    return true;
}

bool RstFilter1RLE::initiate() {
    try {
        m_input.assign(static_cast<size_t>(std::max(source()->line_bytes(), 8)), 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstFilter1RLE::initiate()");
        return false;
    }
    return fill_window();
}

int RstFilter1RLE::read(uint8_t* line) {
    if (m_delivered >= m_height) {
        return 0;
    }
    // The window moves one row down: the oldest line leaves, row (delivered + n) enters.
    std::rotate(m_window.begin(), m_window.begin() + 1, m_window.end());
    if (!load_row(m_delivered + m_n, m_window.back())) {
        RstEnvironment::instance()->report(this, INVALID_DATA, "RstFilter1RLE::read()");
        return 0;
    }
    ++m_delivered;
    // One empty row empties an intersection, so erosion clears the first and last n output rows.
    std::vector<RstRLERun> out = m_window[0];
    for (size_t k = 1; k < m_window.size(); ++k) {
        out = m_dilate ? rst_run_set::unite(out, m_window[k]) : rst_run_set::intersect(out, m_window[k]);
    }
    return rstops::store_runs(out, line);
}

int RstFilter1RLE::skip(int m) {
    if (m <= 0 || m_delivered >= m_height) {
        return 0;
    }
    uint32_t wanted = static_cast<uint32_t>(m);
    // With 10 rows and 4 delivered, skip(6) is cut to 5, leaving row 9 to be read.
    if (m_delivered + wanted >= m_height) {
        wanted = m_height - m_delivered - 1; // the last row is always read
    }
    std::vector<uint8_t> scratch(static_cast<size_t>(m_lineBytes));
    uint32_t skipped = 0;
    // Skipping goes through read because the window must take in every source row.
    while (skipped < wanted && read(scratch.data()) > 0) {
        ++skipped;
    }
    return static_cast<int>(skipped);
}

void RstFilter1RLE::reset() {
    // The source must be rewound first, since fill_window reads from it at once.
    source()->reset();
    m_delivered = 0;
    m_loaded = 0;
    fill_window();
}

RstRoot* RstExpansionFilter1RLE::create(RstRoot* source, uint32_t n) {
    return create_filter<RstExpansionFilter1RLE>(source, n, true, "RstExpansionFilter1RLE::create()");
}

RstRoot* RstShrinkFilter1RLE::create(RstRoot* source, uint32_t n) {
    constexpr const char* kText = "RstShrinkFilter1RLE::create()";
    // A null source or n = 0 falls through to create_filter, which reports it under the shrink
    // text.
    if (source != nullptr && n != 0 && RstHeader(source).color_type == RstColorType::gray()) {
        // 1 is white here: erode the ink by dilating the paper.
        RstCreateGuard guard(source);
        RstRoot* inverted = RstPixelNot::create(source);
        RstRoot* grown = inverted == nullptr ? nullptr : RstExpansionFilter1RLE::create(inverted, n);
        RstRoot* result = grown == nullptr ? nullptr : RstPixelNot::create(grown);
        if (result != nullptr) {
            guard.disarm();
        }
        return result;
    }
    return create_filter<RstShrinkFilter1RLE>(source, n, false, kText);
}
