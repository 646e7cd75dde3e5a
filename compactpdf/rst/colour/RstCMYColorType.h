#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// C, M, Y: the bitwise complement of R, G, B.
class RstCMYColorType : public RstColorType {
public:
    /// The process-wide instance.
    static const RstCMYColorType* instance();

    bool is_cmy() const override { return true; }
    int32_t channels() const override { return 3; }

private:
    RstCMYColorType() = default;
};
