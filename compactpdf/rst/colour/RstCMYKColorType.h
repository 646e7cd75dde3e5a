#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// C, M, Y, K.
class RstCMYKColorType : public RstColorType {
public:
    /// The process-wide instance.
    static const RstCMYKColorType* instance();

    bool is_cmyk() const override { return true; }
    int32_t channels() const override { return 4; }

private:
    RstCMYKColorType() = default;
};
