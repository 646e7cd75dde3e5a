/*
 * Turns subsampled YCbCr data units into full pixel rows. One row of units covers m_v image rows,
 * so decode_unit_row() fills m_v line buffers at once and read() hands them out one at a time,
 * decoding again when m_next reaches m_v. The height in the source's header decides how many rows
 * are delivered.
 */
#include "compactpdf/rst/tiff/RstUpsampleChroma.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>
#include <new>

RstRead* RstUpsampleChroma::create(RstRead* source, int sampling) {
    const char* const text = "RstUpsampleChroma::create()";
    RstCreateGuard guard(source);
    if (source == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    RstHeader h(source);
    if (h.bits_per_sample != 8 || h.samples_per_pixel != 3 || h.coding != RstHeader::CODING_RAW ||
        h.colormap) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, text);
        return nullptr;
    }
    int hf = 0;
    int vf = 0;
    switch (sampling) {
    case kNone:
        // The source itself is the result here, so the guard must let go of it; the other
        // successful path passes the guard to rst_create_end().
        guard.disarm();
        return source;
    case k422:
        hf = 2;
        vf = 1;
        break;
    case k420:
        hf = 2;
        vf = 2;
        break;
    case k411:
        hf = 4;
        vf = 1;
        break;
    default:
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
        return nullptr;
    }
    return rst_create_end(new RstUpsampleChroma(source, hf, vf), guard);
}

bool RstUpsampleChroma::initiate() {
    RstHeader h(source());
    m_width = h.width;
    m_lineBytes = h.raw_line_bytes();
    m_code.attach(source());
    try {
        m_lines.assign(static_cast<std::size_t>(m_lineBytes) * static_cast<std::size_t>(m_v), 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstUpsampleChroma420::initiate()");
        return false;
    }
    reset();
    return true;
}

void RstUpsampleChroma::reset() {
    source()->reset();
    m_code.clear();
    // Marks the buffers as used up, so the first read() decodes a unit row instead of returning
    // old lines.
    m_next = m_v;
    RstHeader h(source());
    m_rowsLeft = h.height > 0 ? static_cast<uint32_t>(h.height) : 0;
}

void RstUpsampleChroma::decode_unit_row() {
    // Rounds up so that a partly used unit is still consumed: width 5 with m_h 2 gives 3 units,
    // and the last one's second column, x = 5, is dropped below.
    const int units = (m_width + m_h - 1) / m_h;
    std::vector<int> y(static_cast<std::size_t>(m_h * m_v));
    for (int u = 0; u < units; ++u) {
        // The luma samples come row by row before the chroma pair; a 4:2:0 unit is therefore 6
        // bytes, four Y, then Cb and Cr.
        for (int& s : y) {
            const int c = m_code.next();
            s = c < 0 ? 0xFF : c;
        }
        int cb = m_code.next();
        int cr = m_code.next();
        cb = cb < 0 ? 0xFF : cb;
        cr = cr < 0 ? 0xFF : cr;
        for (int row = 0; row < m_v; ++row)
            for (int k = 0; k < m_h; ++k) {
                const int x = u * m_h + k;
                if (x >= m_width)
                    continue; // samples of the last unit beyond the width are dropped
                // The buffer holds interleaved pixels of 3 bytes, with m_lineBytes between rows.
                uint8_t* p = m_lines.data() + static_cast<std::size_t>(row) * m_lineBytes + 3 * x;
                p[0] = static_cast<uint8_t>(y[static_cast<std::size_t>(row * m_h + k)]);
                p[1] = static_cast<uint8_t>(cb);
                p[2] = static_cast<uint8_t>(cr);
            }
    }
    m_next = 0;
}

int RstUpsampleChroma::read(uint8_t* line) {
    // With an odd height and m_v 2, the last unit row is decoded whole but just its first line is
    // delivered.
    if (m_rowsLeft == 0)
        return 0;
    --m_rowsLeft;
    if (m_next >= m_v)
        decode_unit_row();
    std::memcpy(line, m_lines.data() + static_cast<std::size_t>(m_next) * m_lineBytes,
                static_cast<std::size_t>(m_lineBytes));
    ++m_next;
    return m_lineBytes;
}
