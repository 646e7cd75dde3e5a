#include "compactpdf/rst/bilevel/RstEncodeMMRLine.h"

#include "compactpdf/rst/framework/RstStatus.h"

namespace {
constexpr const char* kEncodeMMRLineEncodeText = "RstEncodeMMRLine::encode_line()";
}  // namespace

RstEncodeMMRLine::RstEncodeMMRLine(int32_t lineWidth, int32_t lineCount, const RstMMROption& mmrOption)
    : RstEncodeMMRAndMRLineBase(lineWidth, lineCount), coder(width), option(mmrOption) {}

bool RstEncodeMMRLine::put_end(RstCCITTBitBuffer& out) const {
    bool ok = true;
    if (option.end_of_data) {
        // EOFB, T.6 2.4: two EOLs.
        ok = out.put_bits(0x001, 12) && ok;
        ok = out.put_bits(0x001, 12) && ok;
    }
    return out.flush_all() && ok;
}

int32_t RstEncodeMMRLine::encode_line(uint8_t* dest) {
    if (lines_coded >= height) {
        return 0;
    }
    ++lines_coded;
    current_count = fetch_line(kEncodeMMRLineEncodeText);
    if (current_count < 0) {
        return 0;
    }
    RstCCITTBitBuffer out(dest, capacity, pending_byte, pending_bits);
    bool ok = coder.encode(out, runs, current_count, reference_runs, reference_count);
    if (lines_coded >= height) {
        ok = put_end(out) && ok;
    } else {
        ok = out.flush_bytes() && ok;
        exchange_lines();
    }
    if (!ok) {
        return fail(RST_FALSE, kEncodeMMRLineEncodeText);
    }
    pending_byte = out.pending_byte();
    pending_bits = out.pending_bits();
    return out.written;
}

int32_t RstEncodeMMRLine::finish(uint8_t* dest) {
    if (m_failed) {
        return 0;
    }
    lines_coded = height;
    RstCCITTBitBuffer out(dest, capacity, pending_byte, pending_bits);
    put_end(out);
    pending_byte = 0;
    pending_bits = 0;
    return out.written;
}
