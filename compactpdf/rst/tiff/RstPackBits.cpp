/*
 * Compresses raw lines with PackBits, each line on its own. read() fetches one source line into
 * m_inputLine and passes it to encode(), whose result, the coded length, varies from line to line.
 * initiate() must run first, as it sets the line size and makes the buffer.
 */
#include "compactpdf/rst/tiff/RstPackBits.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

RstRoot* RstPackBits::create(RstRoot* link) {
    RstCreateGuard guard(link);
    auto* reader = dynamic_cast<RstRead*>(link);
    if (reader == nullptr || RstHeader(reader).coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstPackBits::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstPackBits(reader), guard);
}

void RstPackBits::header(RstHeader& out) {
    source()->header(out);
    out.coding = RstHeader::CODING_PACKBITS;
}

bool RstPackBits::initiate() {
    m_inputBytes = source()->line_bytes();
    m_maxCodeBytes = max_size(m_inputBytes);
    m_inputLine.reset(new (std::nothrow)
                          uint8_t[static_cast<std::size_t>(m_inputBytes > 0 ? m_inputBytes : 1)]);
    if (!m_inputLine) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstPackBits::initiate()");
        return false;
    }
    return true;
}

int RstPackBits::read(uint8_t* line) {
    // Anything less than a full line ends the data; a partial line is not encoded.
    if (source()->read(m_inputLine.get()) < m_inputBytes)
        return 0;
    return encode(line, m_maxCodeBytes, m_inputLine.get(), m_inputBytes);
}

int RstPackBits::encode(uint8_t* buffer, int capacity, const uint8_t* data, int n) {
    int position = 0;
    auto put = [&](uint8_t b) {
        if (position < capacity)
            buffer[position++] = b;
    };
    int literalStart = 0;
    int literalLength = 0;
    auto flush_literal = [&]() {
        if (literalLength == 0)
            return;
        put(static_cast<uint8_t>(literalLength - 1));
        for (int k = 0; k < literalLength; ++k)
            put(data[literalStart + k]);
        literalLength = 0;
    };
    int i = 0;
    while (i < n) {
        int k = 1;
        // A run stops at 128 bytes, coded as 1 - 128 = -127, because PackBits reserves -128 as a
        // no-op.
        while (i + k < n && k < 128 && data[i + k] == data[i])
            ++k;
        if (k == 1) {
            if (literalLength == 0)
                literalStart = i;
            ++literalLength;
            // No flush is needed after the loop: a final single byte flushes here, and a run
            // flushes before it is written.
            if (literalLength == 128 || i + 1 == n)
                flush_literal();
        } else {
            // Pending literals precede the run in the data, so they go out first. A A A B C
            // becomes 0xFE A, then 0x01 B C.
            flush_literal();
            put(static_cast<uint8_t>(1 - k)); // -1 .. -127
            put(data[i]);
        }
        i += k;
    }
    return position;
}
