#include "compactpdf/rst/bilevel/RstEncodeMHLine.h"

#include "compactpdf/rst/framework/RstStatus.h"

namespace {
constexpr const char* kEncodeMHLineEncodeText = "RstEncodeMHLine::encode_line()";
}  // namespace

RstEncodeMHLine::RstEncodeMHLine(int32_t lineWidth, int32_t lineCount, const RstMHOption& mhOption)
    : RstEncodeRLEToCCITTBW(lineWidth, lineCount), core(width), option(mhOption) {}

bool RstEncodeMHLine::put_end(RstCCITTBitBuffer& out) const {
    bool ok = true;
    if (option.end_of_data) {
        for (int i = 0; i < 6; ++i) {  // RTC, T.4 4.1.4
            ok = core.put_eol(out) && ok;
        }
    }
    return out.flush_all() && ok;
}

int32_t RstEncodeMHLine::encode_line(uint8_t* dest) {
    if (lines_coded >= height) {
        return 0;
    }
    ++lines_coded;
    const int32_t count = fetch_line(kEncodeMHLineEncodeText);
    if (count < 0) {
        return 0;
    }
    RstCCITTBitBuffer out(dest, capacity, pending_byte, pending_bits);
    bool ok = true;
    if (option.eol) {
        if (option.byte_align) {
            // Fill so that the 12-bit EOL ends on a byte boundary (T.4 4.1.2, fill).
            ok = out.put_bits(0, (4 - out.pending_bits() + 8) % 8) && ok;
        }
        ok = core.put_eol(out) && ok;
    } else if (option.byte_align && out.pending_bits() > 0) {
        ok = out.flush_all() && ok;  // each line starts on a byte boundary
    }
    ok = core.encode(out, runs, count) && ok;
    if (lines_coded >= height) {
        ok = put_end(out) && ok;
    } else {
        ok = out.flush_bytes() && ok;
    }
    if (!ok) {
        return fail(RST_FALSE, kEncodeMHLineEncodeText);
    }
    pending_byte = out.pending_byte();
    pending_bits = out.pending_bits();
    return out.written;
}

int32_t RstEncodeMHLine::finish(uint8_t* dest) {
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
