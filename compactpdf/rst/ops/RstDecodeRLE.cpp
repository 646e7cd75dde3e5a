/*
 * Expands bilevel run lines into packed 1-bit lines, one source line per output line. The factory
 * admits only the matching layout, initiate sizes the run buffer from the source's line size, and
 * read fills that buffer and expands it into the caller's line. Position is kept by the source
 * alone, so skip and reset simply pass through.
 */
#include "compactpdf/rst/ops/RstDecodeRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRunKernels.h"

#include <new>

namespace {
constexpr const char* kDecodeRLECreateText = "RstDecodeRLE::create()";
} // namespace

RstRoot* RstDecodeRLE::create(RstRoot* source) {
    RstCreateGuard guard(source);
    RstRead* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kDecodeRLECreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.coding != RstHeader::CODING_RLE_BILEVEL ||
        h.width < 1) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kDecodeRLECreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstDecodeRLE(reader, h.width), guard);
}

RstDecodeRLE::RstDecodeRLE(RstRead* source, int32_t width)
    : RstProcess(source), m_outputLineBytes((width + 7) / 8), m_width(width) {}

void RstDecodeRLE::header(RstHeader& out) {
    out = RstHeader(source());
    out.coding = RstHeader::CODING_RAW;
}

bool RstDecodeRLE::initiate() {
    RstHeader h;
    // Goes through the node's own header so that the line size is computed for raw coding, not for
    // runs.
    header(h);
    m_outputLineBytes = h.raw_line_bytes();
    m_runBytes = source()->line_bytes();
    if (m_runBytes < 8) {
        m_runBytes = 8;
    }
    // The extra entry covers a size that is not a multiple of 8: 20 bytes give 20 / 8 + 1 = 3
    // runs, or 24 bytes.
    m_runs.reset(new (std::nothrow) RstRLERun[static_cast<size_t>(m_runBytes) / 8 + 1]);
    if (!m_runs) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstDecodeRLE::initiate()");
        return false;
    }
    return true;
}

int RstDecodeRLE::read(uint8_t* line) {
    const int n = source()->read(reinterpret_cast<uint8_t*>(m_runs.get()));
    if (n <= 0) {
        return 0;
    }
    // A line without its terminator ends where the delivered bytes end.
    const int32_t runs = (n < m_runBytes ? n : m_runBytes) / 8;
    // An incomplete run at the end is ignored: 20 delivered bytes count as 2 runs.
    rst_run_kernels::expand_runs(m_runs.get(), runs, m_width, line, m_outputLineBytes);
    return m_outputLineBytes;
}

int RstDecodeRLE::skip(int n) {
    // Zero is answered without calling the source; other counts go on unchanged because lines
    // correspond one to one.
    return n == 0 ? 0 : source()->skip(n);
}

void RstDecodeRLE::reset() {
    source()->reset();
}
