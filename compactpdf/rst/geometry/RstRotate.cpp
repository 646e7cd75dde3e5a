/*
 * Rotates a page by choosing the cheapest node that can do it. create reduces the angle, returns
 * the source for a whole turn, sends exact quarter turns to RstRotate90 and leaves the rest to
 * link_affine. That function turns the angle into a fixed-point matrix and picks the resampling
 * node by method.
 */
#include "compactpdf/rst/geometry/RstRotate.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstAffine2D.h"
#include "compactpdf/rst/geometry/RstAffineCC.h"
#include "compactpdf/rst/geometry/RstAffineLI.h"
#include "compactpdf/rst/geometry/RstAffineNN.h"
#include "compactpdf/rst/geometry/RstRotate90.h"

#include <cmath>
#include <vector>

using rstgeometry::fail;

double RstRotate::normalize_angle_360(double angle) {
    // Whole turns at once; fmod keeps the rule of adding or subtracting 360 exact for large angles.
    double a = std::fmod(angle, 360.0);
    if (a < 0) {
        a += 360.0;
    }
    // Adding 360 to a tiny negative remainder such as -1e-20 rounds to exactly 360, which must
    // become 0 to stay below the upper limit.
    return a >= 360.0 ? a - 360.0 : a;
}

int32_t RstRotate::normalize_angle_360(int32_t angle) {
    // The remainder keeps the sign of the angle: -450 gives -90, which becomes 270.
    const int32_t a = angle % 360;
    return a < 0 ? a + 360 : a;
}

double RstRotate::normalize_angle_180(double angle) {
    double a = normalize_angle_360(angle);
    // The upper half moves down one turn: 270 becomes -90, and 180 becomes -180.
    return a >= 180.0 ? a - 360.0 : a;
}

int32_t RstRotate::normalize_angle_180(int32_t angle) {
    const int32_t a = normalize_angle_360(angle);
    return a >= 180 ? a - 360 : a;
}

RstRoot* RstRotate::create(RstRoot* source, double angle, const uint8_t* background, int method) {
    constexpr const char* kText = "RstRotate::create()";
    RstCreateGuard guard(source);
    // Infinity and NaN are stopped here, since fmod would turn them into NaN and no comparison
    // below would hold.
    if (source == nullptr || !std::isfinite(angle)) {
        return fail(INVALID_PARAM, kText);
    }
    double a = angle;
    // Afterwards a lies in [-180, 360): 450 becomes 90, -200 becomes 160, and -90 stays as it is
    // until the quarter-turn branch.
    if (a >= 0) {
        a = normalize_angle_360(a);
    } else if (a < -180) {
        a = normalize_angle_180(a + 360);
    }
    if (a == 0.0) {
        return rst_create_end_node(source, guard);
    }
    double d = std::fabs(a);
    // The test for a quarter turn is exact, so 90.5 leaves 0.5 and is resampled.
    d = std::fmod(d, 90.0);
    RstRoot* node = nullptr;
    if (d == 0.0) {
        if (a < 0) {
            a += 360;
        } else if (a >= 360) {
            a -= 360;
        }
        node = RstRotate90::create(source, static_cast<int>(normalize_angle_360(a)), true);
    } else {
        // The angle goes on unreduced; whole turns change its sine and cosine by no more than
        // rounding.
        node = link_affine(source, angle, background, method);
    }
    if (node == nullptr) {
        return nullptr;
    }
    return rst_create_end_node(node, guard);
}

RstRoot* RstRotate::link_affine(RstRoot* source, double angle, const uint8_t* background, int method) {
    const RstHeader h(source);
    const bool bilevel = h.bits_per_sample == 1 && h.samples_per_pixel == 1;
    const bool bytes = h.bits_per_sample == 8 &&
                       (h.samples_per_pixel == 1 || h.samples_per_pixel == 3 || h.samples_per_pixel == 4);
    if (h.coding != RstHeader::CODING_RAW || !(bilevel || bytes)) {
        RstCreateGuard guard(source);
        return fail(NOT_IMPLEMENTED, "RstRotate::link_affine()");
    }
    std::vector<uint8_t> fill(static_cast<size_t>(h.samples_per_pixel), 0xFF);
    // background must hold at least samples_per_pixel bytes.
    if (background != nullptr) {
        fill.assign(background, background + h.samples_per_pixel);
    }
    // Checked only on this path, so quarter turns accept any method, and an unsupported layout is
    // reported before a bad method.
    if (method < 0 || method > 3) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, "RstRotate::create()");
    }
    const double r = angle * 0.017453292519943295;
    // Fixed point with 4096 as 1.0, the fraction cut off. For 10 degrees c is 4033 and s is -711,
    // so the matrix is {4033, -711, 711, 4033}.
    const int32_t c = static_cast<int32_t>(std::trunc(std::cos(r) * 4096));
    const int32_t s = static_cast<int32_t>(std::trunc(std::sin(r) * -4096));
    const int32_t matrix[4] = {c, s, -s, c};
    switch (method) {
    case 0:
        return RstAffineNN::create(source, matrix, fill.data());
    case 1:
        return RstAffineLI::create(source, matrix, fill.data());
    case 2:
        return RstAffine2D::create(source, matrix, fill.data());
    default:
        return RstAffineCC::create(source, matrix, fill.data());
    }
}
