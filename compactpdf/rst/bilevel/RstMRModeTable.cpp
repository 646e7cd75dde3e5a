#include "compactpdf/rst/bilevel/RstMRModeTable.h"

#include "compactpdf/rst/bilevel/RstCCITTCodes_internal.h"

using namespace rst_ccitt_codes;

RstMRModeTable::RstMRModeTable() {
    for (const ModeCode& mode : kModes) {
        add(mode.symbol, static_cast<int32_t>(bit_value(mode.bits)), bit_length(mode.bits));
    }
}
