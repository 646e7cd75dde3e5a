#pragma once

#include "compactpdf/rst/colour/RstPrimaries.h"
#include "compactpdf/rst/colour/RstXYZ.h"
#include "compactpdf/rst/framework/RstMatrix.h"

/// A von Kries adaptation from one white to another in the cone space of the given primaries.
struct RstChromaticAdaptation {
    RstXYZ source;
    RstXYZ destination;
    RstPrimaries cone;

    /// The 3 x 3 matrix from XYZ relative to the source white to XYZ relative to the destination white:
    /// M2^-1 x diag(g) x M1, with M1, M2 the cone matrices of the two whites and g_k the ratio of the
    /// whites' cone responses.
    RstMatrix<double> matrix() const;
};
