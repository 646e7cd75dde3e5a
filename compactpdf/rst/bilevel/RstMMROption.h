#pragma once

#include "compactpdf/rst/bilevel/RstCCITTBWOption.h"

/// Option of ITU-T T.6 (MMR) coding; kind 3. Not an RstMHOption.
class RstMMROption : public RstCCITTBWOption {
public:
    /// Parameter order: end_of_data, uncompressed_mode, byte_align.
    RstMMROption(bool end_of_data, bool uncompressed_mode, bool byte_align)
        : RstCCITTBWOption(end_of_data, uncompressed_mode, byte_align) {}
    RstMMROption(const RstMMROption&) = default;
    RstMMROption& operator=(const RstMMROption&) = default;
    ~RstMMROption() override = default;

    int kind() const override { return 3; }
    /// A new copy owned by the caller; null after reporting -1 "RstMMROption::clone()".
    RstCodingOption* clone() const override;
};
