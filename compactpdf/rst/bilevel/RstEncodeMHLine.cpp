#include "compactpdf/rst/bilevel/RstEncodeMHLine.h"

RstEncodeMHLine::RstEncodeMHLine(int32_t lineWidth, int32_t lineCount, const RstMHOption& mhOption)
    : RstEncodeRLEToCCITTBW(lineWidth, lineCount), core(width), option(mhOption) {}

bool RstEncodeMHLine::put_end(RstCCITTBitBuffer& out) const {
    bool ok = true;
    if (option.end_of_data) {
        for (int i = 0; i < 6; ++i) { // RTC: six EOLs
            ok = core.put_eol(out) && ok;
        }
    }
    return out.flush_all() && ok;
}

bool RstEncodeMHLine::code_line(RstCCITTBitBuffer& out, int32_t count) {
    bool ok = true;
    if (option.eol) {
        if (option.byte_align) {
            // Fill so that the 12-bit EOL ends on a byte boundary.
            ok = out.put_bits(0, (4 - out.pending_bits() + 8) % 8) && ok;
        }
        ok = core.put_eol(out) && ok;
    } else if (option.byte_align && out.pending_bits() > 0) {
        ok = out.flush_all() && ok; // each line starts on a byte boundary
    }
    ok = core.encode(out, runs, count) && ok;
    return ok;
}
