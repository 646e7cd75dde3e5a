/*
 * Resamples each covered output pixel from a 3 x 3 neighbourhood in two passes, the rows first and
 * then the column of row results. gather_byte_row supplies the row bounds, the background and the
 * stepped positions, so the lambda holds only the arithmetic of one pixel.
 */
#include "compactpdf/rst/geometry/RstAffine2D.h"

#include "compactpdf/rst/geometry/AffineKernels_internal.h"

using namespace rstgeometry;

namespace {
/// Centre pixel (nearest to the position) and the signed distance t in 1/4096 of the position from it.
inline void nearest(int32_t position, int64_t& centre, int64_t& t) {
    const int64_t whole = position >> 12;
    const int64_t f = position & 4095;
    // The upper half of a pixel belongs to the next one, which keeps t within -2048..2047.
    // Position 7000 has whole 1 and f 2904, giving centre 2 and t -1192.
    if (f >= 2048) {
        centre = whole + 1;
        t = f - 4096;
    } else {
        centre = whole;
        t = f;
    }
}
} // namespace

int RstAffine2DForm::read(uint8_t* line) {
    const size_t P = static_cast<size_t>(m_samples);
    return gather_byte_row(line, P, [&](uint8_t* out, int32_t sx, int32_t sy) {
        int64_t cx = 0, tx = 0, cy = 0, ty = 0;
        nearest(sx, cx, tx);
        nearest(sy, cy, ty);
        int32_t cols[3];
        const uint8_t* rows[3];
        for (int i = 0; i < 3; ++i) {
            cols[i] = clamp_index(cx - 1 + i, m_sourceWidth);
            rows[i] = page_line(clamp_index(cy - 1 + i, m_sourceHeight));
        }
        for (size_t c = 0; c < P; ++c) {
            int64_t across[3];
            for (int j = 0; j < 3; ++j) {
                const uint8_t* r = rows[j];
                across[j] = round_symmetric(
                    quadratic_at(r[cols[0] * P + c], r[cols[1] * P + c], r[cols[2] * P + c], tx));
            }
            const int64_t v = quadratic_at(across[0], across[1], across[2], ty);
            // The quadratic can overshoot the byte range. Limiting to -1..256 before narrowing
            // prevents wrapping and still shows clamp_byte which side was left: 260 becomes 256,
            // then 255.
            out[c] = clamp_byte(static_cast<int32_t>(std::clamp<int64_t>((v + 2048) >> 12, -1, 256)));
        }
    });
}

RstRoot* RstAffine2D8::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_interpolating_form<RstAffine2D8>(source, matrix, background, true,
                                                   "RstAffine2D8::create()");
}

RstRoot* RstAffine2DC::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    return create_interpolating_form<RstAffine2DC>(source, matrix, background, false,
                                                   "RstAffine2DC::create()");
}

RstRoot* RstAffine2D::create(RstRoot* source, const int32_t* matrix, const uint8_t* background) {
    // Tested ahead of the layout, so the identity returns even a source the forms would refuse.
    // The null checks must precede identity, which reads the matrix.
    if (source != nullptr && matrix != nullptr && background != nullptr && RstAffine::identity(matrix)) {
        return source;
    }
    return create_interpolating_front<RstAffine2D8, RstAffine2DC>(source, matrix, background,
                                                                  "RstAffine2D::create()");
}
