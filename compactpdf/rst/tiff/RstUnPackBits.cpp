/*
 * Expands PackBits code into raw rows, pulling code bytes from the source through m_code. A
 * control byte fills m_run with a whole literal or repeated run, and read() copies from it byte by
 * byte; what a row leaves over stays in m_run for the next call. Once the code has run out,
 * m_status stays negative until reset(), and the remaining rows are counted down without decoding.
 */
#include "compactpdf/rst/tiff/RstUnPackBits.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <string>

RstUnPackBits* RstUnPackBits::create(RstRead* source) {
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstUnPackBits::create()");
        return nullptr;
    }
    RstHeader h(source);
    if (h.coding != RstHeader::CODING_PACKBITS) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, "RstUnPackBits::create()");
        return nullptr;
    }
    return rst_create_end(new RstUnPackBits(source), guard);
}

void RstUnPackBits::header(RstHeader& out) {
    source()->header(out);
    out.coding = RstHeader::CODING_RAW;
}

bool RstUnPackBits::initiate() {
    m_code.attach(source());
    reset();
    return true;
}

// Forgets the buffered code and the current run, and takes the row count afresh from the source's
// header; a height of 0 or less leaves no rows to read.
void RstUnPackBits::reset() {
    m_code.clear();
    m_runPos = m_runLength = 0;
    RstHeader h(source());
    m_rowsLeft = h.height > 0 ? static_cast<uint32_t>(h.height) : 0;
    m_status = 1;
    m_overrunReported = false;
}

int RstUnPackBits::read(uint8_t* line) {
    if (m_rowsLeft == 0)
        return 0;
    --m_rowsLeft;
    const int size = line_bytes();
    // The row was already counted above, so a damaged strip still ends after its full number of
    // rows.
    if (m_status != 1) {
        RstEnvironment::instance()->report(this, -m_status, "RstUnPackBits::read()");
        return size;
    }
    for (int i = 0; i < size; ++i) {
        // This is a loop because a control byte of -128 yields an empty run, after which another
        // control byte is needed.
        while (m_runPos >= m_runLength) {
            const int c = m_code.next();
            if (c < 0) {
                m_status = INVALID_CODE;
                RstEnvironment::instance()->report(this, -m_status, "RstUnPackBits::read()");
                return size;
            }
            // The control byte is signed: 0x02 announces 3 literal bytes, 0xFE is -2 and repeats
            // the next byte 1 + 2 = 3 times. The longest run, from 127 or -127, is 128 bytes and
            // just fills m_run.
            const int n = static_cast<int8_t>(static_cast<uint8_t>(c));
            m_runPos = 0;
            if (n >= 0) {
                m_runLength = n + 1;
                for (int k = 0; k < m_runLength; ++k) {
                    const int b = m_code.next();
                    m_run[k] = static_cast<uint8_t>(b < 0 ? 0xFF : b);
                }
            } else if (n != -128) {
                const int b = m_code.next();
                if (b < 0) {
                    // Drops the run so that no stale bytes of m_run count as decoded.
                    m_runLength = 0;
                    m_status = INVALID_CODE;
                    RstEnvironment::instance()->report(this, -m_status, "RstUnPackBits::read()");
                    return size;
                }
                m_runLength = 1 - n;
                std::memset(m_run, b, static_cast<std::size_t>(m_runLength));
            } else {
                m_runLength = 0;
            }
        }
        line[i] = m_run[m_runPos++];
    }
    if (m_runPos < m_runLength && m_rowsLeft == 0) {
        // A run may go on from one row into the next (libtiff decodes a strip as one stream of bytes), but
        // not past the strip's last row: what is left of it has no place, as libtiff says ("Discarding N
        // bytes to avoid buffer overflow"). The rest is dropped and the data is damaged.
        const int excess = m_runLength - m_runPos;
        m_runPos = m_runLength;
        if (!m_overrunReported) {
            m_overrunReported = true;
            RstEnvironment::instance()->report(
                this, REC_INVALID_CODE,
                "RstUnPackBits::read() - a run passes the end of the last row by " + std::to_string(excess) +
                    " bytes");
        }
    }
    return size;
}
