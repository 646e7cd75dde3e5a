/*
 * Combines decoding from one range and encoding into another into a single matrix, then leaves the
 * pixel work to the matrix stage. The ranges are checked before the source is looked at, and the
 * matrix is cut down when the source has fewer channels than the ranges.
 */
#include "compactpdf/rst/colour/RstConvertColorRange.h"

#include "compactpdf/rst/colour/RstTransformColorMatrix.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstRoot* RstConvertColorRange::create(RstRead* source, const RstMatrix<double>& inputRange,
                                      const RstMatrix<double>& outputRange, const RstColorType* colorType) {
    // Square matrices with equal column counts also have equal row counts, so the product below is
    // defined.
    if (inputRange.cols() != outputRange.cols() || inputRange.rows() != inputRange.cols() ||
        outputRange.rows() != outputRange.cols()) {
        RstEnvironment::instance()->report(
            nullptr, INVALID_PARAM,
            "RstConvertColorRange::create()\nInput and output channels must be same.");
        return nullptr;
    }
    const std::unique_ptr<RstMatrix<double>> inv = inputRange.inverse();
    if (!inv) {
        RstEnvironment::instance()->report(
            nullptr, INVALID_PARAM, "RstConvertColorRange::create()\nInput matrix must be inversible.");
        return nullptr;
    }
    // T maps the input codes to values and those to the output codes; it keeps the output range's kind.
    RstMatrix<double> t(outputRange);
    // Going from range 170 to range 255, both with offset 128 in 8 bits, gives the factor 170 /
    // 255 = 2/3 and leaves code 128 where it was.
    t *= *inv;
    t = RstMatrix<double>(t.rows(), t.cols(), t.elements().data(), outputRange.affine());
    if (source == nullptr) {
        return RstTransformColorMatrix::create(nullptr, t, colorType);
    }
    // A source with fewer channels than the ranges (L* of Lab alone) keeps their leading channels.
    const int c = RstHeader(source).samples_per_pixel;
    // An affine matrix has one more row and column than channels, so a lone L* channel needs n =
    // 2.
    const int n = t.affine() ? c + 1 : c;
    if (n >= t.rows()) {
        return RstTransformColorMatrix::create(source, t, colorType);
    }
    if (c < 1) {
        return RstTransformColorMatrix::create(source, t, colorType); // refused there for its channels
    }
    std::vector<double> e(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < c; ++i) {
        for (int j = 0; j < c; ++j) {
            e[static_cast<size_t>(i) * n + j] = t.at(i, j);
        }
        if (t.affine()) {
            // The offset moves from the last column of the large matrix to column c of the small
            // one: for c = 1 and a 4 x 4 matrix, t.at(0, 3) becomes e[1].
            e[static_cast<size_t>(i) * n + c] = t.at(i, t.cols() - 1);
        }
    }
    return RstTransformColorMatrix::create(source, RstMatrix<double>(n, n, e.data(), t.affine()), colorType);
}
