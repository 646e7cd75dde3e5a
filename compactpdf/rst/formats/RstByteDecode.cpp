/*
 * Expands byte run-length code into raw lines, one line for each read(). create() checks the
 * source and its coding before it builds the node; read() fills a line from the pending run and
 * calls next_run() whenever that run is used up. The pending run is kept in the object because one
 * run may cover the end of a line, its pad byte and the start of the next line.
 */
#include "compactpdf/rst/formats/RstByteDecode.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
const char* const kByteDecodeCreateText = "RstByteDecode::create()";
constexpr uint8_t kEscape = 0x80;
} // namespace

RstByteDecode* RstByteDecode::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kByteDecodeCreateText);
        return nullptr;
    }
    const RstHeader h(source);
    if (h.coding != RstHeader::CODING_SUN_RLE) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kByteDecodeCreateText);
        return nullptr;
    }
    // The line size is taken from a copy marked raw, since it is the decoded lines that are
    // measured.
    RstHeader raw = h;
    raw.coding = RstHeader::CODING_RAW;
    auto* node = new (std::nothrow) RstByteDecode(source, raw.raw_line_bytes(), h.height);
    if (node == nullptr) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kByteDecodeCreateText);
        return nullptr;
    }
    return rst_create_end(node, guard);
}

RstByteDecode::RstByteDecode(RstRead* source, int32_t lineBytes, int32_t height)
    : RstProcess(source), m_code(new (std::nothrow) RstCodeBuffer(source)), m_lineBytes(lineBytes),
      m_oddLine((lineBytes & 1) != 0), m_height(height) {}

bool RstByteDecode::initiate() {
    return m_code && m_code->valid();
}

void RstByteDecode::header(RstHeader& out) {
    source()->header(out);
    out.coding = RstHeader::CODING_RAW;
}

bool RstByteDecode::next_run() {
    uint8_t code[2];
    if (m_code->copy(code, 1) != 1)
        return false;
    // Set for a literal byte first; the escape forms below replace it once their bytes have been
    // read. 0x41 gives one byte 0x41, while 0x80 0x03 0x41 gives four.
    m_runLeft = 1;
    m_runValue = code[0];
    if (code[0] != kEscape)
        return true;
    if (m_code->copy(code, 1) != 1)
        return false;
    if (code[0] == 0)
        return true; // 0x80 0x00: the byte 0x80 itself
    if (m_code->copy(&m_runValue, 1) != 1)
        return false;
    m_runLeft = code[0] + 1;
    return true;
}

int RstByteDecode::fail(int answer) {
    // A code cut short after its escape byte leaves a run of one 0x80 pending, which the next
    // read() would otherwise put out as data.
    m_runLeft = 0;
    RstEnvironment::instance()->report(this, INVALID_DATA, "RstByteDecode::read()");
    return answer;
}

int RstByteDecode::read(uint8_t* line) {
    if (m_lines >= m_height)
        return 0;
    ++m_lines;
    int32_t missing = m_lineBytes;
    uint8_t* out = line;
    while (missing > 0) {
        if (m_runLeft == 0 && !next_run())
            return fail(m_lineBytes - missing);
        const int32_t n = std::min(m_runLeft, missing);
        std::memset(out, m_runValue, static_cast<size_t>(n));
        out += n;
        missing -= n;
        m_runLeft -= n;
    }
    // With lines of 3 bytes, a run of four fills the line and leaves one byte, which is taken here
    // as the pad.
    if (m_oddLine) {
        // The pad byte that keeps stored lines 16-bit aligned is part of the decoded stream.
        if (m_runLeft == 0 && !next_run())
            return fail(m_lineBytes);
        --m_runLeft;
    }
    return m_lineBytes;
}

void RstByteDecode::reset() {
    source()->reset();
    m_runLeft = 0;
    m_lines = 0;
    // The old buffer may still hold bytes from before the rewind, so it is replaced.
    m_code.reset(new (std::nothrow) RstCodeBuffer(source()));
}
