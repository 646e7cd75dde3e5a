#pragma once

#include "compactpdf/rst/bilevel/RstCCITTBWOption.h"

/// Option of ITU-T T.4 one-dimensional (modified Huffman) coding; kind 1.
class RstMHOption : public RstCCITTBWOption {
public:
    /// Parameter order: end_of_data, uncompressed_mode, eol, reserved, byte_align (byte_align is last).
    RstMHOption(bool end_of_data, bool uncompressed_mode, bool eol, bool reserved, bool byte_align)
        : RstCCITTBWOption(end_of_data, uncompressed_mode, byte_align), eol(eol), reserved(reserved) {}
    RstMHOption(const RstMHOption&) = default;
    RstMHOption& operator=(const RstMHOption&) = default;
    ~RstMHOption() override = default;

    int kind() const override { return 1; }
    /// A new copy owned by the caller; null after reporting -1 "RstMHOption::clone()".
    RstCodingOption* clone() const override;

    /// Every line, the first too, is preceded by an EOL code.
    bool eol;
    /// A second flag that no coder reads; kept through copies.
    bool reserved;
};
