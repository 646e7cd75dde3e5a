#pragma once

#include "compactpdf/rst/colour/RstTransformColor.h"

class ColorOutputAttributes;

/// A multi-dimensional lookup-table node: pixels of the source's M channels (1, 3 or 4) become pixels of
/// N channels of the same width, interpolated in a table of G points per axis.
class RstTransformColorMDLUTLinear : public RstTransformColor {
public:
    /// The node over source. table holds G^M entries of N samples of the source's width, first channel
    /// slowest (((c0 G + c1) G + c2) ...) when firstChannelSlowest, else first channel fastest; it is
    /// copied and may be freed when create returns. Null source, N = 0, G < 2 or null table: -2; fewer than
    /// 2 bits or samples that are not unsigned: -3; a table that cannot be put into the other axis order
    /// (no memory, or not 3 or 4 channels): -1; widths other than 8 or 16 bits or channels other than 1, 3
    /// or 4: -50; all under "RstTransformColorMDLUTLinear::create()". A null colour type keeps the source's.
    static RstRoot* create(RstRead* source, unsigned int outputs, unsigned int gridPoints, const void* table,
                           const RstColorType* colorType, bool firstChannelSlowest);

    /// The CtMDLUTLinear for the input's bits and channels over a first-fastest table; -50 under
    /// "RstTransformColorMDLUTLinear::create()" and null for other inputs.
    static ColorTransformer* create_mdlut_transformer(const ColorOutputAttributes& attributes,
                                                      unsigned int outputs, unsigned int gridPoints,
                                                      const void* table);

    /// The table with its axis order reversed (first-fastest <-> first-slowest), in a new buffer the caller
    /// frees with delete[]; null for M other than 3 or 4 or when memory runs out.
    static uint8_t* reverse_table_axes(unsigned int bits, unsigned int outputs, unsigned int gridPoints,
                                       unsigned int inputs, const void* table);

private:
    using RstTransformColor::RstTransformColor;
};
