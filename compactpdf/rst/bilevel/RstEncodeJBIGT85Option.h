#pragma once

#include "compactpdf/rst/bilevel/RstEncodeJBIGOption.h"

/// Option of the bilevel JBIG (ITU-T T.85) writer; kind 6.
class RstEncodeJBIGT85Option : public RstEncodeJBIGOption {
public:
    /// Parameter order: l0, mx, options.
    RstEncodeJBIGT85Option(int32_t l0Value, int32_t mxValue, int32_t optionBits)
        : RstEncodeJBIGOption(l0Value, mxValue), options(optionBits) {}
    RstEncodeJBIGT85Option(const RstEncodeJBIGT85Option&) = default;
    RstEncodeJBIGT85Option& operator=(const RstEncodeJBIGT85Option&) = default;
    ~RstEncodeJBIGT85Option() override = default;

    int kind() const override { return 6; }
    /// A new copy owned by the caller; null after reporting -1 "RstEncodeJBIGT85Option::clone()".
    RstCodingOption* clone() const override;

    /// Header option bits: 0x40 two-line template, 0x20 VLENGTH, 0x08 typical prediction reach the
    /// header; other bits are dropped.
    int32_t options;
};
