#pragma once

// The fixed-point DCT basis the baseline JPEG encoder and decoder share, so that a block
// coded here and decoded here goes through the same cosines.

#include <array>

namespace jpegc {

// 8192 x cos(k pi / 16) for k = 0..8, and the DCT basis C(u) cos((2x+1) u pi / 16) x 8192.
inline constexpr int kCos[9] = {8192, 8034, 7568, 6811, 5792, 4551, 3134, 1598, 0};

constexpr std::array<std::array<int, 8>, 8> MakeBasis() {
    std::array<std::array<int, 8>, 8> b{};
    for (int u = 0; u < 8; ++u) {
        for (int x = 0; x < 8; ++x) {
            if (u == 0) {
                b[u][x] = 5792; // C(0) = 1 / sqrt(2)
                continue;
            }
            int k = ((2 * x + 1) * u) % 32;
            int sign = 1;
            if (k > 16)
                k = 32 - k;
            if (k > 8) {
                k = 16 - k;
                sign = -1;
            }
            b[u][x] = sign * kCos[k];
        }
    }
    return b;
}

inline constexpr auto kBasis = MakeBasis();

} // namespace jpegc
