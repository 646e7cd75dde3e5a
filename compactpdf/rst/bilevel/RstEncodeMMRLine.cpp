/*
 * Codes each line two-dimensionally against the one before it and closes the code.
 */
#include "compactpdf/rst/bilevel/RstEncodeMMRLine.h"

RstEncodeMMRLine::RstEncodeMMRLine(int32_t lineWidth, int32_t lineCount, const RstMMROption& mmrOption)
    : RstEncodeMMRAndMRLineBase(lineWidth, lineCount), coder(width), option(mmrOption) {}

bool RstEncodeMMRLine::put_end(RstCCITTBitBuffer& out) const {
    bool ok = true;
    if (option.end_of_data) {
        // EOFB: two EOLs.
        ok = out.put_bits(0x001, 12) && ok;
        ok = out.put_bits(0x001, 12) && ok;
    }
    return out.flush_all() && ok;
}

bool RstEncodeMMRLine::code_line(RstCCITTBitBuffer& out, int32_t count) {
    // exchange_lines turns this into the reference count, so it has to be set before the line is
    // taken as coded.
    current_count = count;
    return coder.encode(out, runs, count, reference_runs, reference_count);
}
