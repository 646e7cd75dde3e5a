/*
 * Wraps an angle into its mode's range and formats it in radians and degrees.
 */
#include "scandesk/imgproc/Angle.h"

#include <cmath>
#include <cstdio>

void Angle::Normalize() {
    if (mode == 0) {
        // fmod keeps the sign and leaves less than one turn, so a single correction suffices: 4
        // becomes about -2.283.
        radians = std::fmod(radians, kImgTwoPi);
        if (radians > kImgPi)
            radians -= kImgTwoPi;
        else if (radians < -kImgPi)
            radians += kImgTwoPi;
    } else if (mode == 1) {
        radians = std::fmod(radians, kImgTwoPi);
        if (radians < 0)
            radians += kImgTwoPi;
    }
}

Angle Angle::FromVector(double x, double y) {
    Angle a;
    a.radians = std::atan2(y, x);
    return a;
}

const char* Angle::Text() const {
    static char buffer[96];
    std::snprintf(buffer, sizeof buffer, "Angle(%f[rad], %f[deg])", radians, radians * 180 / kImgPi);
    return buffer;
}
