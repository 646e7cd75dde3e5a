/*
 * Turns each mask line into a line of gap marks, independently of the lines around it. The input
 * goes into a buffer of its own, because the output line is cleared before the mask is read and
 * then receives nothing but marks.
 */
#include "compactpdf/rst/mrc/RstMoveMid.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <cstring>
#include <new>

RstRoot* RstMoveMid::create(RstRoot* mask) {
    constexpr const char* kText = "RstMoveMid::create()";
    RstCreateGuard guard(mask);
    RstRead* reader = rst_mrc_internal::mask_reader(mask, kText);
    if (reader == nullptr)
        return nullptr;
    return rst_create_end(new (std::nothrow) RstMoveMid(reader, reader->line_bytes()), guard);
}

void RstMoveMid::header(RstHeader& out) {
    out = RstHeader(source());
}

bool RstMoveMid::initiate() {
    m_input.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_lineBytes > 0 ? m_lineBytes : 1)]);
    if (!m_input) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstMoveMid::initiate()");
        return false;
    }
    return true;
}

int RstMoveMid::read(uint8_t* line) {
    std::memset(line, 0, static_cast<size_t>(m_lineBytes));
    if (source()->read(m_input.get()) != m_lineBytes)
        return 0;
    const uint8_t* in = m_input.get();
    int gap = 0; // pixels since the end of the last run (pixel 0 is never counted)
    for (int i = 1; i < m_lineBytes; ++i) {
        if (in[i] == 255) {
            if (in[i - 1] == 0) {
                // For 255 255 0 0 0 0 255 the gap is 4 when i is 6, so the mark falls on pixel 4.
                // The halving rounds down, so a gap of one marks the first pixel of the new run
                // itself. The index stays at 1 or above, as gap counts pixels from 1 to i - 1.
                // Zeros after the last run get no mark.
                line[i - gap / 2] = 255;
                gap = 0;
            }
        } else {
            ++gap;
        }
    }
    return m_lineBytes;
}
