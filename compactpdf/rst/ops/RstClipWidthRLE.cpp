/*
 * Crops run lines by moving run ends instead of pixels, for bilevel runs and for runs that carry a
 * sample value. The factories share crop_checks, whose verdict decides between building a node,
 * returning the source and failing. The common base holds the inclusive column range and must run
 * initiate first, which clamps the range to the source and sizes the buffers from it. After that
 * each read loads a source line, drops runs outside the range, trims those crossing its edges and
 * shifts the rest so that column x0 becomes 0.
 */
#include "compactpdf/rst/ops/RstClipWidthRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/ops/RstRLELineN.h"
#include "compactpdf/rst/ops/RunLineCheck.h"

#include <algorithm>
#include <new>

namespace {

/// The shared checks; answers 1 to build, 0 to pass the source through, -1 after a report.
int crop_checks(RstRoot* source, uint32_t x, uint32_t width, const char* text, bool valueRuns, int bits) {
    if (dynamic_cast<RstRead*>(source) == nullptr || width == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return -1;
    }
    // The header is read only after the null test above. The pass-through answer precedes the
    // coding test, so a full-width crop returns the source for other codings too.
    const RstHeader h(source);
    const uint32_t sourceWidth = static_cast<uint32_t>(std::max(h.width, 0));
    if (x == 0 && width >= sourceWidth) {
        return 0;
    }
    if (x >= sourceWidth) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return -1;
    }
    // For value runs, bits = 0 accepts any depth; for bilevel runs the argument is ignored and 1
    // bit is required.
    const bool ok = valueRuns ? h.coding == RstHeader::CODING_RLE_MULTI && h.samples_per_pixel == 1 &&
                                    (bits == 0 || h.bits_per_sample == bits)
                              : h.coding == RstHeader::CODING_RLE_BILEVEL && h.bits_per_sample == 1 &&
                                    h.samples_per_pixel == 1;
    if (!ok) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return -1;
    }
    return 1;
}

} // namespace

// The last column is computed in 64 bits and capped: x = 10 with width 4294967295 would wrap to 8
// in 32 bits, but becomes UINT32_MAX here and is cut to the line by initiate.
RstClipWidthRLECommon::RstClipWidthRLECommon(RstRead* source, uint32_t x, uint32_t width)
    : RstProcess(source), m_x0(x),
      m_x1(static_cast<uint32_t>(std::min<uint64_t>(uint64_t{x} + width - 1, UINT32_MAX))) {
    m_sourceWidth = RstHeader(source).width;
}

void RstClipWidthRLECommon::header(RstHeader& out) {
    out = RstHeader(source());
    // Depends on m_x1, so until initiate has clamped it this is the width asked for, not the width
    // available.
    out.width = static_cast<int32_t>(m_x1 - m_x0 + 1);
}

bool RstClipWidthRLECommon::initiate() {
    // Must precede max_line_bytes below, which derives the output size from the clamped range. The
    // source width is at least 1 here because the factory refused x at or beyond it.
    if (m_x1 >= static_cast<uint32_t>(m_sourceWidth)) {
        m_x1 = static_cast<uint32_t>(m_sourceWidth) - 1;
    }
    m_sourceLineBytes = source()->line_bytes();
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_sourceLineBytes, 8))]);
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstClipWidthRLECommon::initiate()");
        return false;
    }
    m_outputLineBytes = max_line_bytes();
    return true;
}

RstRoot* RstClipWidthRLE::create(RstRoot* source, uint32_t x, uint32_t width) {
    constexpr const char* kText = "RstClipWidthRLE::create()";
    RstCreateGuard guard(source);
    const int verdict = crop_checks(source, x, width, kText, false, 1);
    if (verdict <= 0) {
        if (verdict == 0) {
            guard.disarm();
            return source;
        }
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstClipWidthRLE(static_cast<RstRead*>(source), x, width), guard);
}

int RstClipWidthRLE::max_line_bytes() const {
    // Runs separated by gaps number at most half the columns, rounded up, and 8 more bytes are
    // added. Five columns give 3 runs, so 3 * 8 + 8 = 32 bytes.
    return static_cast<int>((m_x1 - m_x0 + 2) / 2) * 8 + 8;
}

int RstClipWidthRLE::read(uint8_t* line) {
    const int n = source()->read(m_line.get());
    if (n <= 0) {
        return 0;
    }
    // A negative count marks a malformed line; it has to be caught before load_runs uses the
    // count.
    const int32_t count = rstops::checked_runs(m_line.get(), n, m_sourceWidth);
    if (count < 0) {
        RstEnvironment::instance()->report(this, INVALID_DATA, "RstClipWidthRLE::read()");
        return 0;
    }
    std::vector<RstRLERun> out;
    for (const RstRLERun& r : rstops::load_runs(m_line.get(), count)) {
        const uint32_t s = static_cast<uint32_t>(r.start);
        const uint32_t e = static_cast<uint32_t>(r.end);
        // Leaving the loop here counts on runs sorted by start: later ones would also lie right of
        // the range.
        if (s > m_x1) {
            break;
        }
        // With columns 10..19 kept, run 5..12 becomes 0..2, run 18..30 becomes 8..9, and run 3..8
        // is dropped.
        if (s > m_x0 || e >= m_x0) {
            out.push_back(RstRLERun{static_cast<int32_t>(s > m_x0 ? s - m_x0 : 0),
                                    static_cast<int32_t>(std::min(e, m_x1) - m_x0)});
        }
    }
    return rstops::store_runs(out, line);
}

template <class T> RstRoot* RstClipWidthRLEN<T>::create(RstRoot* source, uint32_t x, uint32_t width) {
    constexpr const char* kText = "RstClipWidthRLEN::create()";
    RstCreateGuard guard(source);
    const int verdict = crop_checks(source, x, width, kText, true, static_cast<int>(sizeof(T) * 8));
    if (verdict <= 0) {
        if (verdict == 0) {
            guard.disarm();
            return source;
        }
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstClipWidthRLEN<T>(static_cast<RstRead*>(source), x, width),
                          guard);
}

template <class T> int RstClipWidthRLEN<T>::max_line_bytes() const {
    // Room for one 12-byte record per column plus one more: five columns give 4 * 12 + 24 = 72
    // bytes, or six records.
    return static_cast<int>(m_x1 - m_x0) * 12 + 24;
}

template <class T> int RstClipWidthRLEN<T>::read(uint8_t* line) {
    const int n = source()->read(m_line.get());
    if (n <= 0) {
        return 0;
    }
    RstRLELineN<T> out(line, m_outputLineBytes);
    // Limited by both the delivered bytes and the buffer size, so a line lacking its -1 terminator
    // ends at its last whole record.
    const int records = std::min(n, m_sourceLineBytes) / 12;
    for (int i = 0; i < records; ++i) {
        RstRLEValueRun r;
        std::memcpy(&r, m_line.get() + 12 * static_cast<size_t>(i), 12);
        if (r.start == -1) {
            break;
        }
        // Rejecting negative and reversed runs first makes the unsigned casts below valid. Records
        // after the first one right of the range are not examined.
        if (r.start < 0 || r.end < r.start || r.end >= m_sourceWidth) {
            RstEnvironment::instance()->report(this, INVALID_DATA, "RstClipWidthRLEN::read()");
            return 0;
        }
        const uint32_t s = static_cast<uint32_t>(r.start);
        const uint32_t e = static_cast<uint32_t>(r.end);
        if (s > m_x1) {
            break;
        }
        // Only the first sizeof(T) bytes of the slot carry the sample; memcpy avoids alignment
        // demands.
        T value;
        std::memcpy(&value, r.value_slot, sizeof(T));
        if (s > m_x0) {
            out.push(value, static_cast<int32_t>(s - m_x0), static_cast<int32_t>(std::min(e, m_x1) - m_x0));
        } else if (e >= m_x0) {
            out.push(value, 0, static_cast<int32_t>(std::min(e, m_x1) - m_x0));
        }
    }
    return out.close();
}

// The member templates are defined in this source file, so other sources can link only against the
// sample types instantiated here.
template class RstClipWidthRLEN<uint8_t>;
template class RstClipWidthRLEN<uint16_t>;
template class RstClipWidthRLEN<uint32_t>;

RstRoot* rst_clip_width_value_runs(RstRoot* source, uint32_t x, uint32_t width) {
    // A null source yields 0 and reaches the 32-bit factory, which reports it. Unsupported depths
    // take the same way and fail its depth test, unless the crop covers the full width.
    const int bits = source == nullptr ? 0 : RstHeader(source).bits_per_sample;
    switch (bits) {
    case 8:
        return RstClipWidthRLEN<uint8_t>::create(source, x, width);
    case 16:
        return RstClipWidthRLEN<uint16_t>::create(source, x, width);
    default:
        return RstClipWidthRLEN<uint32_t>::create(source, x, width);
    }
}
