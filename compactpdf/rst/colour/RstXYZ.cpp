/*
 * Keeps three white points, scaled to Y = 1, as constants whose references stay valid throughout
 * the program.
 */
#include "compactpdf/rst/colour/RstXYZ.h"

namespace {

constexpr RstXYZ kD50{0.9642, 1.0, 0.8249};
constexpr RstXYZ kD65{0.95045, 1.0, 1.08892};
constexpr RstXYZ kC{0.98072, 1.0, 1.18225};

} // namespace

const RstXYZ& RstXYZ::d50() {
    return kD50;
}

const RstXYZ& RstXYZ::d65() {
    return kD65;
}

const RstXYZ& RstXYZ::c() {
    return kC;
}
