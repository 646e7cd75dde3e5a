#pragma once

#include "compactpdf/rst/bilevel/RstMHOption.h"

#include <cstdint>

/// Option of ITU-T T.4 two-dimensional (modified READ) coding; kind 2. Its eol flag is always true: every
/// MR line starts with an EOL and its one-dimensional tag bit.
class RstMROption : public RstMHOption {
public:
    /// Parameter order: end_of_data, uncompressed_mode, reserved, byte_align, k; eol is forced true.
    RstMROption(bool end_of_data, bool uncompressed_mode, bool reserved, bool byte_align, int32_t k)
        : RstMHOption(end_of_data, uncompressed_mode, /*eol=*/true, reserved, byte_align), k(k) {}
    RstMROption(const RstMROption&) = default;
    RstMROption& operator=(const RstMROption&) = default;
    ~RstMROption() override = default;

    int kind() const override { return 2; }
    /// A new copy owned by the caller; null after reporting -1 "RstMROption::clone()".
    RstCodingOption* clone() const override;

    /// K of T.4 4.2.1: a one-dimensional line is followed by at most k - 1 two-dimensional lines.
    int32_t k;
};
