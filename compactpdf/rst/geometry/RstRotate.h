#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>

/// Rotation by any angle in degrees, clockwise on display (forward mapping (x cos - y sin, x sin + y cos)
/// with y pointing down). Multiples of 90 degrees are quarter turns; other angles go through an affine
/// resampling node whose output is the turned page inside its enclosing rectangle, the uncovered corners
/// painted with the background colour.
class RstRotate {
public:
    /// The turned image, the source itself for a normalised angle of 0, or null after a report. background
    /// is one byte per sample (null: 0xFF in every sample); method 0 nearest neighbour, 1 linear, 2
    /// two-dimension (3 x 3 quadratic), 3 cubic convolution (the interpolating methods need 8-bit pages). -2
    /// "RstRotate::create()" for a null source or a method outside 0..3 on the affine path; the affine path
    /// takes raw 1-bit single-sample or 8-bit 1-, 3- or 4-sample sources, else -50
    /// "RstRotate::link_affine()". Takes ownership of source.
    static RstRoot* create(RstRoot* source, double angle, const uint8_t* background, int method);

    /// The affine node for angle (see create); used by create.
    static RstRoot* link_affine(RstRoot* source, double angle, const uint8_t* background, int method);

    /// angle moved by whole turns into [0, 360).
    static double normalize_angle_360(double angle);
    static int32_t normalize_angle_360(int32_t angle);
    /// angle moved by whole turns into [-180, 180).
    static double normalize_angle_180(double angle);
    static int32_t normalize_angle_180(int32_t angle);
};
