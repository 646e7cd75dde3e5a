#include "compactpdf/rst/bilevel/RstMRModeTable.h"

#include "compactpdf/rst/bilevel/RstCCITTCodes_internal.h"

RstMRModeTable::RstMRModeTable() {
    using rst_ccitt_codes::bit_length;
    using rst_ccitt_codes::bit_value;
    using rst_ccitt_codes::kModes;
    using rst_ccitt_codes::ModeCode;
    for (const ModeCode& mode : kModes) {
        add(mode.symbol, static_cast<int32_t>(bit_value(mode.bits)), bit_length(mode.bits));
    }
}
