#pragma once

#include "compactpdf/rst/colour/RstITULABChannelRange.h"
#include "compactpdf/rst/framework/RstMatrix.h"

#include <cstdint>
#include <memory>

/// The sample coding of a Lab image: one RstITULABChannelRange for each of L*, a*, b*, in this order.
/// A plain value. The default range (ITU-T T.42 default, used for ITU Lab data unless a caller supplies
/// another) and the CIELAB range (the samples of the CIELAB colour type) are built at static
/// initialisation and never change.
class RstITULABRange {
public:
    /// All three channels with the given range and offset and the same bits (as the TIFF-FX reader builds
    /// them from a Decode tag).
    constexpr RstITULABRange(int32_t rangeL, int32_t offsetL, int32_t rangeA, int32_t offsetA, int32_t rangeB,
                             int32_t offsetB, int32_t bits)
        : m_channels{{bits, rangeL, offsetL}, {bits, rangeA, offsetA}, {bits, rangeB, offsetB}} {}

    constexpr RstITULABRange(const RstITULABChannelRange& l, const RstITULABChannelRange& a,
                             const RstITULABChannelRange& b)
        : m_channels{l, a, b} {}

    /// A copy of channel i (0 = L*, 1 = a*, 2 = b*). Another index reports -2 under
    /// "RstITULABRange::channel()" and answers an all-zero record when the report returns.
    RstITULABChannelRange channel(int i) const;

    /// A new 4 x 4 affine matrix mapping the column (L*/100, a*/100, b*/100, 1) to the normalised codes
    /// (c_L / (2^bits_L - 1), c_a / (2^bits_a - 1), c_b / (2^bits_b - 1), 1): 100 / range on the diagonal,
    /// offset / (2^bits - 1) in the last column, 1 in the corner. Its inverse decodes codes into Lab / 100.
    /// A channel with range 0 or bits outside 1..32 reports -2 under "RstITULABRange::encode_matrix()"
    /// and answers null when the report returns.
    std::unique_ptr<RstMatrix<double>> encode_matrix() const;

    /// The matrix by which codes of this range are decoded: the same 4 x 4 affine mapping as encode_matrix
    /// (100 / range on the diagonal, offset / (2^bits - 1) in the last column, 1 in the corner), given to a
    /// range conversion as its input range, which the conversion inverts (RstConvertColorRange). A channel
    /// with range 0 or bits outside 1..32 reports -2 under "RstITULABRange::decode_matrix()" and answers
    /// null when the report returns.
    std::unique_ptr<RstMatrix<double>> decode_matrix() const;

    /// ITU-T T.42 default: L* {8, 100, 0}, a* {8, 170, 128}, b* {8, 200, 96}.
    static const RstITULABRange* default_range();

    /// CIELAB: L* {8, 100, 0}, a* {8, 255, 128}, b* {8, 255, 128}.
    static const RstITULABRange* cielab_range();

private:
    std::unique_ptr<RstMatrix<double>> coding_matrix(const char* text) const;

    RstITULABChannelRange m_channels[3];
};
