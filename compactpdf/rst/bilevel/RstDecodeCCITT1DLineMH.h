#pragma once

#include "compactpdf/rst/bilevel/RstDecodeCCITT1DLine.h"

/// The one-dimensional line decoder of MH code: the plain EOL search.
class RstDecodeCCITT1DLineMH : public RstDecodeCCITT1DLine {
public:
    explicit RstDecodeCCITT1DLineMH(int32_t lineWidth) : RstDecodeCCITT1DLine(lineWidth) {}
};
