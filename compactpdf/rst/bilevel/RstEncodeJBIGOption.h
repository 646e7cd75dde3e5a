#pragma once

#include "compactpdf/rst/bilevel/RstJBIGTypes.h"
#include "compactpdf/rst/framework/RstCodingOption.h"

#include <cstdint>

/// Options shared by the JBIG writers: stripe height and the adaptive-template range of the header.
class RstEncodeJBIGOption : public RstCodingOption, public RstJBIGTypes {
public:
    /// Parameter order: l0, mx.
    RstEncodeJBIGOption(int32_t l0Value, int32_t mxValue) : l0(l0Value), mx(mxValue) {}
    RstEncodeJBIGOption(const RstEncodeJBIGOption&) = default;
    RstEncodeJBIGOption& operator=(const RstEncodeJBIGOption&) = default;
    ~RstEncodeJBIGOption() override = default;

    int32_t l0; ///< lines per stripe; 0 keeps the coder's default (128)
    int32_t mx; ///< MX of the header (low 8 bits); 0 keeps the default (0)
};
