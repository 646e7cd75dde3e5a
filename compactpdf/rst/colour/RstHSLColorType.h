/*
 * Describes three-channel HSL samples through a predicate and a channel count.
 */
#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// Hue, saturation, lightness.
class RstHSLColorType : public RstColorType {
public:
    /// The process-wide instance.
    static const RstHSLColorType* instance();

    bool is_hsl() const override { return true; }
    int32_t channels() const override { return 3; }

private:
    // Private, so that default construction is left to instance().
    RstHSLColorType() = default;
};
