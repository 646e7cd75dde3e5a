/*
 * Cuts the value runs of a label image down to the columns that a bilevel run mask sets. The
 * factory admits a matching pair, and initiate() allocates an input line for each and fixes the
 * output line size that read() relies on. read() fetches one line from both, validates them
 * completely, and then walks the two sorted run lists side by side. Both sources have to stay on
 * the same row, which is why skip() and reset() move them together.
 */
#include "compactpdf/rst/ops/RstPixelAndSameSizeRLEN32_RLE1.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/ops/RstRLELineN.h"
#include "compactpdf/rst/ops/RunLineCheck.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const char* const kCreate = "RstPixelAndSameSizeRLEN32_RLE1::create()";

} // namespace

RstRoot* RstPixelAndSameSizeRLEN32_RLE1::create(const std::vector<RstRoot*>& list) {
    RstCreateGuard guard(list);
    RstRead* labels = list.size() == 2 ? dynamic_cast<RstRead*>(list[0]) : nullptr;
    RstRead* mask = list.size() == 2 ? dynamic_cast<RstRead*>(list[1]) : nullptr;
    if (labels == nullptr || mask == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kCreate);
        return nullptr;
    }
    const RstHeader hl(labels);
    const RstHeader hm(mask);
    if (hl.width != hm.width || hl.height != hm.height || hl.samples_per_pixel != 1 ||
        hm.samples_per_pixel != 1 || hl.sample_format != RstHeader::SAMPLE_UNSIGNED ||
        hm.sample_format != RstHeader::SAMPLE_UNSIGNED || hl.bits_per_sample != 32 ||
        hl.coding != RstHeader::CODING_RLE_MULTI || hm.bits_per_sample != 1 ||
        hm.coding != RstHeader::CODING_RLE_BILEVEL) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kCreate);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstPixelAndSameSizeRLEN32_RLE1(labels, mask), guard);
}

RstPixelAndSameSizeRLEN32_RLE1::RstPixelAndSameSizeRLEN32_RLE1(RstRead* labels, RstRead* mask) {
    add_source(labels);
    add_source(mask);
    m_width = RstHeader(labels).width;
}

RstRead* RstPixelAndSameSizeRLEN32_RLE1::labels() const {
    return static_cast<RstRead*>(sources()[0]);
}
RstRead* RstPixelAndSameSizeRLEN32_RLE1::mask() const {
    return static_cast<RstRead*>(sources()[1]);
}

void RstPixelAndSameSizeRLEN32_RLE1::header(RstHeader& out) {
    out = RstHeader(labels());
}

int RstPixelAndSameSizeRLEN32_RLE1::line_bytes() {
    // Zero means not yet computed. A record takes 12 bytes, and the worst line has one run per
    // pixel plus the terminator: width 100 gives 12 * 101 = 1212. The sum is done in 64 bits and
    // capped so that it fits the int result.
    if (m_lineBytes == 0) {
        const int64_t full = 12 * (static_cast<int64_t>(std::max(m_width, 0)) + 1);
        m_lineBytes =
            static_cast<int>(std::max<int64_t>(labels()->line_bytes(), std::min<int64_t>(full, INT32_MAX)));
    }
    return m_lineBytes;
}

bool RstPixelAndSameSizeRLEN32_RLE1::initiate() {
    m_labelBytes = labels()->line_bytes();
    m_maskBytes = mask()->line_bytes();
    // Called for its side effect: read() passes m_lineBytes straight to the run writer, so the
    // field must be set by now.
    line_bytes();
    // The minimum sizes leave room for one label record of 12 bytes and one mask pair of 8.
    m_labelLine.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_labelBytes, 12))]);
    m_maskLine.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_maskBytes, 8))]);
    if (!m_labelLine || !m_maskLine) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstPixelBinaryOperation::initiate()");
        return false;
    }
    return true;
}

int RstPixelAndSameSizeRLEN32_RLE1::read(uint8_t* line) {
    const int nl = labels()->read(m_labelLine.get());
    const int nm = mask()->read(m_maskLine.get());
    if (nl <= 0 || nm <= 0) {
        return 0;
    }
    const int32_t maskRuns = rstops::checked_runs(m_maskLine.get(), std::min(nm, m_maskBytes), m_width);
    if (maskRuns < 0) {
        RstEnvironment::instance()->report(this, INVALID_DATA, "RstPixelAndSameSizeRLEN32_RLE1::read()");
        return 0;
    }
    const std::vector<RstRLERun> m = rstops::load_runs(m_maskLine.get(), maskRuns);

    // Label records up to the terminator, checked before any of them is used.
    std::vector<RstRLEValueRun> l;
    // Limited to the buffer size, and the division drops an incomplete tail: 30 bytes hold 2
    // records.
    const int records = std::min(nl, m_labelBytes) / 12;
    bool terminated = false;
    int32_t previousEnd = -1;
    for (int i = 0; i < records; ++i) {
        RstRLEValueRun r;
        std::memcpy(&r, m_labelLine.get() + 12 * static_cast<size_t>(i), 12);
        if (r.start == -1) {
            terminated = true;
            break;
        }
        // A run may start directly after the previous one, as 0..4 and 5..9 can carry different
        // labels, but it may not overlap it. The initial previousEnd of -1 lets the first run
        // start at column 0.
        if (r.start < 0 || r.end < r.start || r.end >= m_width || r.start <= previousEnd) {
            break;
        }
        previousEnd = r.end;
        l.push_back(r);
    }
    // A bad run and a missing terminator both arrive here, since either one leaves the loop with
    // the flag unset.
    if (!terminated) {
        RstEnvironment::instance()->report(this, INVALID_DATA, "RstPixelAndSameSizeRLEN32_RLE1::read()");
        return 0;
    }

    RstRLELineN<uint32_t> out(line, m_lineBytes);
    size_t i = 0;
    size_t j = 0;
    // Label run (7, 2, 9) against mask runs 0..3 and 6..12 gives (7, 2, 3) and then (7, 6, 9).
    while (i < l.size() && j < m.size()) {
        const int32_t h = std::max(l[i].start, m[j].start);
        const int32_t e = std::min(l[i].end, m[j].end);
        if (e >= h) {
            uint32_t v;
            std::memcpy(&v, l[i].value_slot, 4);
            out.push(v, h, e);
        }
        // The run that ends first cannot meet any later run of the other list, so it is the one to
        // leave behind; the longer one may still overlap the next. Equal ends finish both.
        if (l[i].end == m[j].end) {
            ++i;
            ++j;
        } else if (l[i].end < m[j].end) {
            ++i;
        } else {
            ++j;
        }
    }
    return out.close();
}

int RstPixelAndSameSizeRLEN32_RLE1::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    // The mask moves by the number of rows the labels really skipped, not by n, so the two stay in
    // step near the end of the image.
    const int r = labels()->skip(n);
    return mask()->skip(r);
}

void RstPixelAndSameSizeRLEN32_RLE1::reset() {
    labels()->reset();
    mask()->reset();
}
