/*
 * Weighs a 4 x 4 neighbourhood for each covered output pixel, with column and row weights taken
 * from the fractions of the stepped source position. gather_byte_row drives the loop and fills in
 * the background; the lambda turns one position into one pixel, sharing its weights and taps among
 * all channels.
 */
#include "compactpdf/rst/geometry/RstAffineCC.h"

#include "compactpdf/rst/geometry/AffineKernels_internal.h"

using namespace rstgeometry;

namespace {
/// The four weights for a fraction e in 1/4096 of the taps at -1, 0, 1, 2.
inline void weights(int32_t e, int32_t w[4]) {
    // f lies in [0, 1), so the arguments are the distances of the taps from the position and none
    // is negative: e = 1024 gives 1.25, 0.25, 0.75 and 1.75.
    const double f = e / 4096.0;
    w[0] = cubic_weight(1 + f);
    w[1] = cubic_weight(f);
    w[2] = cubic_weight(1 - f);
    w[3] = cubic_weight(2 - f);
}
} // namespace

int RstAffineCCForm::read(uint8_t* line) {
    const size_t P = static_cast<size_t>(m_samples);
    return gather_byte_row(line, P, [&](uint8_t* out, int32_t sx, int32_t sy) {
        int32_t wx[4];
        int32_t wy[4];
        weights(sx & 4095, wx);
        weights(sy & 4095, wy);
        // The shift rounds down, in step with the masks above, so a negative position stays
        // consistent: -1000 is column -1 with fraction 3096.
        const int64_t x0 = sx >> 12;
        const int64_t y0 = sy >> 12;
        int32_t cols[4];
        const uint8_t* rows[4];
        for (int i = 0; i < 4; ++i) {
            // Taps beyond an edge fall on the edge pixel: x0 = 0 reads columns 0, 0, 1 and 2.
            cols[i] = clamp_index(x0 - 1 + i, m_sourceWidth);
            rows[i] = page_line(clamp_index(y0 - 1 + i, m_sourceHeight));
        }
        for (size_t c = 0; c < P; ++c) {
            int64_t sum = 0;
            for (int j = 0; j < 4; ++j) {
                int64_t across = 0;
                for (int i = 0; i < 4; ++i) {
                    across += static_cast<int64_t>(wx[i]) * rows[j][cols[i] * P + c];
                }
                sum += wy[j] * round_symmetric(across);
            }
            // Cubic convolution has negative outer weights, so the sum can leave 0..255; it is
            // limited in 64 bits before it is narrowed.
            out[c] = clamp_byte(static_cast<int32_t>(std::clamp<int64_t>((sum + 2048) >> 12, -1, 256)));
        }
    });
}

RstRoot* RstAffineCC8::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_interpolating_form<RstAffineCC8>(source, matrix, background, true,
                                                   "RstAffineCC8::create()");
}

RstRoot* RstAffineCCC::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_interpolating_form<RstAffineCCC>(source, matrix, background, false,
                                                   "RstAffineCCC::create()");
}

RstRoot* RstAffineCC::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_interpolating_front<RstAffineCC8, RstAffineCCC>(source, matrix, background,
                                                                  "RstAffineCC::create()");
}
