#pragma once

#include "compactpdf/rst/colour/RstColorType.h"

/// Lab samples. Two distinct singletons of this class exist and only their identity tells them apart:
/// instance() is CIELAB coded by the fixed CIELAB range (for 8 bits L* scaled to full range, a* and b* =
/// code - 128), itu_instance() is ITU-T T.42 encoded Lab coded by an RstITULABRange (the default range unless
/// a caller says otherwise). Both answer is_lab and 3 channels.
class RstLABColorType : public RstColorType {
public:
    /// The CIELAB instance.
    static const RstLABColorType* instance();
    /// The ITU-T T.42 Lab instance.
    static const RstLABColorType* itu_instance();

    bool is_lab() const override { return true; }
    int32_t channels() const override { return 3; }

private:
    RstLABColorType() = default;
};
