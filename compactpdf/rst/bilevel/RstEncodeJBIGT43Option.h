#pragma once

#include "compactpdf/rst/bilevel/RstEncodeJBIGOption.h"

/// Option of the colour JBIG (ITU-T T.43) writer; kind 7.
class RstEncodeJBIGT43Option : public RstEncodeJBIGOption {
public:
    /// Parameter order: l0, mx, resolution, options (resolution is the last field).
    RstEncodeJBIGT43Option(int32_t l0Value, int32_t mxValue, int32_t dpi, int32_t optionBits)
        : RstEncodeJBIGOption(l0Value, mxValue), options(optionBits), resolution(dpi) {}
    RstEncodeJBIGT43Option(const RstEncodeJBIGT43Option&) = default;
    RstEncodeJBIGT43Option& operator=(const RstEncodeJBIGT43Option&) = default;
    ~RstEncodeJBIGT43Option() override = default;

    int kind() const override { return 7; }
    /// A new copy owned by the caller; null after reporting -1 "RstEncodeJBIGT43Option::clone()".
    RstCodingOption* clone() const override;

    /// Header option bits as for the bilevel writer, plus 0x01 planes one after the other and 0x80
    /// the "G4FAX" marker identifiers.
    int32_t options;
    int32_t resolution; ///< dots per inch of the colour marker segment
};
