/*
 * Codes a line of runs as alternating white and black run codes, and writes the EOL that may
 * precede it. encode relies on the code sets the constructor loads; the subclasses differ only in
 * their EOL bits.
 */
#include "compactpdf/rst/bilevel/RstEncodeCCITT1DLineCore.h"

#include "compactpdf/rst/bilevel/RstCCITTCodes_internal.h"
#include "compactpdf/rst/bilevel/RstCCITTBWTables.h"

namespace {
using rst_ccitt_codes::kEolCode;
constexpr int kEolLength = 12;
} // namespace

RstEncodeCCITT1DLineCore::RstEncodeCCITT1DLineCore(int32_t lineWidth)
    : width(lineWidth), white_table(RstCCITTBWTables::mh_white_table()),
      black_table(RstCCITTBWTables::mh_black_table()) {
    if (white_table.get() != nullptr) {
        white_2560 = white_table->entry_of(2560);
        m_white.load(*white_table.get());
    }
    if (black_table.get() != nullptr) {
        black_2560 = black_table->entry_of(2560);
        m_black.load(*black_table.get());
    }
}

bool RstEncodeCCITT1DLineCore::encode(RstCCITTBitBuffer& out, const RstRLERun* runs, int32_t count) const {
    bool ok = true;
    int32_t p = 0;
    for (int32_t i = 0; i < count; ++i) {
        // p is the first pixel not yet coded. Width 10 with runs {0,2} and {5,9} gives white 0,
        // black 3, white 2, black 5, and no closing white run since p ends at 10.
        ok = m_white.put_run(out, runs[i].start - p) && ok;
        ok = m_black.put_run(out, runs[i].end - runs[i].start + 1) && ok;
        p = runs[i].end + 1;
    }
    if (p < width) {
        ok = m_white.put_run(out, width - p) && ok;
    }
    return ok;
}

bool RstEncodeCCITT1DLineCoreMH::put_eol(RstCCITTBitBuffer& out) const {
    return out.put_bits(kEolCode, kEolLength);
}

bool RstEncodeCCITT1DLineCoreMR::put_eol(RstCCITTBitBuffer& out) const {
    return out.put_bits((kEolCode << 1) | 1u, kEolLength + 1);
}
