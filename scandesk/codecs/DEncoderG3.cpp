/*
 * Turns packed rows into T.4 run codes. Encode measures alternating runs, PutRun picks their code
 * words, and PutBits gathers the bits into a pending byte that StoreByte passes to the current
 * output. The pending byte outlives a call, so rows must arrive in order and the returned count
 * leaves out bits still waiting; Finish pushes those out. Overflow is sticky: once it is set,
 * Encode refuses further rows until Reset.
 */
#include "scandesk/codecs/DEncoderG3.h"

#include <cstring>
#include <memory>
#include <new>

#include "scandesk/codecs/CcittCodes_internal.h"

DEncoderG3::DEncoderG3(int columns, bool blackIs1, bool byteAlign, bool eol, bool rtc)
    : m_whitePattern(blackIs1 ? 0u : 0xFFFFFFFFu), m_byteAlign(byteAlign), m_columns(columns), m_eol(eol),
      m_rtc(rtc) {}

bool DEncoderG3::Reset() {
    m_pendingByte = 0;
    m_pendingBits = 0;
    m_overflow = false;
    return true;
}

void DEncoderG3::BeginOutput(unsigned char* out, int used, int capacity) {
    m_out = out;
    m_outPosition = used;
    m_outCapacity = capacity;
}

// A byte that does not fit is dropped and only marks the overflow, so callers can keep writing and
// test the flag once at the end.
void DEncoderG3::StoreByte() {
    if (m_outPosition < m_outCapacity) {
        m_out[m_outPosition++] = m_pendingByte;
    } else {
        m_overflow = true;
    }
    m_pendingByte = 0;
    m_pendingBits = 0;
}

void DEncoderG3::PutBits(uint32_t bits, int length) {
    for (int i = length - 1; i >= 0; --i) {
        if ((bits >> i) & 1u) {
            m_pendingByte = static_cast<uint8_t>(m_pendingByte | (0x80 >> m_pendingBits));
        }
        if (++m_pendingBits == 8) {
            StoreByte();
        }
    }
}

void DEncoderG3::FlushBits() {
    if (m_pendingBits > 0) {
        StoreByte();
    }
}

void DEncoderG3::PutRun(bool white, int length) {
    const ccitt::Code* makeup = white ? ccitt::kWhiteMakeup.codes : ccitt::kBlackMakeup.codes;
    const ccitt::Code* terminating = white ? ccitt::kWhiteTerminating.codes : ccitt::kBlackTerminating.codes;
    // Runs of 2560 and more repeat the longest make-up code; 5200 gives it twice and leaves 80,
    // coded as make-up 64 and terminating 16.
    for (int n = length / 2560; n > 0; --n) {
        PutBits(ccitt::kMakeup2560.bits, ccitt::kMakeup2560.length);
    }
    length %= 2560;
    if (length >= 64) {
        // The remainder is below 2560, so the index runs from 0 (64) to 38 (2496).
        const ccitt::Code& code = makeup[length / 64 - 1];
        PutBits(code.bits, code.length);
        length %= 64;
    }
    // The terminating code is written even for length 0, because it is what ends a run: 64 pixels
    // need make-up 64 and terminating 0.
    PutBits(terminating[length].bits, terminating[length].length);
}

void DEncoderG3::PutEolFill() {
    // The 12-bit EOL ends a byte when it starts at bit 4.
    if (m_pendingBits > 4) {
        // The fill has to cross into the next byte: with 6 bits pending, 6 zeros complete this
        // byte and put 4 bits in the next.
        PutBits(0, 12 - m_pendingBits);
    } else if (m_pendingBits < 4) {
        PutBits(0, 4 - m_pendingBits);
    }
}

bool DEncoderG3::IsWhite(const unsigned char* line, int p) const {
    const int bit = (line[p >> 3] >> (7 - (p & 7))) & 1;
    return bit == static_cast<int>(m_whitePattern & 1u);
}

int DEncoderG3::Encode(unsigned char* row, int rowLength, int capacity) {
    if (m_overflow || row == nullptr || capacity < 0 || m_columns < 0 || rowLength < (m_columns + 7) / 8) {
        return -1;
    }
    // Coded data can be longer than the pixels read so far, so it is built apart from the row. A
    // failed call therefore leaves the row's pixels as they were.
    std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[capacity > 0 ? capacity : 1]);
    if (!work) {
        return -1;
    }
    BeginOutput(work.get(), 0, capacity);

    if (m_eol) {
        if (m_byteAlign) {
            PutEolFill();
        }
        PutBits(ccitt::kEol.bits, ccitt::kEol.length);
    }

    const uint8_t whiteByte = static_cast<uint8_t>(m_whitePattern & 0xFF);
    // Each row starts with a white run by definition; if the first pixel is black, a white run of
    // length 0 is coded first.
    bool white = true;
    int run = 0;
    const int wholeBytes = m_columns / 8;
    for (int i = 0; i < wholeBytes; ++i) {
        const uint8_t byte = row[i];
        // A byte entirely in the current colour extends the run without looking at single pixels.
        if (byte == (white ? whiteByte : static_cast<uint8_t>(~whiteByte))) {
            run += 8;
            continue;
        }
        for (int p = i * 8; p < i * 8 + 8; ++p) {
            if (IsWhite(row, p) != white) {
                PutRun(white, run);
                run = 0;
                white = !white;
            }
            ++run;
        }
    }
    for (int p = wholeBytes * 8; p < m_columns; ++p) {
        if (IsWhite(row, p) != white) {
            PutRun(white, run);
            run = 0;
            white = !white;
        }
        ++run;
    }
    if (run > 0) {
        PutRun(white, run);
    }
    // With EOLs, alignment comes from the fill before each EOL instead, so the row end stays
    // unpadded.
    if (m_byteAlign && !m_eol) {
        FlushBits();
    }
    if (m_overflow) {
        return -1;
    }
    std::memcpy(row, work.get(), static_cast<size_t>(m_outPosition));
    return m_outPosition;
}

int DEncoderG3::Finish(unsigned char* buffer, int rowLength, int capacity) {
    if (buffer == nullptr || capacity < 0) {
        return -1;
    }
    int used = 0;
    if (rowLength > 0) {
        used = Encode(buffer, rowLength, capacity);
        if (used <= 0) {
            return -1;
        }
    }
    // Encode left the writer pointing at its own work buffer, which is gone by now; output resumes
    // in the caller's buffer behind the coded row.
    BeginOutput(buffer, used, capacity);
    if (m_rtc) {
        // T.4, 4.1.4: RTC is six consecutive EOLs. With aligned EOLs every one of them ends a byte,
        // as readers of byte-aligned streams expect of each EOL.
        for (int i = 0; i < 6; ++i) {
            if (m_byteAlign && m_eol) {
                PutEolFill();
            }
            PutBits(ccitt::kEol.bits, ccitt::kEol.length);
        }
    }
    FlushBits();
    return m_overflow ? -1 : m_outPosition;
}
