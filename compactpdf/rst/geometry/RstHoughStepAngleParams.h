#pragma once

/// The angle steps in degrees of the three Hough passes of the skew search: coarse, middle and fine.
class RstHoughStepAngleParams {
public:
    /// Stores the steps, then requires coarse > middle > fine > 0; otherwise reports -2
    /// "RstHoughStepAngleParams::RstHoughStepAngleParams()" (the record keeps the values when no observer
    /// raises).
    RstHoughStepAngleParams(double coarse, double middle, double fine);

    double coarse;
    double middle;
    double fine;
};
