/*
 * Counts the set pixels of a bilevel image per column and per row, then hands the same lines on
 * unchanged. The counting happens in initiate, which reads the source to its last row and writes
 * into the caller's record. That leaves the source at its end, so a flag records that a rewind is
 * owed, and the first read or skip carries it out. Raw lines are converted to runs for counting,
 * while run lines are counted directly.
 */
#include "compactpdf/rst/mrc/label/RstProjectionDistribution.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/ops/RstBitsToRLE.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <algorithm>
#include <new>
#include <vector>

RstProjectionDistribution* RstProjectionDistribution::create(RstRoot* source, RstProjectionData* data) {
    constexpr const char* kText = "RstProjectionDistribution::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || data == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    const RstHeader h(reader);
    if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.sample_format != 0 ||
        (h.coding != RstHeader::CODING_RAW && h.coding != RstHeader::CODING_RLE_BILEVEL) || h.width < 0 ||
        h.height < 0) {
        rst_mrc_internal::report(INVALID_DATA, kText);
        return nullptr;
    }
    // The profiles must have the image's size before initiate runs, because it indexes them by
    // column and row.
    if (!data->set_dimension(h.width, h.height)) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstProjectionDistribution(reader, data), guard);
}

RstProjectionDistribution::RstProjectionDistribution(RstRead* source, RstProjectionData* data)
    : RstProcess(source), m_data(data) {}

void RstProjectionDistribution::header(RstHeader& out) {
    source()->header(out);
}

bool RstProjectionDistribution::initiate() {
    RstRead* src = source();
    const RstHeader h(src);
    m_sourceLineBytes = src->line_bytes();
    m_runLines = h.coding == RstHeader::CODING_RLE_BILEVEL;
    // The record may hold counts from an earlier image, which sizing does not erase.
    m_data->clear();
    const RstBitsToRLE converter(h.width);
    const size_t runBytes =
        static_cast<size_t>(std::max(converter.max_line_size(), RstRLELine::max_line_size(h.width)));
    std::vector<uint8_t> line;
    std::vector<RstRLERun> runs;
    try {
        line.resize(static_cast<size_t>(std::max(m_sourceLineBytes, 8)) + 8);
        runs.resize(runBytes / sizeof(RstRLERun) + 1);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstProjectionDistribution::initiate()");
        return false;
    }
    for (int32_t y = 0; y < h.height; ++y) {
        const int got = src->read(line.data());
        const RstRLERun* row = nullptr;
        size_t count = 0;
        // Run lines vary in length, so any positive length is accepted; a raw line must arrive in
        // full.
        if (m_runLines) {
            if (got <= 0)
                break;
            row = reinterpret_cast<const RstRLERun*>(line.data());
            count = static_cast<size_t>(got) / sizeof(RstRLERun);
        } else {
            if (got != m_sourceLineBytes)
                break;
            count = static_cast<size_t>(converter.convert(line.data(), runs.data())) / sizeof(RstRLERun);
            row = runs.data();
        }
        // A negative start marks the end of the runs in a line.
        for (size_t i = 0; i < count && row[i].start >= 0; ++i) {
            // Runs from outside are clamped to the image: a bad run must not write past the profile.
            const int32_t s = std::max(row[i].start, 0);
            const int32_t e = std::min(row[i].end, h.width - 1);
            // A run wholly right of the image ends up reversed by the clamp: at width 10, the run
            // 12..15 becomes 12..9 and is skipped.
            if (e < s)
                continue;
            for (int32_t x = s; x <= e; ++x)
                ++m_data->column_counts[static_cast<size_t>(x)];
            // Both ends are inclusive, so a run 3..6 adds 6 - 3 + 1 = 4 to the row and 1 to each
            // of columns 3 to 6.
            m_data->row_counts[static_cast<size_t>(y)] += static_cast<uint32_t>(e - s + 1);
        }
        // Success is reported only from the last row, so a break on a bad line falls through to
        // the failure path below.
        if (y + 1 == h.height) {
            m_resetDue = true;
            return true;
        }
    }
    // An image without rows never enters the loop, yet it is valid and its profiles are empty.
    if (h.height == 0) {
        m_resetDue = true;
        return true;
    }
    // Counts from the rows read so far are wiped, so the caller never sees a partial profile.
    m_data->clear();
    rst_mrc_internal::report(INVALID_DATA, "RstProjectionDistribution::initiate()");
    return false;
}

// Clears the flag along with the rewind, so later calls continue from the current line instead of
// starting over.
void RstProjectionDistribution::rewind_if_due() {
    if (m_resetDue) {
        m_resetDue = false;
        source()->reset();
    }
}

int RstProjectionDistribution::read(uint8_t* line) {
    rewind_if_due();
    const int got = source()->read(line);
    if (m_runLines)
        return got > 0 ? got : 0;
    return got == m_sourceLineBytes ? got : 0;
}

int RstProjectionDistribution::skip(int n) {
    rewind_if_due();
    return source()->skip(n);
}

void RstProjectionDistribution::reset() {
    // The reset below does the owed rewind itself; a flag left set would only repeat it at the
    // next read.
    m_resetDue = false;
    source()->reset();
}
