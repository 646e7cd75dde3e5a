/*
 * Fills the black-run table from codes written as bit strings, in an order that lets a run length
 * be turned into an entry index by arithmetic.
 */
#include "compactpdf/rst/bilevel/RstMHBlackTable.h"

#include "compactpdf/rst/bilevel/RstCCITTCodes_internal.h"

RstMHBlackTable::RstMHBlackTable() {
    using rst_ccitt_codes::bit_length;
    using rst_ccitt_codes::bit_value;
    using rst_ccitt_codes::kBlackMakeUp;
    using rst_ccitt_codes::kBlackTerminating;
    using rst_ccitt_codes::kEol;
    using rst_ccitt_codes::kEolSymbol;
    using rst_ccitt_codes::kExtendedMakeUp;
    auto addCode = [this](int32_t symbol, const char* bits) {
        add(symbol, static_cast<int32_t>(bit_value(bits)), bit_length(bits));
    };
    for (int32_t run = 0; run < 64; ++run) {
        addCode(run, kBlackTerminating[run]);
    }
    for (int32_t m = 1; m <= 27; ++m) {
        addCode(64 * m, kBlackMakeUp[m - 1]);
    }
    // Index 0 belongs to m = 28 (run 1792) and index 12 to m = 40 (run 2560).
    for (int32_t m = 28; m <= 40; ++m) {
        addCode(64 * m, kExtendedMakeUp[m - 28]);
    }
    addCode(kEolSymbol, kEol);
}
