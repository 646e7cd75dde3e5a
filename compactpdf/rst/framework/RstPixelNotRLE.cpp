/*
 * Inverts bilevel run lines by reading each source line into a private run buffer and writing the
 * inverted runs to the caller's line. The buffer is made in initiate, which therefore has to
 * succeed before the first read.
 */
#include "compactpdf/rst/framework/RstPixelNotRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRunKernels.h"

#include <algorithm>
#include <new>

namespace {
constexpr const char* kPixelNotRLECreateText = "RstPixelNotRLE::create()";
} // namespace

RstRoot* RstPixelNotRLE::create(RstRoot* source) {
    RstCreateGuard guard(source);
    RstRead* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kPixelNotRLECreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.coding != RstHeader::CODING_RLE_BILEVEL ||
        h.width < 1 || h.width > 536870000) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kPixelNotRLECreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstPixelNotRLE(reader, h.width), guard);
}

// m_sourceLineBytes keeps the source's own size before the body raises m_lineBytes, because input
// is measured by the first and output by the second. Inverting can add a run: one run in mid-line
// leaves a gap on either side.
RstPixelNotRLE::RstPixelNotRLE(RstRead* source, int32_t width)
    : RstPixelUnaryOperation(source), m_lastColumn(width - 1), m_sourceLineBytes(m_lineBytes) {
    m_lineBytes = std::max(m_lineBytes, RstRLELine::max_line_size(width));
}

bool RstPixelNotRLE::initiate() {
    // Runs are counted as 8 bytes each, with one entry to spare: a source line of 80 bytes gets 11
    // entries.
    const int32_t bytes = std::max(m_sourceLineBytes, 8);
    m_runs.reset(new (std::nothrow) RstRLERun[static_cast<size_t>(bytes) / 8 + 1]);
    if (!m_runs) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstPixelNotRLE::initiate()");
        return false;
    }
    return true;
}

int RstPixelNotRLE::read(uint8_t* line) {
    const int n = source()->read(reinterpret_cast<uint8_t*>(m_runs.get()));
    if (n <= 0) {
        return 0;
    }
    // The byte count is capped at the size initiate used, so the run count stays within the
    // buffer.
    const int32_t runs = std::min(n, std::max(m_sourceLineBytes, 8)) / 8;
    return rst_run_kernels::invert_runs(m_runs.get(), runs, reinterpret_cast<RstRLERun*>(line), m_lastColumn);
}
