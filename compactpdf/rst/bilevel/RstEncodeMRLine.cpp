#include "compactpdf/rst/bilevel/RstEncodeMRLine.h"

namespace {
constexpr uint32_t kEolTag0 = 0x002; // EOL then tag 0: 000000000001 0
} // namespace

RstEncodeMRLine::RstEncodeMRLine(int32_t lineWidth, int32_t lineCount, const RstMROption& mrOption)
    : RstEncodeMMRAndMRLineBase(lineWidth, lineCount), core(width), coder(width), option(mrOption) {}

void RstEncodeMRLine::reset_lines() {
    RstEncodeMMRAndMRLineBase::reset_lines();
    two_d_left = 0;
}

bool RstEncodeMRLine::put_end(RstCCITTBitBuffer& out) const {
    bool ok = true;
    if (option.end_of_data) {
        for (int i = 0; i < 6; ++i) { // RTC of two-dimensional coding: six EOL+1
            ok = core.put_eol(out) && ok;
        }
    }
    return out.flush_all() && ok;
}

bool RstEncodeMRLine::code_line(RstCCITTBitBuffer& out, int32_t count) {
    current_count = count;
    bool ok = true;
    if (option.byte_align) {
        // Fill so that EOL and its tag bit end on a byte boundary.
        ok = out.put_bits(0, (3 - out.pending_bits() + 8) % 8) && ok;
    }
    bool oneDimensional = false;
    if (two_d_left == 0) {
        // A one-dimensional line, then k - 1 two-dimensional ones; with k <= 0 only the first line of
        // the image is one-dimensional (two_d_left stays negative).
        oneDimensional = true;
        two_d_left = option.k > 0 ? option.k - 1 : -1;
    } else if (two_d_left > 0) {
        --two_d_left;
    }
    if (oneDimensional) {
        ok = core.put_eol(out) && ok;
        ok = core.encode(out, runs, count) && ok;
    } else {
        ok = out.put_bits(kEolTag0, 13) && ok;
        ok = coder.encode(out, runs, count, reference_runs, reference_count) && ok;
    }
    return ok;
}
