/*
 * Builds one bilevel run-length image out of several lying next to each other, working on run
 * coordinates throughout. The factory checks that the sources agree, the constructor notes each
 * one's width and line size, and initiate must size the shared buffer from these before the first
 * read. A successful read takes one line from each source in list order, which keeps them all at
 * the same row.
 */
#include "compactpdf/rst/ops/RstAlignXRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/ops/RunLineCheck.h"

#include <algorithm>
#include <new>

RstRoot* RstAlignXRLE::create(const std::vector<RstRoot*>& list) {
    constexpr const char* kText = "RstAlignXRLE::create()";
    RstCreateGuard guard(list);
    auto fail = [&](int32_t status) {
        RstEnvironment::instance()->report(nullptr, status, kText);
        return nullptr;
    };
    if (list.empty()) {
        return fail(INVALID_PARAM);
    }
    if (list.size() == 1) {
        // The lone source lives on as the result, so the guard must let go of it; its type and
        // coding are not looked at.
        guard.disarm();
        return list[0];
    }
    std::vector<RstRead*> readers;
    for (RstRoot* node : list) {
        auto* reader = dynamic_cast<RstRead*>(node);
        if (reader == nullptr) {
            return fail(INVALID_PARAM);
        }
        readers.push_back(reader);
    }
    const RstHeader first(readers[0]);
    if (first.bits_per_sample != 1 || first.samples_per_pixel != 1 ||
        first.coding != RstHeader::CODING_RLE_BILEVEL) {
        return fail(INVALID_DATA);
    }
    int64_t total = 0;
    for (RstRead* reader : readers) {
        const RstHeader h(reader);
        if (h.height != first.height || h.bits_per_sample != first.bits_per_sample ||
            h.samples_per_pixel != first.samples_per_pixel || h.color_type != first.color_type ||
            h.sample_format != first.sample_format || h.coding != first.coding || h.width < 1) {
            return fail(INVALID_DATA);
        }
        total += h.width;
    }
    // The sum is kept in 64 bits so that it cannot wrap before this test; the cap makes it fit
    // m_totalWidth and leaves room for several bytes per pixel in the line size.
    if (total > INT32_MAX / 8) {
        return fail(INVALID_DATA);
    }
    return rst_create_end(new (std::nothrow) RstAlignXRLE(readers), guard);
}

RstAlignXRLE::RstAlignXRLE(const std::vector<RstRead*>& sources) {
    for (RstRead* source : sources) {
        add_source(source);
        m_widths.push_back(RstHeader(source).width);
        m_lineBytes.push_back(source->line_bytes());
        m_totalWidth += m_widths.back();
    }
    m_outputLineBytes = RstRLELine::max_line_size(m_totalWidth);
}

void RstAlignXRLE::header(RstHeader& out) {
    out = RstHeader(sources()[0]);
    out.width = m_totalWidth;
}

bool RstAlignXRLE::initiate() {
    const int largest = *std::max_element(m_lineBytes.begin(), m_lineBytes.end());
    // The sources take turns in this buffer, so the longest line decides; 8 bytes is the size of
    // one run entry, enough for a lone terminator.
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(largest, 8))]);
    if (!m_line) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstAlignXRLE::initiate()");
        return false;
    }
    return true;
}

int RstAlignXRLE::read(uint8_t* line) {
    std::vector<RstRLERun> out;
    int32_t offset = 0;
    for (size_t i = 0; i < sources().size(); ++i) {
        const int n = static_cast<RstRead*>(sources()[i])->read(m_line.get());
        if (n <= 0) {
            return 0;
        }
        const int32_t count = rstops::checked_runs(m_line.get(), n, m_widths[i]);
        if (count < 0) {
            RstEnvironment::instance()->report(this, INVALID_DATA, "RstAlignXRLE::read()");
            return 0;
        }
        for (const RstRLERun& r : rstops::load_runs(m_line.get(), count)) {
            const RstRLERun shifted{r.start + offset, r.end + offset};
            // Run ends are inclusive, so two runs touch when end + 1 equals the next start. With
            // widths 10 and 6, a run 7..9 and a following 0..2, shifted to 10..12, become the
            // single run 7..12.
            if (!out.empty() && out.back().end + 1 == shifted.start) {
                out.back().end = shifted.end; // a run across the seam
            } else {
                out.push_back(shifted);
            }
        }
        offset += m_widths[i];
    }
    return rstops::store_runs(out, line);
}

int RstAlignXRLE::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    int count = n;
    for (RstRoot* source : sources()) {
        // Each source is asked for as many lines as the one before it skipped, so the count can
        // shrink along the list.
        count = static_cast<RstRead*>(source)->skip(count);
    }
    return count;
}

void RstAlignXRLE::reset() {
    for (RstRoot* source : sources()) {
        static_cast<RstRead*>(source)->reset();
    }
}
