/*
 * Computes the matrix that carries colours from one white point to another by scaling cone
 * responses.
 */
#include "compactpdf/rst/colour/RstChromaticAdaptation.h"

RstMatrix<double> RstChromaticAdaptation::matrix() const {
    const RstMatrix<double> m1 = cone.xyz_to_rgb(source);
    const RstMatrix<double> m2 = cone.xyz_to_rgb(destination);
    const RstMatrix<double> m2Inverse = cone.rgb_to_xyz(destination);
    const double w1[3] = {source.X, source.Y, source.Z};
    const double w2[3] = {destination.X, destination.Y, destination.Z};
    double gain[3];
    for (int k = 0; k < 3; ++k) {
        double r1 = 0;
        double r2 = 0;
        for (int i = 0; i < 3; ++i) {
            r1 += m1.at(k, i) * w1[i];
            r2 += m2.at(k, i) * w2[i];
        }
        // Responses of 0.8 and 1.0 give a gain of 1.25. This scaling is what makes the source
        // white land on the destination white; r1 must not be zero.
        gain[k] = r2 / r1;
    }
    double e[9];
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                sum += m2Inverse.at(j, k) * gain[k] * m1.at(k, i);
            }
            // Row-major: j is the output component, i the input.
            e[j * 3 + i] = sum;
        }
    }
    return RstMatrix<double>(3, 3, e, false);
}
