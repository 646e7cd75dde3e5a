#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// Gray, 0 = white: the bitwise complement of gray (1 = black for bilevel images).
class RstGrayReverseColorType : public RstColorType {
public:
    /// The process-wide instance.
    static const RstGrayReverseColorType* instance();

    bool is_gray_reverse() const override { return true; }
    int32_t channels() const override { return 1; }

private:
    RstGrayReverseColorType() = default;
};
