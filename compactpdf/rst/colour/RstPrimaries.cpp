/*
 * Turns the chromaticities of three primaries and a white into the 3 x 3 matrices between linear
 * RGB and XYZ. Both directions start from basis(), which builds the chromaticity matrix C, its
 * inverse and one scale per primary; one direction then scales the columns of C, the other divides
 * the rows of the inverse. No second inversion is needed, so the two matrices agree up to
 * rounding.
 */
#include "compactpdf/rst/colour/RstPrimaries.h"

#include <array>

namespace {

constexpr RstPrimaries kSets[9] = {
    {0.64, 0.33, 0.3, 0.6, 0.15, 0.06},               // 1: sRGB, ITU-R BT.709
    {0.747, 0.253, 1.0, 0.0, 0.18, 0.0},              // 2
    {0.747, 0.253, 1.081, -0.081, -0.081, 0.0},       // 3
    {0.748, 0.252, 1.0, 0.0, 0.178, 0.0},             // 4
    {0.748, 0.252, 1.75, -0.75, 0.178, 0.0},          // 5
    {0.742, 0.277, 0.753, 0.02, 0.201, -0.004},       // 6
    {0.894, 0.223, -0.608, 1.2, 0.093, 0.036},        // 7
    {0.7465, 0.2535, -5.9428, 6.914, 0.1748, 0.0044}, // 8: cone responses (Bradford)
    {0.8374, 0.1626, 2.3021, -1.3021, 0.1669, 0.0},   // 9
};
// Index 7 is set number 8, because set numbers start at 1.
constexpr RstPrimaries kCone = kSets[7];

using M3 = std::array<double, 9>;

// The closed-form inverse of a 3 x 3 matrix by its cofactors; the determinant is the caller's concern
// (primaries whose chromaticities are collinear have none).
M3 inverse3(const M3& m) {
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    // Expansion along the first row; the same three cofactors, divided by det, form the first
    // column of the result.
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    const double f = 1.0 / det;
    return M3{c00 * f, (m[2] * m[7] - m[1] * m[8]) * f, (m[1] * m[5] - m[2] * m[4]) * f,
              c01 * f, (m[0] * m[8] - m[2] * m[6]) * f, (m[2] * m[3] - m[0] * m[5]) * f,
              c02 * f, (m[1] * m[6] - m[0] * m[7]) * f, (m[0] * m[4] - m[1] * m[3]) * f};
}

// Columns (x_i, y_i, z_i) of the primaries' chromaticities and the scales S_i (in these unnormalised
// columns) that make the columns add up to the white.
struct Basis {
    M3 chroma;
    M3 chromaInverse;
    std::array<double, 3> scale;
};

Basis basis(const RstPrimaries& p, const RstXYZ& white) {
    Basis b;
    // Row-major, with one primary per column. The third row is what x and y leave of 1: for sRGB
    // 0.03, 0.1 and 0.79.
    b.chroma = M3{p.xr, p.xg, p.xb, p.yr, p.yg, p.yb, 1 - p.xr - p.yr, 1 - p.xg - p.yg, 1 - p.xb - p.yb};
    b.chromaInverse = inverse3(b.chroma);
    const RstXYZ::Chromaticity w = white.chromaticity();
    const double sum = white.X + white.Y + white.Z;
    // Chromaticity times X + Y + Z gives back the white's own XYZ, so the scales carry its
    // luminance too.
    const double wv[3] = {w.x * sum, w.y * sum, (1 - w.x - w.y) * sum};
    for (int i = 0; i < 3; ++i) {
        const double* row = &b.chromaInverse[static_cast<size_t>(i) * 3];
        // Solves C S = white, so RGB (1, 1, 1), which sums the scaled columns, lands on the white.
        b.scale[static_cast<size_t>(i)] = row[0] * wv[0] + row[1] * wv[1] + row[2] * wv[2];
    }
    return b;
}

} // namespace

const RstPrimaries& RstPrimaries::srgb() {
    return kSets[0];
}
const RstPrimaries& RstPrimaries::cone() {
    return kCone;
}
const RstPrimaries& RstPrimaries::numbered(int set) {
    // Set 8 reads kSets[7]; 0 and 10 both fall back to sRGB.
    return set >= 1 && set <= 9 ? kSets[set - 1] : kSets[0];
}

RstMatrix<double> RstPrimaries::xyz_to_rgb(const RstXYZ& white) const {
    // (C diag(S))^-1 = diag(1 / S) C^-1
    const Basis b = basis(*this, white);
    double e[9];
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) {
            e[i * 3 + j] = b.chromaInverse[i * 3 + j] / b.scale[i];
        }
    }
    return RstMatrix<double>(3, 3, e, false);
}

RstMatrix<double> RstPrimaries::rgb_to_xyz(const RstXYZ& white) const {
    const Basis b = basis(*this, white);
    double e[9];
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) {
            // The scale goes by column j, as each column belongs to one primary; xyz_to_rgb
            // divides by row instead.
            e[i * 3 + j] = b.chroma[i * 3 + j] * b.scale[j];
        }
    }
    return RstMatrix<double>(3, 3, e, false);
}

RstMatrix<double> RstPrimaries::srgb_to_xyz() {
    return srgb().rgb_to_xyz(RstXYZ::d65());
}
