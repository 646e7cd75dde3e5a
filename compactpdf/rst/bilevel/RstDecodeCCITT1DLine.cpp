#include "compactpdf/rst/bilevel/RstDecodeCCITT1DLine.h"

#include "compactpdf/rst/bilevel/RstCCITTCodes_internal.h"
#include "compactpdf/rst/bilevel/RstDecodeCCITTBWTables.h"
#include "compactpdf/rst/bilevel/RstDecodeRunSink.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

using rst_ccitt_symbol::kEndOfCode;
using rst_ccitt_symbol::kEol;
using rst_ccitt_symbol::kInvalid;

namespace {

using rst_ccitt_codes::kEolCode;

/// Status of a run read that failed with symbol: -4 for a run past the line, -11 when the code ended,
/// -201 for a window of twelve zero bits (the white window may also hold the EOL itself), else -4.
int32_t run_failure(int32_t symbol, const RstDecodeCCITTTableState& state) {
    if (symbol == RstDecodeCCITTTableState::kTooLong) {
        return -4;
    }
    if (symbol == kEndOfCode) {
        return -11;
    }
    if (state.last_code <= 1) {
        return -201;
    }
    return -4;
}

} // namespace

RstDecodeCCITT1DLine::RstDecodeCCITT1DLine(int32_t lineWidth)
    : width(lineWidth),
      m_white(RstDecodeCCITTBWTables::white_huffman_table(kInvalid), kEndOfCode, kEndOfCode),
      m_black(RstDecodeCCITTBWTables::black_huffman_table(kInvalid), kEndOfCode, kEndOfCode) {}

RstCCITTLineResult RstDecodeCCITT1DLine::decode_line(RstBitsGettableCodeBuffer& in, RstRLELine& dest) {
    RstDecodeRunSink sink(dest.runs);
    int32_t p = 0;
    RstCCITTLineResult result{1, 0};
    for (;;) {
        int32_t white = 0;
        int32_t failed = m_white.read_run(in, width - p, &white);
        if (failed != 0) {
            result = {run_failure(failed, m_white), failed == RstDecodeCCITTTableState::kTooLong ? p : 0};
            set_failure(m_white.last_code, m_white.last_length, failed == kEol);
            break;
        }
        if (p + white == width) {
            break;
        }
        int32_t black = 0;
        failed = m_black.read_run(in, width - p - white, &black);
        if (failed != 0) {
            result = {run_failure(failed, m_black), failed == RstDecodeCCITTTableState::kTooLong ? p : 0};
            set_failure(m_black.last_code, m_black.last_length, failed == kEol);
            break;
        }
        sink.add(p + white, p + white + black - 1);
        p += white + black;
        if (p == width) {
            break;
        }
    }
    dest.length = sink.finish();
    dest.cursor = 0;
    return result;
}

RstCCITTLineResult RstDecodeCCITT1DLine::get_eol(RstBitsGettableCodeBuffer& in) {
    int available = 0;
    const uint64_t window = in.peek(12, &available);
    if (available < 12) {
        RstEnvironment::instance()->report(nullptr, IO_ERROR,
                                           "RstDecodeCCITT1DLine::get_eol() - can't find eol.");
        return {-11, width};
    }
    if (window == kEolCode) {
        in.consume(12);
        return {1, 0};
    }
    const bool skipping = window != 0;
    if (skipping) {
        RstEnvironment::instance()->report(
            nullptr, REC_INVALID_CODE,
            "RstDecodeCCITT1DLine::get_eol() - can't find eol, but try to search eol.");
    }
    clear_failure();
    // Zero bits only are fill bits before the EOL: no tag bit needs to be looked at for them.
    const int32_t found = skipping ? search_eol(in) : search_plain_eol(in);
    if (found < 0) {
        RstEnvironment::instance()->report(nullptr, found,
                                           "RstDecodeCCITT1DLine::get_eol() - can't find eol.");
        return {found, 0};
    }
    return skipping ? RstCCITTLineResult{4, width} : RstCCITTLineResult{1, 0};
}

int32_t RstDecodeCCITT1DLine::search_eol(RstBitsGettableCodeBuffer& in) {
    return search_plain_eol(in);
}

int32_t RstDecodeCCITT1DLine::search_plain_eol(RstBitsGettableCodeBuffer& in) {
    if (eol_read) {
        clear_failure();
        return 1;
    }
    // A failed lookup consumes nothing, so its zero bits are read again below.
    clear_failure();
    int zeros = 0;
    for (;;) {
        int bit = in.get_bit();
        if (bit < 0) {
            return -4;
        }
        if (bit == 0) {
            ++zeros;
            continue;
        }
        if (zeros >= 11) {
            return 1;
        }
        // A 1 bit after too few zeros: skip it and the 1 bits after it.
        do {
            bit = in.get_bit();
        } while (bit == 1);
        if (bit < 0) {
            return -11;
        }
        zeros = 1;
    }
}

bool RstDecodeCCITT1DLine::match_eols(RstBitsGettableCodeBuffer& in, int n) {
    for (int i = 0; i < n; ++i) {
        int available = 0;
        if (in.peek(12, &available) != kEolCode || available < 12) {
            return false;
        }
        in.consume(12);
    }
    return true;
}

bool RstDecodeCCITT1DLine::match_eol1s(RstBitsGettableCodeBuffer& in, int n, bool tagFirst) {
    // All or nothing: a partial match leaves the bits for the next line's EOL and tag.
    const int bits = 13 * n + (tagFirst ? 1 : 0);
    uint64_t expected = tagFirst ? 1u : 0u;
    for (int i = 0; i < n; ++i) {
        expected = (expected << 13) | ((kEolCode << 1) | 1u);
    }
    int available = 0;
    if (in.peek(bits, &available) != expected || available < bits) {
        return false;
    }
    in.consume(bits);
    return true;
}
