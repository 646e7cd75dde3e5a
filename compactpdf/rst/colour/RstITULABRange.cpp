/*
 * Turns the bits, range and offset of the three Lab channels into a matrix, and holds two fixed
 * codings as constants. The encode and decode requests share one builder and differ just in the
 * text under which a bad channel is reported.
 */
#include "compactpdf/rst/colour/RstITULABRange.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {

// The default Lab range of ITU-T T.42: L* 0..100, a* -85.33..84.67, b* -75.29..124.71 in 8-bit codes.
constexpr RstITULABRange kDefaultRange({8, 100, 0}, {8, 170, 128}, {8, 200, 96});
// With range 255 and offset 128, code 0 stands for -128 and code 255 for 127.
constexpr RstITULABRange kCielabRange({8, 100, 0}, {8, 255, 128}, {8, 255, 128});

} // namespace

RstITULABChannelRange RstITULABRange::channel(int i) const {
    if (i < 0 || i > 2) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstITULABRange::channel()");
        return RstITULABChannelRange{};
    }
    return m_channels[i];
}

std::unique_ptr<RstMatrix<double>> RstITULABRange::encode_matrix() const {
    return coding_matrix("RstITULABRange::encode_matrix()");
}

std::unique_ptr<RstMatrix<double>> RstITULABRange::decode_matrix() const {
    return coding_matrix("RstITULABRange::decode_matrix()");
}

std::unique_ptr<RstMatrix<double>> RstITULABRange::coding_matrix(const char* text) const {
    double elements[16] = {};
    for (int i = 0; i < 3; ++i) {
        const RstITULABChannelRange& c = m_channels[i];
        // The range is a divisor below, and at least one bit is needed to keep maxCode from being
        // 0.
        if (c.range == 0 || c.bits < 1 || c.bits > 32) {
            RstEnvironment::instance()->report(nullptr, INVALID_PARAM, text);
            return nullptr;
        }
        // The shift is done in 64 bits because a 32-bit channel needs 2^32 - 1.
        const double maxCode = static_cast<double>((int64_t{1} << c.bits) - 1);
        elements[i * 4 + i] = 100.0 / c.range;
        // For an 8-bit offset of 128 this is 128 / 255, so the value 0 is encoded as code 128.
        elements[i * 4 + 3] = c.offset / maxCode;
    }
    elements[15] = 1.0;
    return std::make_unique<RstMatrix<double>>(4, 4, elements, /*affine=*/true);
}

const RstITULABRange* RstITULABRange::default_range() {
    return &kDefaultRange;
}

const RstITULABRange* RstITULABRange::cielab_range() {
    return &kCielabRange;
}
