#pragma once

#include "compactpdf/rst/colour/RstTransformColor.h"
#include "compactpdf/rst/framework/RstMatrix.h"

class ColorOutputAttributes;

/// Maps every pixel of an unsigned 8- or 16-bit raster through a linear (N x M) or affine
/// ((N + 1) x (M + 1), offsets in the last column) matrix acting on normalised samples.
class RstTransformColorMatrix : public RstTransformColor {
public:
    /// The matrix stage over source, or the source itself when matrix is the identity. Null source, or
    /// source channels other than the matrix's columns (less the affine column): -2; 0 or 1 bits per sample:
    /// -3; samples that are not unsigned 8 or 16 bits: -50; all under "RstTransformColorMatrix::create()".
    /// A null colour type keeps the source's.
    static RstRoot* create(RstRead* source, const RstMatrix<double>& matrix, const RstColorType* colorType);

    /// The transformer for input of attributes, output as wide as the input: 8-bit samples compute in
    /// FixedReal<long, 12>, 16-bit ones in double. Affine matrices give CtMatrixAffine, reduce matrices
    /// CtReduceMatrixLinear, others CtMatrixLinear, in the unrolled forms for 3 to 3, 3 to 1 and 1 to 3.
    /// Other samples report -50 under "RstTransformColorMatrix::create()"; a matrix without input or output
    /// channels reports -2 under the same text. Null after a report or when memory runs out.
    static ColorTransformer* create_color_transformer(const ColorOutputAttributes& attributes,
                                                      const RstMatrix<double>& matrix);

    /// The same with 8-bit output samples whatever the input's width (16-bit input computes in double).
    static ColorTransformer* create_color_transformer_to8(const ColorOutputAttributes& attributes,
                                                          const RstMatrix<double>& matrix);

    /// A reduce matrix: affine flag clear, every element in [0, 1] and every row sum (added in column
    /// order) in [0, 1]; NaN never qualifies.
    static bool is_reduce_matrix(const RstMatrix<double>& matrix);

private:
    using RstTransformColor::RstTransformColor;
};
