#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// R, G, B, gamma-encoded (sRGB primaries with a 2.2 power law in the Lab conversions).
class RstRGBColorType : public RstColorType {
public:
    /// The process-wide instance.
    static const RstRGBColorType* instance();

    bool is_rgb() const override { return true; }
    int32_t channels() const override { return 3; }

private:
    RstRGBColorType() = default;
};
