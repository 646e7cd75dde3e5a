#include "compactpdf/rst/colour/RstITULABRange.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {

// The default Lab range of ITU-T T.42: L* 0..100, a* -85.33..84.67, b* -75.29..124.71 in 8-bit codes.
constexpr RstITULABRange kDefaultRange({8, 100, 0}, {8, 170, 128}, {8, 200, 96});
constexpr RstITULABRange kCielabRange({8, 100, 0}, {8, 255, 128}, {8, 255, 128});

} // namespace

RstITULABChannelRange RstITULABRange::channel(int i) const {
    if (i < 0 || i > 2) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstITULABRange::channel()");
        return RstITULABChannelRange{};
    }
    return m_channels[i];
}

const RstITULABRange* RstITULABRange::default_range() {
    return &kDefaultRange;
}

const RstITULABRange* RstITULABRange::cielab_range() {
    return &kCielabRange;
}
