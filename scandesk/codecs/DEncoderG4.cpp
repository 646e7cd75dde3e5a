/*
 * Codes each row by how its colour changes shift against the row above, using the bit writer and
 * run codes of the base class. Encode keeps a copy of every row it has coded as the reference for
 * the next, so rows must come in order from the top. Reset does not touch that reference: starting
 * another image with the same encoder takes Release as well.
 */
#include "scandesk/codecs/DEncoderG4.h"

#include <cstring>
#include <new>

#include "scandesk/codecs/CcittCodes_internal.h"

// White is a 1 bit here, and rows follow each other without EOLs or padding.
DEncoderG4::DEncoderG4(int columns) : DEncoderG3(columns, false, false, false, true) {}

bool DEncoderG4::Release() {
    m_reference.reset();
    m_referenceLength = 0;
    return true;
}

int DEncoderG4::Run(const unsigned char* line, int p, bool white) const {
    const int start = p;
    const uint8_t whole = static_cast<uint8_t>(white ? (m_whitePattern & 0xFF) : ~m_whitePattern & 0xFF);
    while (p < m_columns) {
        // The byte step needs a byte boundary and eight pixels inside the columns, so padding bits
        // at the row end are never counted.
        if ((p & 7) == 0 && p + 8 <= m_columns && line[p >> 3] == whole) {
            p += 8;
            continue;
        }
        if (IsWhite(line, p) != white) {
            break;
        }
        ++p;
    }
    return p - start;
}

int DEncoderG4::Encode(unsigned char* row, int rowLength, int capacity) {
    if (m_overflow || row == nullptr || capacity < 0 || m_columns < 0 || rowLength < (m_columns + 7) / 8) {
        return -1;
    }
    // The first row fixes the reference size. It passed the length check above, so the reference
    // covers all columns.
    if (!m_reference) {
        m_reference.reset(new (std::nothrow) unsigned char[rowLength > 0 ? rowLength : 1]);
        if (!m_reference) {
            return 0;
        }
        m_referenceLength = rowLength;
        std::memset(m_reference.get(), static_cast<int>(m_whitePattern & 0xFF),
                    static_cast<size_t>(rowLength));
    }
    std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[capacity > 0 ? capacity : 1]);
    if (!work) {
        return -1;
    }
    BeginOutput(work.get(), 0, capacity);

    const unsigned char* ref = m_reference.get();
    // Positions at or past the last column count as white without being read, as a1 and b1 may
    // both reach m_columns.
    const auto pixelWhite = [&](const unsigned char* line, int p) {
        return p >= m_columns || IsWhite(line, p);
    };

    // ITU-T T.6, 2.2.2 changing elements; a0 starts as the imaginary white pixel before the row.
    int a0 = 0;
    int a1 = Run(row, 0, true);
    int b1 = Run(ref, 0, true);
    while (a0 < m_columns) {
        const int b2 = b1 + Run(ref, b1, pixelWhite(ref, b1));
        // Pass mode: the reference run b1..b2 ends before the row changes colour, so a0 moves
        // below b2 and the current run goes on.
        if (b2 < a1) {
            PutBits(ccitt::kPass.bits, ccitt::kPass.length);
            a0 = b2;
        } else if (a1 - b1 > 3 || b1 - a1 > 3) {
            PutBits(ccitt::kHorizontal.bits, ccitt::kHorizontal.length);
            const int a2 = a1 + Run(row, a1, pixelWhite(row, a1));
            // A row that begins black has a0 and a1 both 0; the imaginary white pixel then makes
            // the first run white with length 0.
            const bool a0White = (a0 == 0 && a1 == 0) || pixelWhite(row, a0);
            PutRun(a0White, a1 - a0);
            PutRun(!a0White, a2 - a1);
            a0 = a2;
        } else {
            // For a1 = 10 and b1 = 12 the index is 1, the code for two pixels to the left.
            const ccitt::Code& code = ccitt::kVertical[a1 - b1 + 3];
            PutBits(code.bits, code.length);
            a0 = a1;
        }
        const bool c = pixelWhite(row, a0);
        a1 = a0 + Run(row, a0, c);
        // b1 must lie right of a0 and change away from colour c, so reference pixels of the other
        // colour are skipped first. With a0 = 4, c white and a reference black at 4-6, white at
        // 7-9 and black from 10, k is 3 and b1 is 10.
        const int k = Run(ref, a0, !c);
        b1 = a0 + k + Run(ref, a0 + k, c);
    }
    if (m_byteAlign) {
        FlushBits();
    }
    if (m_overflow) {
        return -1;
    }
    // The pixels must be saved as the next reference before the coded bytes overwrite them in the
    // row.
    std::memcpy(m_reference.get(), row,
                static_cast<size_t>(m_referenceLength < rowLength ? m_referenceLength : rowLength));
    std::memcpy(row, work.get(), static_cast<size_t>(m_outPosition));
    return m_outPosition;
}

int DEncoderG4::Finish(unsigned char* buffer, int rowLength, int capacity) {
    if (buffer == nullptr || capacity < 0 || rowLength > 0) {
        return -1;
    }
    // Bits pending from the last row go out ahead of the EOFB, so at most 7 + 24 bits, or 4 bytes,
    // are written.
    BeginOutput(buffer, 0, capacity);
    // T.6, 2.4.1: EOFB is two EOLs.
    PutBits(ccitt::kEol.bits, ccitt::kEol.length);
    PutBits(ccitt::kEol.bits, ccitt::kEol.length);
    FlushBits();
    return m_overflow ? -1 : m_outPosition;
}
