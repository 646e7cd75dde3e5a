#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// Y, Cb, Cr with Cb and Cr centred on half range.
class RstYCbCrColorType : public RstColorType {
public:
    /// The process-wide instance.
    static const RstYCbCrColorType* instance();

    bool is_ycbcr() const override { return true; }
    int32_t channels() const override { return 3; }

private:
    RstYCbCrColorType() = default;
};
