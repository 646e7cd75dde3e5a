#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// CIE L* scaled to full range (0 = black). Answers is_gray too, so code that accepts gray by
/// predicate accepts L*, while code that compares identities does not.
class RstLstarColorType : public RstColorType {
public:
    /// The process-wide instance.
    static const RstLstarColorType* instance();

    bool is_gray() const override { return true; }
    bool is_lstar() const override { return true; }
    int32_t channels() const override { return 1; }

private:
    RstLstarColorType() = default;
};
