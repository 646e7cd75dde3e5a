/*
 * Describes one-channel gray to code that asks by predicate or compares type pointers.
 */
#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// Gray, 0 = black.
class RstGrayColorType : public RstColorType {
public:
    /// The process-wide instance.
    static const RstGrayColorType* instance();

    bool is_gray() const override { return true; }
    int32_t channels() const override { return 1; }

private:
    // Private, so that default construction is left to instance().
    RstGrayColorType() = default;
};
