#pragma once

#include "compactpdf/rst/colour/RstXYZ.h"
#include "compactpdf/rst/framework/RstMatrix.h"

/// The chromaticities of three primaries: x_r, y_r, x_g, y_g, x_b, y_b. A plain value.
struct RstPrimaries {
    double xr;
    double yr;
    double xg;
    double yg;
    double xb;
    double yb;

    /// The sRGB (ITU-R BT.709) primaries.
    static const RstPrimaries& srgb();
    /// The cone-response primaries in which chromatic adaptation works (Bradford).
    static const RstPrimaries& cone();
    /// The library's table of primaries, sets 1 (sRGB) to 9 (set 8 is the cone set); set numbers outside
    /// 1...9 answer set 1.
    static const RstPrimaries& numbered(int set);

    /// The 3 x 3 matrix from XYZ to linear RGB of these primaries, scaled so that white maps to (1, 1, 1):
    /// the inverse of the matrix whose column i is S_i (x_i, y_i, 1 - x_i - y_i) with the S_i chosen so
    /// that the columns add up to white. Evaluated in closed form.
    RstMatrix<double> xyz_to_rgb(const RstXYZ& white) const;

    /// The linear sRGB to XYZ matrix for the D65 white: the inverse of srgb().xyz_to_rgb(D65).
    static RstMatrix<double> srgb_to_xyz();

    /// The matrix from linear RGB of these primaries to XYZ with white mapping from (1, 1, 1) (the inverse
    /// of xyz_to_rgb).
    RstMatrix<double> rgb_to_xyz(const RstXYZ& white) const;
};
