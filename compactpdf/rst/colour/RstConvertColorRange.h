#pragma once

#include "compactpdf/rst/framework/RstMatrix.h"

class RstColorType;
class RstRead;
class RstRoot;

/// Re-encodes samples from one channel range to another, both given as square matrices from values to
/// normalised codes (such as RstITULABRange::encode_matrix).
class RstConvertColorRange {
public:
    /// The matrix stage applying output x input^-1, trimmed to the source's channel count when the source
    /// has fewer channels than the ranges. Column counts that differ or a range that is not square: -2
    /// with "RstConvertColorRange::create()\nInput and output channels must be same."; an input range
    /// without inverse: -2 with "RstConvertColorRange::create()\nInput matrix must be inversible.". On
    /// these two failures the source stays the caller's, untouched. A null source reports -2 under
    /// "RstTransformColorMatrix::create()". Otherwise as RstTransformColorMatrix::create.
    static RstRoot* create(RstRead* source, const RstMatrix<double>& inputRange,
                           const RstMatrix<double>& outputRange, const RstColorType* colorType);
};
