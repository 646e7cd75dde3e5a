/*
 * Builds a four-step chain that turns RGB into 8-bit encoded Lab: gamma, matrix, cube root,
 * matrix. Both matrices are computed first; each transformer is then created from the attributes
 * of the one before it, so the order of creation is fixed. A step that fails leaves the later
 * pointers null, and one test at the end answers for the whole chain.
 */
#include "compactpdf/rst/colour/LabChain_internal.h"

#include "compactpdf/rst/colour/RstChromaticAdaptation.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/colour/RstPrimaries.h"
#include "compactpdf/rst/colour/RstTransformColorGamma.h"
#include "compactpdf/rst/colour/RstTransformColorLightness.h"
#include "compactpdf/rst/colour/RstTransformColorMatrix.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace labchain {

namespace {
RstColorAttributes attributes_of(const ColorTransformer& t) {
    return RstColorAttributes(t.bits(), t.channels(), t.sample_kind());
}
} // namespace

ColorTransformerChain forward(const RstColorAttributes& input, const RstITULABRange& range,
                              const RstXYZ& white) {
    ColorTransformerChain chain;
    // CIE 1976 L*a*b* from the cube-root values: L* = 116 f_y - 16, a* = 500 (f_x - f_y),
    // b* = 200 (f_y - f_z), all divided by 100.
    const double h[16] = {0, 1.16, 0, -0.16, 5, -5, 0, 0, 0, 2, -2, 0, 0, 0, 0, 1};
    const std::unique_ptr<RstMatrix<double>> encode = range.encode_matrix();
    if (!encode) {
        chain.set_status(INVALID_PARAM);
        return chain;
    }
    RstMatrix<double> p(*encode);
    p *= RstMatrix<double>(4, 4, h, true);
    // Rebuilt from its elements so that the affine flag is set whatever flag the product carries;
    // the constant terms of H sit in the fourth column.
    p = RstMatrix<double>(4, 4, p.elements().data(), true);

    // The division by the white acts last, so RGB white lands near (1, 1, 1), where H gives 1.16 -
    // 0.16 = 1 for L* and 0 for a* and b*.
    const double d[9] = {1 / white.X, 0, 0, 0, 1 / white.Y, 0, 0, 0, 1 / white.Z};
    RstMatrix<double> q(3, 3, d, false);
    q *= RstChromaticAdaptation{RstXYZ::d65(), white, RstPrimaries::cone()}.matrix();
    q *= RstPrimaries::srgb_to_xyz();

    ColorTransformer* gamma = RstTransformColorGamma::create(input, 2.2);
    chain.append(gamma);
    ColorTransformer* toXyz =
        gamma == nullptr ? nullptr
                         : RstTransformColorMatrix::create_color_transformer(attributes_of(*gamma), q);
    chain.append(toXyz);
    ColorTransformer* cubeRoot =
        toXyz == nullptr ? nullptr : RstTransformColorLightness::create(attributes_of(*toXyz), false);
    chain.append(cubeRoot);
    ColorTransformer* encodeLab =
        cubeRoot == nullptr
            ? nullptr
            : RstTransformColorMatrix::create_color_transformer_to8(attributes_of(*cubeRoot), p);
    chain.append(encodeLab);
    // A null in an earlier step makes encodeLab null too. The partly built chain is dropped for a
    // fresh one that carries only the status.
    if (encodeLab == nullptr) {
        ColorTransformerChain failed;
        failed.set_status(NOT_IMPLEMENTED);
        return failed;
    }
    return chain;
}

} // namespace labchain
