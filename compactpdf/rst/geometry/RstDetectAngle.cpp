/*
 * Finds the dominant line direction of a picture by voting its marked pixels over candidate angles
 * and picking the angle with the most energy. The picture is split into three branches that yield
 * point lists at rising resolution, and these lists must be filled before the search starts. The
 * search narrows in three passes, with one pass's answer as the centre of the next and its step as
 * the next half range. Confidence comes from the first pass alone, which compares the energy
 * curves of two perpendicular directions.
 */
#include "compactpdf/rst/geometry/RstDetectAngle.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstHoughTransform.h"
#include "compactpdf/rst/geometry/RstScaleIAR.h"
#include "compactpdf/rst/geometry/RstScaleOR.h"
#include "compactpdf/rst/ops/RstToneReduction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

RstDetectAngle::HoughSpaceParams::HoughSpaceParams(double halfRange, double angleStep, double centreAngle,
                                                   uint32_t w, uint32_t h)
    : half_range(halfRange), step(angleStep), centre(centreAngle), width(w), height(h) {
    // Written as !(x > 0), the test also turns down NaN. On this path both counts stay 0, which
    // later gives empty curves.
    if (!(half_range > 0) || !(step > 0) || width == 0 || height == 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM,
                                           "RstDetectAngle::HoughSpaceParams::HoughSpaceParams()");
        return;
    }
    // The count is always odd, so index angles / 2 is exactly the centre. A half range of 5 with
    // step 0.5 gives 2 x 10 + 1 = 21 angles, centred on index 10. A 300 x 400 picture has diagonal
    // 500 and so 1002 bins.
    angles = 2 * static_cast<int32_t>(std::trunc(half_range / step)) + 1;
    const double diagonal =
        std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
    bins = 2 * static_cast<int32_t>(std::trunc(diagonal)) + 2;
}

namespace {

using Curve = std::vector<uint64_t>;

Curve energies(const RstPixelPointList& points, const RstDetectAngle::HoughSpaceParams& space) {
    const RstHoughTransform transform(points, space);
    Curve e(static_cast<size_t>(space.angles > 0 ? space.angles : 0));
    for (size_t i = 0; i < e.size(); ++i) {
        e[i] = transform.energy(static_cast<int32_t>(i));
    }
    return e;
}

/// First index of the largest value, or -1 when every value is 0.
int32_t peak(const Curve& v) {
    int32_t best = -1;
    uint64_t top = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // The strict comparison keeps the lower index on a tie and never lets a 0 win.
        if (v[i] > top) {
            top = v[i];
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

/// The largest local maximum above 0 among the inner indices other than the peak, or -1.
int32_t second_peak(const Curve& v, int32_t first) {
    int32_t best = -1;
    uint64_t top = 0;
    for (size_t j = 1; j + 1 < v.size(); ++j) {
        // Equal neighbours do not rule a point out, so a flat top counts. In {1, 5, 2, 4, 3} with
        // the peak at 1, index 2 fails against its neighbour 5 and index 3 is the answer.
        if (static_cast<int32_t>(j) == first || v[j] == 0 || v[j] < v[j - 1] || v[j] < v[j + 1]) {
            continue;
        }
        if (best < 0 || v[j] > top) {
            top = v[j];
            best = static_cast<int32_t>(j);
        }
    }
    return best;
}

// Rates how well the peak of the summed curve t agrees with the peaks and second peaks of its two
// parts, e1 and e2.
uint32_t confidence_of(const Curve& t, const Curve& e1, const Curve& e2, double step) {
    const int32_t kT = peak(t);
    if (kT < 0) {
        // Nothing was voted: no direction was measured, so nothing may be trusted.
        return 0;
    }
    const int32_t k1 = peak(e1);
    const int32_t k2 = peak(e2);
    const int32_t sT = second_peak(t, kT);
    const int32_t s1 = second_peak(e1, k1);
    const int32_t s2 = second_peak(e2, k2);
    const bool alpha = kT == k1;
    const bool beta = std::abs(kT - k1) <= step;
    const bool gamma = kT == s1;
    const bool delta = kT == k2;
    const bool epsilon = std::abs(kT - k2) <= step;
    const bool zeta = kT == s2;
    const bool eta = s1 == -1 && s2 == -1 && sT == -1;
    // Rows: alpha, beta, gamma, none; columns: delta, epsilon, zeta, none.
    static constexpr uint32_t kTable[4][4] = {{10, 7, 8, 3}, {7, 6, 5, 2}, {8, 5, 4, 1}, {3, 2, 1, 0}};
    // The exact match is tested first because equal indices also satisfy the looser beta and
    // epsilon tests. A summed peak that is the top of e1 and the second peak of e2 gives row 0,
    // column 2 and so 8.
    const int row = alpha ? 0 : beta ? 1 : gamma ? 2 : 3;
    const int column = delta ? 0 : epsilon ? 1 : zeta ? 2 : 3;
    // When both curves peak where the sum does, this branch decides instead of the table: 10 if no
    // curve has a second peak, 9 if one does.
    if (row == 0 && column == 0) {
        return eta ? 10 : 9;
    }
    return kTable[row][column];
}

} // namespace

double RstDetectAngle::detect_angle_used_hough(const RstPixelPointList& points, const HoughSpaceParams& space,
                                               uint32_t* confidence) {
    const Curve e1 = energies(points, space);
    // Text lines and upright strokes lie at right angles, so the same offset is voted around
    // centre + 90 and the two curves are added index by index.
    const HoughSpaceParams perpendicular(space.half_range, space.step, space.centre + 90, space.width,
                                         space.height);
    const Curve e2 = energies(points, perpendicular);
    Curve t(e1.size());
    for (size_t i = 0; i < t.size(); ++i) {
        t[i] = e1[i] + (i < e2.size() ? e2[i] : 0);
    }
    const int32_t n = space.angles;
    int32_t k = peak(t);
    // Without votes the middle index is used, which makes the answer the centre of the space.
    if (k < 0) {
        k = n / 2;
    }
    // With 21 angles, step 0.5 and centre 0, a peak at k = 13 gives 0.5 x (13 - 10) = 1.5 degrees.
    // If e2 is the stronger curve at that index, the result becomes 91.5.
    double angle = space.centre + space.step * (k - n / 2);
    // The size checks keep the lookup off empty curves, where k is 0 but there is no element to
    // read.
    if (k < static_cast<int32_t>(e2.size()) && k < static_cast<int32_t>(e1.size()) &&
        e2[static_cast<size_t>(k)] > e1[static_cast<size_t>(k)]) {
        angle += 90;
    }
    if (confidence != nullptr) {
        *confidence = confidence_of(t, e1, e2, space.step);
    }
    return angle;
}

double RstDetectAngle::detect_angle_used_hough(const RstPixelPointList& points,
                                               const HoughSpaceParams& space) {
    const Curve e = energies(points, space);
    int32_t k = peak(e);
    if (k < 0) {
        k = space.angles / 2;
    }
    return space.centre + space.step * (k - space.angles / 2);
}

double RstDetectAngle::search(const PassPoints& coarse, const PassPoints& middle, const PassPoints& fine,
                              uint32_t range, const RstHoughStepAngleParams& steps, uint32_t* confidence) {
    uint32_t found = 0;
    const HoughSpaceParams first(range, steps.coarse, 0.0, coarse.width, coarse.height);
    const double a1 = detect_angle_used_hough(*coarse.points, first, &found);
    // The half range is the coarse step, enough to reach the neighbouring coarse angles on either
    // side. Steps of 1 and 0.25 give 2 x 4 + 1 = 9 angles around a1.
    const HoughSpaceParams second(steps.coarse, steps.middle, a1, middle.width, middle.height);
    const double a2 = detect_angle_used_hough(*middle.points, second);
    const HoughSpaceParams third(steps.middle, steps.fine, a2, fine.width, fine.height);
    double a3 = detect_angle_used_hough(*fine.points, third);
    // Folding waits until the end so that the later passes can stay centred on a perpendicular
    // result. An angle of 91.5 becomes 1.5 here, while exactly 45 or -45 is left as it is.
    while (a3 < -45) {
        a3 += 90;
    }
    while (a3 > 45) {
        a3 -= 90;
    }
    // The later passes may step past the range: a coarse answer at its edge leaves room for
    // another coarse step plus a middle step. The angle is still returned, but with confidence 0.
    if (a3 < -static_cast<double>(range) || a3 > static_cast<double>(range)) {
        found = 0;
    }
    if (confidence != nullptr) {
        *confidence = found;
    }
    return a3;
}

namespace {

/// Collects the points of picture (marked with value) and releases the collector; answers the picture's
/// size through w and h, or false when the collector failed.
bool collect(RstRoot* picture, RstPixelPointList& points, uint8_t value, uint32_t& w, uint32_t& h) {
    // Accepting null here lets the caller pass on a reduction that failed without testing it
    // first.
    if (picture == nullptr) {
        return false;
    }
    // The size is read before the picture is handed to the collector.
    const RstHeader header(picture);
    RstRoot* collector = RstGetPixelCoordinate::create(picture, &points, value);
    if (collector == nullptr) {
        return false;
    }
    w = static_cast<uint32_t>(header.width);
    h = static_cast<uint32_t>(header.height);
    collector->release();
    return true;
}

} // namespace

RstRoot* RstDetectAngle::create(RstRoot* source, double* angle, uint32_t* confidence, uint32_t range,
                                const RstHoughStepAngleParams& steps, int mode) {
    constexpr const char* kText = "RstDetectAngle::create()";
    RstCreateGuard guard(source);
    if (dynamic_cast<RstRead*>(source) == nullptr || angle == nullptr || confidence == nullptr ||
        range == 0 || range > 44) {
        return rstgeometry::fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.coding != RstHeader::CODING_RAW || h.bits_per_sample != 8 || h.samples_per_pixel != 1 ||
        h.colormap || h.width < 1 || h.height < 1) {
        return rstgeometry::fail(INVALID_DATA, kText);
    }
    RstRoot* picture = source;
    // Mode 1 thresholds before the split, so its three branches are already black and white; in
    // mode 0 the reductions work on the 8-bit values and threshold afterwards.
    if (mode == 1) {
        picture = RstConvertBits8To1Threshold::create(picture, 126);
        if (picture == nullptr) {
            return nullptr;
        }
    }
    RstDivide* divide = RstDivide::create(dynamic_cast<RstRead*>(picture), 4, 8);
    if (divide == nullptr) {
        return nullptr;
    }
    RstRoot* branch1 = divide->create_reader();
    RstRoot* branch2 = divide->create_reader();
    RstRoot* branch3 = divide->create_reader();
    if (branch1 == nullptr || branch2 == nullptr || branch3 == nullptr) {
        return nullptr;
    }
    // The pass pictures: coarse and middle reduced, fine at full size.
    RstRoot* pass1 = nullptr;
    RstRoot* pass2 = nullptr;
    const uint32_t width = static_cast<uint32_t>(h.width);
    const uint32_t height = static_cast<uint32_t>(h.height);
    if (mode == 1) {
        const uint32_t s = std::min(width, height);
        // The divisor grows with the shorter side. A 2480 x 3508 picture has s = 2480 and d = 3,
        // so the coarse pass gets 413 x 584 and the middle one 826 x 1169. The lower bound of 1
        // keeps a tiny picture from shrinking to size 0.
        const uint32_t d = s <= 2376 ? 2 : (s <= 3360 ? 3 : (s <= 6720 ? 4 : 6));
        pass1 = RstScaleOR::create(branch1, static_cast<int32_t>(std::max(width / (2 * d), 1u)),
                                   static_cast<int32_t>(std::max(height / (2 * d), 1u)));
        pass2 = RstScaleOR::create(branch2, static_cast<int32_t>(std::max(width / d, 1u)),
                                   static_cast<int32_t>(std::max(height / d, 1u)));
    } else {
        RstRoot* reduced1 = RstScaleIAR::create(branch1, 4, 4);
        pass1 = reduced1 == nullptr ? nullptr : RstConvertBits8To1Threshold::create(reduced1, 96);
        RstRoot* reduced2 = RstScaleIAR::create(branch2, 2, 2);
        pass2 = reduced2 == nullptr ? nullptr : RstConvertBits8To1Threshold::create(reduced2, 126);
    }
    RstPixelPointList coarse;
    RstPixelPointList middle;
    RstPixelPointList fine;
    PassPoints p1{&coarse, 0, 0};
    PassPoints p2{&middle, 0, 0};
    PassPoints p3{&fine, 0, 0};
    if (!collect(pass1, coarse, 255, p1.width, p1.height) ||
        !collect(pass2, middle, 255, p2.width, p2.height)) {
        return nullptr;
    }
    const RstHeader h3(branch3);
    // The fine pass does not go through collect(), which releases its collector, because this
    // collector is the node handed back to the caller.
    RstRoot* collector3 = RstGetPixelCoordinate::create(branch3, &fine, 255);
    if (collector3 == nullptr) {
        return nullptr;
    }
    p3.width = static_cast<uint32_t>(h3.width);
    p3.height = static_cast<uint32_t>(h3.height);
    *angle = search(p1, p2, p3, range, steps, confidence);
    return rst_create_end_node(collector3, guard);
}
