#pragma once

// The CCITT codes as the raster library's code tables take them: the EOL as a value and as a symbol of the
// run tables, and the mode codes in the order of the mode table. The code words themselves are those of
// common/ccitt.

#include "common/ccitt/CcittStandardTables.h"

#include <cstdint>

namespace rst_ccitt_codes {

/// The EOL as a 12-bit value.
inline constexpr uint32_t kEolCode = ccitt_t4::bit_value(ccitt_t4::kEol);

/// Symbol of the EOL entry of the run tables.
inline constexpr int kEolSymbol = -1000;

/// Mode codes in the order of the mode table: symbol and bit string.
struct ModeCode {
    int symbol;
    const char* bits;
};
inline constexpr ModeCode kModes[9] = {
    {-3, ccitt_t4::kVertical[0]}, // VL3: a1 three pixels left of b1
    {-2, ccitt_t4::kVertical[1]}, // VL2
    {-1, ccitt_t4::kVertical[2]}, // VL1
    {0, ccitt_t4::kVertical[3]},  // V0
    {1, ccitt_t4::kVertical[4]},  // VR1
    {2, ccitt_t4::kVertical[5]},  // VR2
    {3, ccitt_t4::kVertical[6]},  // VR3
    {4, ccitt_t4::kHorizontal},   // horizontal
    {5, ccitt_t4::kPass},         // pass
};

} // namespace rst_ccitt_codes
