/*
 * Converts a raster from its own colour type to a requested one by stacking stages. create settles
 * the simple cases (same type, colormap, unsupported type), then maps both types to Space values
 * and calls step. step either builds a direct conversion or calls via, which runs step twice
 * through an intermediate space. RGB is the usual meeting point, while L* is reached through gray
 * or CIELab. The Lab range travels through each hop because only the ITULab conversions use it.
 */
#include "compactpdf/rst/colour/RstTransformColorTo.h"

#include "compactpdf/rst/colour/CtGammaToLstar.h"
#include "compactpdf/rst/colour/CtLstarToGamma.h"
#include "compactpdf/rst/colour/CtTablizedLUT.h"
#include "compactpdf/rst/colour/RstAppendChannelMaxValue.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstExtendChannel.h"
#include "compactpdf/rst/colour/RstHSLColorType.h"
#include "compactpdf/rst/colour/RstITULABRange.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstPrimaries.h"
#include "compactpdf/rst/colour/RstReverseGray.h"
#include "compactpdf/rst/colour/RstReverseRGB.h"
#include "compactpdf/rst/colour/RstSelectChannel.h"
#include "compactpdf/rst/colour/RstTransformColorByMDLUT.h"
#include "compactpdf/rst/colour/RstTransformColorHSLToRGB.h"
#include "compactpdf/rst/colour/RstTransformColorITULABToSRGB.h"
#include "compactpdf/rst/colour/RstTransformColorMDLUTLinear.h"
#include "compactpdf/rst/colour/RstTransformColorMatrix.h"
#include "compactpdf/rst/colour/RstTransformColorRGBToHSL.h"
#include "compactpdf/rst/colour/RstTransformColorSRGBToITULAB.h"
#include "compactpdf/rst/colour/RstTransformColormapTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>

namespace {

constexpr const char* kTransformColorToCreateText = "RstTransformColorTo::create()";

// The ten colour types, told apart by identity.
enum class Space { RGB, YCbCr, HSL, Gray, GrayReverse, CMY, CMYK, ITULab, CIELab, Lstar, Unknown };

// The comparison is by address, so a type object other than these shared instances counts as
// Unknown, whatever it holds.
Space space_of(const RstColorType* t) {
    if (t == nullptr) {
        return Space::Unknown;
    }
    if (t == RstColorType::rgb())
        return Space::RGB;
    if (t == RstColorType::ycbcr())
        return Space::YCbCr;
    if (t == RstHSLColorType::instance())
        return Space::HSL;
    if (t == RstColorType::gray())
        return Space::Gray;
    if (t == RstColorType::gray_reverse())
        return Space::GrayReverse;
    if (t == RstColorType::cmy())
        return Space::CMY;
    if (t == RstColorType::cmyk())
        return Space::CMYK;
    if (t == RstLABColorType::itu_instance())
        return Space::ITULab;
    if (t == RstLABColorType::instance())
        return Space::CIELab;
    if (t == RstColorType::lstar())
        return Space::Lstar;
    return Space::Unknown;
}

// The inverse of space_of for the ten known spaces; Unknown gives null.
const RstColorType* type_of(Space s) {
    switch (s) {
    case Space::RGB:
        return RstColorType::rgb();
    case Space::YCbCr:
        return RstColorType::ycbcr();
    case Space::HSL:
        return RstHSLColorType::instance();
    case Space::Gray:
        return RstColorType::gray();
    case Space::GrayReverse:
        return RstColorType::gray_reverse();
    case Space::CMY:
        return RstColorType::cmy();
    case Space::CMYK:
        return RstColorType::cmyk();
    case Space::ITULab:
        return RstLABColorType::itu_instance();
    case Space::CIELab:
        return RstLABColorType::instance();
    case Space::Lstar:
        return RstColorType::lstar();
    case Space::Unknown:
        break;
    }
    return nullptr;
}

RstMatrix<double> rgb_to_ycbcr() {
    // Rows are outputs and the last column holds offsets on normalised samples. The first row's
    // weights add up to 1 and those of the next two to 0, so white (1, 1, 1) becomes (1, 0.5,
    // 0.5), and any neutral pixel gets 0.5 in both colour channels.
    const double e[16] = {0.298819,
                          0.586814,
                          0.114367,
                          0.0,
                          -0.1687036278006804,
                          -0.33129637219931957,
                          0.5,
                          0.5,
                          0.5,
                          -0.4184468774824189,
                          -0.08155312251758104,
                          0.5,
                          0.0,
                          0.0,
                          0.0,
                          1.0};
    return RstMatrix<double>(4, 4, e, true);
}

// The luminance weights of the sRGB primaries: the Y row of the sRGB to XYZ matrix.
RstMatrix<double> rgb_to_gray() {
    const RstMatrix<double> m = RstPrimaries::srgb_to_xyz();
    const double e[3] = {m.at(1, 0), m.at(1, 1), m.at(1, 2)};
    return RstMatrix<double>(1, 3, e, false);
}

RstMatrix<double> cmyk_to_rgb() {
    // Each colour row reads 1 minus its ink minus K: C = 0.2 and K = 0.3 give R = 0.5.
    const double e[20] = {-1, 0, 0, -1, 1, 0, -1, 0, -1, 1, 0, 0, -1, -1, 1, 0, 0, 0, 0, 1};
    return RstMatrix<double>(4, 5, e, true);
}

// Gray of CMYK: the gray weights made affine applied to CMYK to RGB; for reversed gray 1 minus that.
std::unique_ptr<RstMatrix<double>> cmyk_to_gray(bool reversed) {
    const RstMatrix<double> w = rgb_to_gray();
    std::unique_ptr<RstMatrix<double>> row = w.to_affine();
    // The weights must be affine before the product, because cmyk_to_rgb has an offset column that
    // a 1 x 3 matrix could not multiply.
    if (!row || row->rows() == 0) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColorToCreateText);
        return nullptr;
    }
    std::vector<double> e = row->elements();
    // Elements 0 to 2 are the weights and element 3 is the offset. Negating the weights and
    // setting the offset to 1 turns a gray of 0.3 into 0.7.
    if (reversed) {
        e[0] = -e[0];
        e[1] = -e[1];
        e[2] = -e[2];
        e[3] = 1.0;
    }
    RstMatrix<double> product(row->rows(), row->cols(), e.data(), true);
    // The right-hand matrix acts on the pixel first. A 2 x 4 matrix times a 4 x 5 one gives 2 x 5,
    // which is four inputs and one output in affine form.
    product *= cmyk_to_rgb();
    // An empty product is taken as a failed multiplication and reported as lack of memory.
    if (product.rows() == 0) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColorToCreateText);
        return nullptr;
    }
    return std::make_unique<RstMatrix<double>>(product.rows(), product.cols(), product.elements().data(),
                                               true);
}

// Gray <-> L* through a 256-entry table of the curve for gamma 2.2, on 8-bit unsigned samples only.
template <class Curve> RstRoot* lstar_table(RstRead* input, Space target) {
    const RstHeader h(input);
    if (h.bits_per_sample != 8 || h.sample_format != RstHeader::SAMPLE_UNSIGNED) {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kTransformColorToCreateText);
        return nullptr;
    }
    ColorTransformer* table = nullptr;
    try {
        // The curve is made for a single channel, which is all that gray and L* have.
        table = new CtTablizedLUT<UIntNBit<8>, UIntNBit<8>>(Curve(1, 2.2));
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColorToCreateText);
        return nullptr;
    }
    return RstTransformColor::create(input, table, type_of(target));
}

// Declared ahead because via and step call each other.
RstRoot* step(RstRead* input, Space from, Space to, const RstITULABRange* range);

// Converts through an intermediate space, each hop a full step.
RstRoot* via(RstRead* input, Space from, Space middle, Space to, const RstITULABRange* range) {
    // A null from step stays null through the cast, so a failed first hop and a result that cannot
    // be read both stop here, and the second hop is not tried.
    auto* first = dynamic_cast<RstRead*>(step(input, from, middle, range));
    if (first == nullptr) {
        return nullptr;
    }
    return step(first, middle, to, range);
}

RstRoot* matrix_stage(RstRead* input, const RstMatrix<double>& m, Space to) {
    return RstTransformColorMatrix::create(input, m, type_of(to));
}

// The recursion ends because the first hop of each via below is a direct conversion and the second
// starts nearer the target. YCbCr to L* goes to RGB by matrix, then RGB to CIELab, then picks
// channel 0. range must not be null when ITULab is the source, since it is dereferenced there.
RstRoot* step(RstRead* input, Space from, Space to, const RstITULABRange* range) {
    const RstColorType* target = type_of(to);
    switch (from) {
    case Space::RGB:
        switch (to) {
        case Space::YCbCr:
            return matrix_stage(input, rgb_to_ycbcr(), to);
        case Space::HSL:
            return RstTransformColorRGBToHSL::create(input, target);
        case Space::Gray:
            return matrix_stage(input, rgb_to_gray(), to);
        case Space::GrayReverse:
            return via(input, from, Space::Gray, to, range);
        case Space::CMY:
            return RstReverseRGB::create(input, target);
        case Space::CMYK: {
            // The added channel gives the matrix four inputs for its four outputs.
            auto* withMax = dynamic_cast<RstRead*>(RstAppendChannelMaxValue::create(input, target));
            if (withMax == nullptr) {
                return nullptr;
            }
            // With the added channel at 1, the first three rows give 1 - R, 1 - G and 1 - B, and
            // the fourth gives 1 - 1 = 0. So (0.2, 0.5, 1) becomes (0.8, 0.5, 0, 0): no black is
            // extracted.
            const double e[25] = {-1, 0, 0, 1, 0, 0,  -1, 0, 1, 0, 0, 0, -1,
                                  1,  0, 0, 0, 0, -1, 1,  0, 0, 0, 0, 1};
            return matrix_stage(withMax, RstMatrix<double>(5, 5, e, true), to);
        }
        case Space::ITULab:
            return RstTransformColorSRGBToITULAB::create(input, range, &RstXYZ::d50(), target);
        case Space::CIELab:
            // CIELab has its own fixed range, so the caller's range has no effect here.
            return RstTransformColorSRGBToITULAB::create(input, RstITULABRange::cielab_range(),
                                                         &RstXYZ::d50(), target);
        case Space::Lstar:
            // L* is the first CIELab channel, so the second hop is only a channel selection.
            return via(input, from, Space::CIELab, to, range);
        default:
            break;
        }
        break;
    case Space::Gray:
        switch (to) {
        case Space::RGB: {
            // Three rows of a single 1 copy gray into R, G and B. Each row adds up to 1, so
            // is_reduce_matrix accepts this matrix.
            const double e[3] = {1, 1, 1};
            return matrix_stage(input, RstMatrix<double>(3, 1, e, false), to);
        }
        case Space::GrayReverse:
            return RstReverseGray::create(input, target);
        case Space::CMYK:
            // With no other ink, cmyk_to_rgb gives 1 - K in each channel, so K is exactly the
            // reversed gray.
            return via(input, from, Space::GrayReverse, to, range);
        case Space::Lstar:
            return lstar_table<CtGammaToLstar<UIntNBit<8>, UIntNBit<8>>>(input, to);
        default:
            return via(input, from, Space::RGB, to, range);
        }
    case Space::GrayReverse:
        switch (to) {
        case Space::Gray:
            return RstReverseGray::create(input, target);
        case Space::CMYK:
            return RstExtendChannel::create(input, 3, 4, target);
        default:
            return via(input, from, Space::Gray, to, range);
        }
    case Space::YCbCr:
        switch (to) {
        case Space::RGB: {
            // Derived from the forward matrix, so a change to its elements carries over to both
            // directions.
            const std::unique_ptr<RstMatrix<double>> inverse = rgb_to_ycbcr().inverse();
            if (!inverse) {
                RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColorToCreateText);
                return nullptr;
            }
            return matrix_stage(input, *inverse, to);
        }
        case Space::Gray:
            // The first YCbCr channel is already a weighted sum of R, G and B, so no arithmetic is
            // needed.
            return RstSelectChannel::create(input, 0, target);
        default:
            return via(input, from, Space::RGB, to, range);
        }
    case Space::HSL:
        return to == Space::RGB ? RstTransformColorHSLToRGB::create(input, target)
                                : via(input, from, Space::RGB, to, range);
    case Space::CMY:
        return to == Space::RGB ? RstReverseRGB::create(input, target)
                                : via(input, from, Space::RGB, to, range);
    case Space::CMYK:
        switch (to) {
        case Space::RGB:
            return matrix_stage(input, cmyk_to_rgb(), to);
        case Space::Gray:
        case Space::GrayReverse: {
            // The two matrices are multiplied beforehand, so one stage does the work of a trip
            // through RGB.
            const std::unique_ptr<RstMatrix<double>> m = cmyk_to_gray(to == Space::GrayReverse);
            // cmyk_to_gray has already reported its failure, so null is passed on as it is.
            return m ? matrix_stage(input, *m, to) : nullptr;
        }
        default:
            return via(input, from, Space::RGB, to, range);
        }
    case Space::ITULab:
        if (to == Space::RGB) {
            const RstITULABToSRGBParam param{*range, RstXYZ::d50(), target};
            // Goes through RstTransformColorByMDLUT with the converter and the table stage as its
            // template arguments, where CIELab below calls the same converter directly.
            return RstTransformColorByMDLUT<RstTransformColorITULABToSRGB,
                                            RstTransformColorMDLUTLinear>::create(input, &param, 17);
        }
        return via(input, from, Space::RGB, to, range);
    case Space::CIELab:
        switch (to) {
        case Space::RGB:
            return RstTransformColorITULABToSRGB::create(input, RstITULABRange::cielab_range(),
                                                         &RstXYZ::d50(), target);
        case Space::Lstar:
            return RstSelectChannel::create(input, 0, target);
        default:
            return via(input, from, Space::RGB, to, range);
        }
    case Space::Lstar:
        // Every route out of L* begins with this table, so L* input that is not 8-bit unsigned is
        // refused whatever the target.
        return to == Space::Gray ? lstar_table<CtLstarToGamma<UIntNBit<8>, UIntNBit<8>>>(input, to)
                                 : via(input, from, Space::Gray, to, range);
    case Space::Unknown:
        break;
    }
    // Reached for an Unknown source, or for RGB with a target its switch does not list; RGB to RGB
    // would land here too, but create returns the source before calling step.
    RstEnvironment::instance()->report(nullptr, UNKNOWN_CSPACE, kTransformColorToCreateText);
    return nullptr;
}

} // namespace

RstRoot* RstTransformColorTo::create(RstRead* input, const RstColorType* target) {
    return create(input, target, RstITULABRange::default_range());
}

RstRoot* RstTransformColorTo::create(RstRead* input, const RstColorType* target,
                                     const RstITULABRange* range) {
    RstCreateGuard guard(input);
    // An unsupported target counts as a bad parameter, whereas an unsupported source is reported
    // further down as an unknown colour space.
    if (input == nullptr || target == nullptr || space_of(target) == Space::Unknown) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorToCreateText);
        return nullptr;
    }
    // The ITULab branch of step dereferences range, so null has to be replaced before any
    // conversion starts.
    if (range == nullptr) {
        range = RstITULABRange::default_range();
    }
    const RstHeader h(input);
    // Tested before the colormap, so a colormapped raster that already has the target type is
    // returned with its map untouched.
    if (h.color_type == target) {
        return rst_create_end(static_cast<RstRoot*>(input), guard);
    }
    // Samples of a colormapped raster are indices rather than colours, so the matrices and curves
    // in step must not be applied to them.
    if (h.colormap) {
        RstRoot* mapped = RstTransformColormapTo::create(input, target, range);
        return mapped == nullptr ? nullptr : rst_create_end(mapped, guard);
    }
    const Space from = space_of(h.color_type);
    if (from == Space::Unknown) {
        RstEnvironment::instance()->report(nullptr, UNKNOWN_CSPACE, kTransformColorToCreateText);
        return nullptr;
    }
    RstRoot* result = step(input, from, space_of(target), range);
    // No further report is made here; step and the stage factories issue their own.
    if (result == nullptr) {
        return nullptr;
    }
    return rst_create_end(result, guard);
}
