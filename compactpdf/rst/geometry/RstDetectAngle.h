#pragma once

#include "compactpdf/rst/geometry/RstGetPixelCoordinate.h"
#include "compactpdf/rst/geometry/RstHoughStepAngleParams.h"

class RstRoot;

#include <cstdint>
#include <vector>

/// The Hough angle search of the skew measurement: the marked pixels of a picture of stroke outlines are
/// voted into Hough accumulators in three passes of growing resolution and shrinking angle step (coarse on
/// a reduced picture, middle on a half-size picture, fine on the full one), each centred on the result of
/// the pass before. The first pass also votes the perpendicular directions and derives a confidence from
/// 0 to 10 by comparing where the energy curves peak. Angles are in degrees, positive when the lines fall
/// to the right (clockwise on display), folded into [-45, 45].
class RstDetectAngle {
public:
    /// Measures the dominant stroke direction of an 8-bit one-channel picture of outlines (marked 255):
    /// writes the angle (degrees, folded into [-45, 45]) and the confidence (0 to 10; 0 for a picture
    /// without marked pixels and for an angle outside [-range, range]). Mode 0 votes the coarse pass on the
    /// picture reduced 4 x 4 and the middle pass on it reduced 2 x 2 (area means, thresholded); mode 1
    /// (special documents) thresholds the picture at 126 and reduces by OR. Answers the third branch of the
    /// picture, reset to its first line, or null after a report under "RstDetectAngle::create()": -2 for a
    /// null source or output, a range of 0 or above 44; -3 for a source that is not raw 8 bits, 1 sample,
    /// without colour map. Takes ownership of source.
    static RstRoot* create(RstRoot* source, double* angle, uint32_t* confidence, uint32_t range,
                           const RstHoughStepAngleParams& steps, int mode);

    /// One angle space: n angles centre + (i - (n - 1) / 2) x step and m distance bins.
    class HoughSpaceParams {
    public:
        /// n = 2 trunc(half range / step) + 1, m = 2 trunc(sqrt(width^2 + height^2)) + 2. A half range or
        /// step not above 0 or an empty size is -2 "RstDetectAngle::HoughSpaceParams::HoughSpaceParams()"
        /// (the counts are then 0 when no observer raises).
        HoughSpaceParams(double halfRange, double step, double centre, uint32_t width, uint32_t height);

        int32_t angles = 0;
        int32_t bins = 0;
        double half_range;
        double step;
        double centre;
        uint32_t width;
        uint32_t height;
    };

    /// The points of one pass and the size of the picture they came from.
    struct PassPoints {
        const RstPixelPointList* points;
        uint32_t width;
        uint32_t height;
    };

    /// First pass: the angle of the best row of the summed energies of space and of its perpendicular space
    /// (plus 90 when the perpendicular one dominates there); writes the confidence (0 to 10) by comparing the
    /// peaks of the two curves and of their sum.
    static double detect_angle_used_hough(const RstPixelPointList& points, const HoughSpaceParams& space,
                                          uint32_t* confidence);
    /// Later passes: the angle of the best row of space (its centre when nothing was voted).
    static double detect_angle_used_hough(const RstPixelPointList& points, const HoughSpaceParams& space);

    /// The three passes over prepared point sets: coarse over range degrees, middle around it by the coarse
    /// step, fine around that by the middle step; the result folded into [-45, 45]. The confidence is 0 when
    /// the result lies outside [-range, range]. Answers the angle.
    static double search(const PassPoints& coarse, const PassPoints& middle, const PassPoints& fine,
                         uint32_t range, const RstHoughStepAngleParams& steps, uint32_t* confidence);
};
