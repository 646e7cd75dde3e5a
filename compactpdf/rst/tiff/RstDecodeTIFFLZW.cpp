/*
 * Turns TIFF LZW codes into raw lines. read() copies bytes out of m_pending, which refill() loads
 * with the string of one code at a time, and next_code() cuts the codes from a bit buffer fed by
 * m_code. A table entry is a prefix entry plus one last byte, with the first byte and length kept
 * beside it so that a new entry needs no walk along the chain. Once m_ended is set, decoding stops
 * until reset().
 */
#include "compactpdf/rst/tiff/RstDecodeTIFFLZW.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cstring>

RstDecodeTIFFLZW* RstDecodeTIFFLZW::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstDecodeTIFFLZW::create()");
        return nullptr;
    }
    RstHeader h(source);
    if (h.coding != RstHeader::CODING_TIFF_LZW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, "RstDecodeTIFFLZW::create()");
        return nullptr;
    }
    return rst_create_end(new RstDecodeTIFFLZW(source), guard);
}

void RstDecodeTIFFLZW::header(RstHeader& out) {
    source()->header(out);
    out.coding = RstHeader::CODING_RAW;
}

bool RstDecodeTIFFLZW::initiate() {
    m_code.attach(source());
    m_pending.reserve(kTableSize);
    // The single-byte strings stay valid for good, so clear_table() only moves m_nextFree back and
    // later entries are overwritten as they are defined.
    for (int i = 0; i < 256; ++i) {
        m_prefix[i] = 0;
        m_suffix[i] = static_cast<uint8_t>(i);
        m_first[i] = static_cast<uint8_t>(i);
        m_length[i] = 1;
    }
    reset();
    return true;
}

void RstDecodeTIFFLZW::reset() {
    m_code.clear();
    clear_table();
    m_bits = 0;
    m_bitCount = 0;
    m_pending.clear();
    m_pendingPos = 0;
    m_ended = false;
    m_failed = false;
    RstHeader h(source());
    m_rowsLeft = h.height > 0 ? static_cast<uint32_t>(h.height) : 0;
}

void RstDecodeTIFFLZW::clear_table() {
    m_nextFree = 258;
    m_width = 9;
    // No previous string: the next code adds no table entry.
    m_old = -1;
}

int RstDecodeTIFFLZW::next_code() {
    while (m_bitCount < m_width) {
        const int c = m_code.next();
        if (c < 0)
            return -1;
        m_bits = (m_bits << 8) | static_cast<uint32_t>(c);
        m_bitCount += 8;
    }
    // Bytes 0x80 0x00 at width 9 give 16 bits; shifting right by 7 yields 256, the clear code, and
    // leaves 7 bits. At most 11 + 8 = 19 bits are unread at once, so used bits can fall off the
    // top.
    const int code = static_cast<int>((m_bits >> (m_bitCount - m_width)) & ((1u << m_width) - 1));
    m_bitCount -= m_width;
    return code;
}

void RstDecodeTIFFLZW::fail() {
    m_ended = true;
    if (!m_failed) {
        m_failed = true;
        RstEnvironment::instance()->report(this, REC_INVALID_CODE, "RstDecodeTIFFLZW::read()");
    }
}

bool RstDecodeTIFFLZW::refill() {
    m_pending.clear();
    m_pendingPos = 0;
    while (!m_ended) {
        int code = next_code();
        if (code < 0) {
            fail();
            return false;
        }
        if (code == kEnd) {
            m_ended = true;
            return false;
        }
        if (code == kClear) {
            clear_table();
            continue;
        }
        if (m_old < 0) {
            if (code > 255) {
                fail();
                return false;
            }
            m_pending.push_back(static_cast<uint8_t>(code));
            m_old = code;
            return true;
        }
        int emit = code;
        // A code equal to m_nextFree is allowed, as it names the entry about to be defined: after
        // code 65, code 258 defines "AA" and emits it.
        if (code > m_nextFree) {
            fail();
            return false;
        }
        const bool known = code < m_nextFree;
        // The new entry is the old string plus the first byte of the current one (of the old one when the
        // current code is the entry being defined).
        const uint8_t first = known ? m_first[code] : m_first[m_old];
        if (m_nextFree < kTableSize) {
            m_prefix[m_nextFree] = static_cast<uint16_t>(m_old);
            m_suffix[m_nextFree] = first;
            m_first[m_nextFree] = m_first[m_old];
            m_length[m_nextFree] = static_cast<uint16_t>(m_length[m_old] + 1);
            ++m_nextFree;
            // The width grows one code early: storing entry 510 makes m_nextFree 511, and 511 + 1
            // = 512 moves the width from 9 to 10.
            if (m_nextFree + 1 >= (1 << m_width) && m_width < 12)
                ++m_width;
        } else if (!known) {
            fail();
            return false;
        }
        const std::size_t n = m_length[emit];
        m_pending.resize(n);
        // The prefix chain runs from the last byte to the first, so the string is filled from its
        // end.
        for (std::size_t i = n; i-- > 0;) {
            m_pending[i] = m_suffix[emit];
            emit = m_prefix[emit];
        }
        m_old = code;
        return true;
    }
    return false;
}

int RstDecodeTIFFLZW::read(uint8_t* line) {
    if (m_rowsLeft == 0)
        return 0;
    --m_rowsLeft;
    const int size = line_bytes();
    int i = 0;
    while (i < size) {
        if (m_pendingPos >= m_pending.size() && !refill())
            break;
        const std::size_t take =
            std::min<std::size_t>(m_pending.size() - m_pendingPos, std::size_t(size - i));
        std::memcpy(line + i, m_pending.data() + m_pendingPos, take);
        m_pendingPos += take;
        i += static_cast<int>(take);
    }
    if (i < size) {
        // Later rows also end up here, since refill() keeps returning false; m_failed holds the
        // report to one.
        if (!m_failed)
            fail(); // the code ended before the strip's rows were complete
        std::memset(line + i, 0, static_cast<std::size_t>(size - i));
    }
    return size;
}
