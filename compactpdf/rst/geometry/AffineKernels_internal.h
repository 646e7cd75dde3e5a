#pragma once

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstAffine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace rstgeometry {

/// v / 4096 rounded symmetrically about 0 (0 stays 0).
inline int64_t round_symmetric(int64_t v) {
    if (v == 0) {
        return 0;
    }
    return v > 0 ? (v + 2048) >> 12 : -((2048 - v) >> 12);
}

/// The quadratic through u, v, w (at -1, 0, 1) at t / 4096, times 4096.
inline int64_t quadratic_at(int64_t u, int64_t v, int64_t w, int64_t t) {
    const int64_t inner = ((u + w - 2 * v) * t + (w - u) * 4096) * t;
    const int64_t floored = inner >= 0 ? inner >> 12 : -((-inner + 4095) >> 12);
    return v * 4096 + floored / 2;
}

/// Cubic convolution kernel of parameter -1 at |t|, times 4096 and truncated.
inline int32_t cubic_weight(double t) {
    const double a = std::fabs(t);
    double k = 0;
    if (a < 1) {
        k = 1 - 2 * a * a + a * a * a;
    } else if (a < 2) {
        k = 4 - 8 * a + 5 * a * a - a * a * a;
    }
    return static_cast<int32_t>(std::trunc(k * 4096));
}

inline int32_t clamp_index(int64_t i, int32_t size) {
    return static_cast<int32_t>(i < 0 ? 0 : (i >= size ? size - 1 : i));
}

/// Checks shared by the interpolating form factories: -2 text for null arguments or a singular matrix, the
/// source itself for the identity matrix, -3 text unless raw 8-bit without colour map of the form's sample
/// count (oneSample: exactly 1; otherwise more than 1); then the node ended with rst_create_end.
template <class Node>
RstRoot* create_interpolating_form(RstRoot* source, const int32_t* matrix, const uint8_t* background,
                                   bool oneSample, const char* text) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || matrix == nullptr || background == nullptr || RstAffine::singular(matrix)) {
        return fail(INVALID_PARAM, text);
    }
    if (RstAffine::identity(matrix)) {
        guard.disarm();
        return source;
    }
    const RstHeader h(source);
    if (h.coding != RstHeader::CODING_RAW || h.bits_per_sample != 8 || h.colormap ||
        h.samples_per_pixel <= 0 || (h.samples_per_pixel == 1) != oneSample || h.width <= 0 ||
        h.height <= 0) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(new (std::nothrow) Node(reader, matrix, background), guard);
}

/// The interpolating fronts: -2 text for null arguments or a singular matrix, -3 text unless raw 8-bit
/// without colour map; then the one-sample or the multi-sample form.
template <class One, class Many>
RstRoot* create_interpolating_front(RstRoot* source, const int32_t* matrix, const uint8_t* background,
                                    const char* text) {
    if (dynamic_cast<RstRead*>(source) == nullptr || matrix == nullptr || background == nullptr ||
        RstAffine::singular(matrix)) {
        RstCreateGuard guard(source);
        return fail(INVALID_PARAM, text);
    }
    const RstHeader h(source);
    if (h.coding != RstHeader::CODING_RAW || h.bits_per_sample != 8 || h.colormap ||
        h.samples_per_pixel <= 0) {
        RstCreateGuard guard(source);
        return fail(INVALID_DATA, text);
    }
    return h.samples_per_pixel == 1 ? One::create(source, matrix, background)
                                    : Many::create(source, matrix, background);
}

} // namespace rstgeometry
