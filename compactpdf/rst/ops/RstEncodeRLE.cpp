/*
 * Converts packed 1-bit lines into run lines. The factory checks layout and width, initiate
 * allocates the input line, and read fetches one packed line into it and lets the converter write
 * the runs directly to the caller's buffer, which must hold line_bytes() bytes. No line position
 * is kept here, so skip and reset go to the source.
 */
#include "compactpdf/rst/ops/RstEncodeRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <algorithm>
#include <new>

namespace {
constexpr const char* kEncodeRLECreateText = "RstEncodeRLE::create()";
// Widest line whose largest run line still has a 32-bit size.
constexpr int32_t kMaxWidth = 536870000;
} // namespace

RstRoot* RstEncodeRLE::create(RstRoot* source) {
    RstCreateGuard guard(source);
    RstRead* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kEncodeRLECreateText);
        return nullptr;
    }
    const RstHeader h(source);
    // At the width limit the run line takes 268435000 * 8 + 8 = 2147480008 bytes, just under the
    // 32-bit maximum of 2147483647.
    if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.coding != RstHeader::CODING_RAW ||
        h.width < 1 || h.width > kMaxWidth) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kEncodeRLECreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstEncodeRLE(reader, h.width), guard);
}

RstEncodeRLE::RstEncodeRLE(RstRead* source, int32_t width)
    : RstProcess(source), m_outputLineBytes(RstRLELine::max_line_size(width)), m_converter(width) {}

void RstEncodeRLE::header(RstHeader& out) {
    out = RstHeader(source());
    out.coding = RstHeader::CODING_RLE_BILEVEL;
}

bool RstEncodeRLE::initiate() {
    m_outputLineBytes = m_converter.max_line_size();
    m_inputLineBytes = source()->line_bytes();
    // The converter reads the whole packed line even when the source claims a shorter one.
    const int32_t room = std::max(m_inputLineBytes, (m_converter.width + 7) / 8);
    m_inputLine.reset(new (std::nothrow) uint8_t[static_cast<size_t>(room)]);
    if (!m_inputLine) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstEncodeRLE::initiate()");
        return false;
    }
    return true;
}

int RstEncodeRLE::read(uint8_t* line) {
    // A short delivery, including the 0 at the end, ends the image. The second test refuses a
    // source whose lines cannot hold the width: 13 pixels need 2 bytes, so with 1-byte lines no
    // read succeeds.
    if (source()->read(m_inputLine.get()) != m_inputLineBytes ||
        m_inputLineBytes < (m_converter.width + 7) / 8) {
        return 0;
    }
    return m_converter.convert(m_inputLine.get(), line);
}

int RstEncodeRLE::skip(int n) {
    return n == 0 ? 0 : source()->skip(n);
}

void RstEncodeRLE::reset() {
    source()->reset();
}
