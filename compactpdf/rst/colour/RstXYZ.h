#pragma once

/// A white point as CIE XYZ tristimulus values, copied by value.
struct RstXYZ {
    double X;
    double Y;
    double Z;

    /// D50: the white of every Lab conversion and the /WhitePoint of written /Lab colour spaces.
    static const RstXYZ& d50();
    /// D65: the white of the sRGB primaries.
    static const RstXYZ& d65();
    /// Illuminant C.
    static const RstXYZ& c();

    /// The chromaticity (x, y) = (X, Y) / (X + Y + Z).
    struct Chromaticity {
        double x;
        double y;
    };
    Chromaticity chromaticity() const {
        const double sum = X + Y + Z;
        return Chromaticity{X / sum, Y / sum};
    }
};
