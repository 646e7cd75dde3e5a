/*
 * Builds the white-run table by converting bit strings to values and lengths; terminating codes go
 * in first, so below 64 the entry index equals the run.
 */
#include "compactpdf/rst/bilevel/RstMHWhiteTable.h"

#include "compactpdf/rst/bilevel/RstCCITTCodes_internal.h"

RstMHWhiteTable::RstMHWhiteTable() {
    using ccitt_t4::bit_length;
    using ccitt_t4::bit_value;
    using ccitt_t4::kEol;
    using ccitt_t4::kExtendedMakeUp;
    using ccitt_t4::kWhiteMakeUp;
    using ccitt_t4::kWhiteTerminating;
    using rst_ccitt_codes::kEolSymbol;
    auto addCode = [this](int32_t symbol, const char* bits) {
        add(symbol, static_cast<int32_t>(bit_value(bits)), bit_length(bits));
    };
    for (int32_t run = 0; run < 64; ++run) {
        addCode(run, kWhiteTerminating[run]);
    }
    // The index m - 1 pairs m = 1 with run 64 and m = 27 with run 1728.
    for (int32_t m = 1; m <= 27; ++m) {
        addCode(64 * m, kWhiteMakeUp[m - 1]);
    }
    for (int32_t m = 28; m <= 40; ++m) {
        addCode(64 * m, kExtendedMakeUp[m - 28]);
    }
    addCode(kEolSymbol, kEol);
}
