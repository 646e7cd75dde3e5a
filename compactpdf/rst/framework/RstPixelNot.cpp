/*
 * Inverts raw lines in the caller's own buffer, and passes sources with bilevel run lines to a
 * separate inverter. The factory settles the coding once, so read can treat a line as plain bytes.
 */
#include "compactpdf/rst/framework/RstPixelNot.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstPixelNotRLE.h"

#include <cstring>
#include <new>

namespace {
constexpr const char* kPixelNotCreateText = "RstPixelNot::create()";
} // namespace

RstRoot* RstPixelNot::create(RstRoot* source) {
    RstCreateGuard guard(source);
    RstRead* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kPixelNotCreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.colormap || (h.coding != RstHeader::CODING_RAW && h.coding != RstHeader::CODING_RLE_BILEVEL)) {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kPixelNotCreateText);
        return nullptr;
    }
    // Exactly one guard may answer for the source, so this one is disarmed before the other
    // factory sets up its own.
    if (h.coding == RstHeader::CODING_RLE_BILEVEL) {
        // The run-line inverter guards the source itself; this guard lets go of its retain either way.
        guard.disarm();
        return RstPixelNotRLE::create(source);
    }
    return rst_create_end(new (std::nothrow) RstPixelNot(reader), guard);
}

int RstPixelNot::read(uint8_t* line) {
    if (source()->read(line) != m_lineBytes) {
        return 0;
    }
    // Eight bytes at a time, then the rest.
    int32_t i = 0;
    for (; i + 8 <= m_lineBytes; i += 8) {
        uint64_t word;
        // memcpy lets the line start at any address, and byte order does not matter to a
        // complement. A line of 20 bytes takes two words and then 4 single bytes.
        std::memcpy(&word, line + i, 8);
        word = ~word;
        std::memcpy(line + i, &word, 8);
    }
    for (; i < m_lineBytes; ++i) {
        line[i] = static_cast<uint8_t>(~line[i]);
    }
    return m_lineBytes;
}
