#pragma once

#include <cstdint>

/// What a CCITT line operation answers: a status (1 line complete, -4 bad code, -11 the code ended, -201
/// an EOL where line code was expected, 4 an EOL found after skipping other bits) and the pixel position
/// that goes with it.
struct RstCCITTLineResult {
    int32_t status;
    int32_t position;
};
