/*
 * Builds stages that multiply each pixel by a matrix. create checks the source against the matrix
 * and returns the source itself for an identity; otherwise it wraps a transformer in a node. Both
 * transformer factories go through select, which picks the arithmetic from the sample depth.
 * make_matrix then picks the affine, reduce or plain linear family, and by_shape a fixed-size or
 * general class within it.
 */
#include "compactpdf/rst/colour/RstTransformColorMatrix.h"

#include "compactpdf/rst/colour/CtMatrixAffineMToN.h"
#include "compactpdf/rst/colour/CtReduceMatrixLinear.h"
#include "compactpdf/rst/colour/CtReduceMatrixLinearMToN.h"
#include "compactpdf/rst/colour/RstColorAttributes.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cmath>

namespace {
constexpr const char* kTransformColorMatrixCreateText = "RstTransformColorMatrix::create()";

// The 8-bit arithmetic's elements: x x 4096 truncated toward zero.
RstMatrix<Fixed12> to_fixed(const RstMatrix<double>& m) {
    std::vector<Fixed12> elements;
    elements.reserve(m.elements().size());
    // Offsets of an affine matrix are converted like the other elements. By the rule above,
    // 0.298819 becomes 1223, since 0.298819 x 4096 is about 1223.96.
    for (double x : m.elements()) {
        elements.push_back(Fixed12::from_double(x));
    }
    return RstMatrix<Fixed12>(m.rows(), m.cols(), elements.data(), m.affine());
}

// The unrolled classes take their sizes as template arguments, so each supported shape is named
// here; the general class serves other shapes.
template <class In, class Out, class Real, template <class, class, unsigned, unsigned, class> class Unrolled,
          template <class, class, class> class General>
ColorTransformer* by_shape(const RstMatrix<Real>& m, int inputs, int outputs) {
    if (inputs == 3 && outputs == 3) {
        return new Unrolled<In, Out, 3, 3, Real>(m);
    }
    if (inputs == 3 && outputs == 1) {
        return new Unrolled<In, Out, 3, 1, Real>(m);
    }
    if (inputs == 1 && outputs == 3) {
        return new Unrolled<In, Out, 1, 3, Real>(m);
    }
    return new General<In, Out, Real>(m);
}

template <class In, class Out, class Real>
ColorTransformer* make_matrix(const RstMatrix<Real>& m, bool reduce) {
    // An affine matrix carries one extra row and column that are not channels: a 4 x 5 affine
    // matrix has 4 inputs and 3 outputs and so gets the general class.
    const int a = m.affine() ? 1 : 0;
    const int inputs = m.cols() - a;
    const int outputs = m.rows() - a;
    try {
        if (m.affine()) {
            return by_shape<In, Out, Real, CtMatrixAffineMToN, CtMatrixAffine>(m, inputs, outputs);
        }
        if (reduce) {
            return by_shape<In, Out, Real, CtReduceMatrixLinearMToN, CtReduceMatrixLinear>(m, inputs,
                                                                                           outputs);
        }
        return by_shape<In, Out, Real, CtMatrixLinearMToN, CtMatrixLinear>(m, inputs, outputs);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

ColorTransformer* select(const ColorOutputAttributes& attributes, const RstMatrix<double>& m, bool to8) {
    if (attributes.sample_kind() != 0 || (attributes.bits() != 8 && attributes.bits() != 16)) {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kTransformColorMatrixCreateText);
        return nullptr;
    }
    const int a = m.affine() ? 1 : 0;
    // Without this test a 1 x 1 affine matrix would ask for a transformer with no channels.
    if (m.cols() - a < 1 || m.rows() - a < 1) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorMatrixCreateText);
        return nullptr;
    }
    // This is judged on the double elements, before any conversion to Fixed12. Truncation toward
    // zero cannot raise a non-negative element, so the row bounds still hold afterwards.
    const bool reduce = RstTransformColorMatrix::is_reduce_matrix(m);
    if (attributes.bits() == 8) {
        // to8 makes no difference here because 8-bit input already gives 8-bit output.
        return make_matrix<UIntNBit<8>, UIntNBit<8>, Fixed12>(to_fixed(m), reduce);
    }
    if (to8) {
        return make_matrix<UIntNBit<16>, UIntNBit<8>, double>(m, reduce);
    }
    return make_matrix<UIntNBit<16>, UIntNBit<16>, double>(m, reduce);
}
} // namespace

bool RstTransformColorMatrix::is_reduce_matrix(const RstMatrix<double>& m) {
    if (m.affine()) {
        return false;
    }
    for (int j = 0; j < m.rows(); ++j) {
        double sum = 0.0;
        for (int k = 0; k < m.cols(); ++k) {
            const double x = m.at(j, k);
            // The negated form also rejects NaN, for which both comparisons are false.
            if (!(x >= 0.0 && x <= 1.0)) {
                return false;
            }
            sum += x;
        }
        // Non-negative weights that add up to at most 1 keep a normalised output within [0, 1]. A
        // row of 0.5 and 0.6 fails with 1.1 although each element passes.
        if (!(sum >= 0.0 && sum <= 1.0)) {
            return false;
        }
    }
    return true;
}

ColorTransformer* RstTransformColorMatrix::create_color_transformer(const ColorOutputAttributes& attributes,
                                                                    const RstMatrix<double>& matrix) {
    return select(attributes, matrix, false);
}

ColorTransformer*
RstTransformColorMatrix::create_color_transformer_to8(const ColorOutputAttributes& attributes,
                                                      const RstMatrix<double>& matrix) {
    return select(attributes, matrix, true);
}

RstRoot* RstTransformColorMatrix::create(RstRead* source, const RstMatrix<double>& matrix,
                                         const RstColorType* colorType) {
    RstCreateGuard guard(source);
    // Status 1 means build a stage, 0 means hand back the source, and a negative value is an error
    // to report.
    int32_t status = 1;
    if (source == nullptr) {
        status = INVALID_PARAM;
    } else {
        const RstColorAttributes attributes(source);
        if (static_cast<int>(attributes.channels()) != matrix.cols() - (matrix.affine() ? 1 : 0)) {
            status = INVALID_PARAM;
        } else if (attributes.bits() <= 1) {
            status = INVALID_DATA;
        } else if (matrix.is_identity()) {
            status = 0;
        }
    }
    if (status == 0) {
        return rst_create_end(static_cast<RstRoot*>(source), guard);
    }
    if (status < 0) {
        // The value returned by report replaces the status. A positive one lets the build go on,
        // except without a source, which is needed below.
        status = RstEnvironment::instance()->report(nullptr, status, kTransformColorMatrixCreateText);
        if (status <= 0 || source == nullptr) {
            return nullptr;
        }
    }
    std::unique_ptr<ColorTransformer> transformer(
        create_color_transformer(RstColorAttributes(source), matrix));
    if (!transformer) {
        return nullptr;
    }
    auto* stage = new (std::nothrow) RstTransformColorMatrix(source, transformer.get(), colorType);
    if (stage != nullptr) {
        // Released only after the node exists, so a failed allocation leaves the transformer to
        // the unique_ptr.
        transformer.release();
    }
    return rst_create_end(stage, guard);
}
