/*
 * Loads the two-dimensional mode codes in the order kModes lists them, so that order decides each
 * entry's index.
 */
#include "compactpdf/rst/bilevel/RstMRModeTable.h"

#include "compactpdf/rst/bilevel/RstCCITTCodes_internal.h"

RstMRModeTable::RstMRModeTable() {
    using ccitt_t4::bit_length;
    using ccitt_t4::bit_value;
    using rst_ccitt_codes::kModes;
    using rst_ccitt_codes::ModeCode;
    for (const ModeCode& mode : kModes) {
        add(mode.symbol, static_cast<int32_t>(bit_value(mode.bits)), bit_length(mode.bits));
    }
}
