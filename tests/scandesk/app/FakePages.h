#pragma once
// The page bytes the failing source hands out in its "cancel" mode, for the source and for the
// tests that check what the saved files hold.

#include <cstdint>

namespace app_test {

/// Byte `at` of row `y` of page `page` (counted from 1).
inline uint8_t FakePageByte(int page, int y, int at) {
    return static_cast<uint8_t>((at * 5 + y * 3 + page * 50) & 0xFE);
}

} // namespace app_test
