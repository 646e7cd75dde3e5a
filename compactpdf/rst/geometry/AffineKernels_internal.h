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

/// The form factories' common steps: -2 text for null arguments or a singular matrix, the source itself for
/// the identity matrix, -3 text unless accepts(header) and the source has rows and columns; then the node
/// make(reader) builds, ended with rst_create_end.
template <class Accepts, class Make>
RstRoot* create_affine_form(RstRoot* source, const int32_t* matrix, const uint8_t* background,
                            const char* text, Accepts&& accepts, Make&& make) {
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
    if (!accepts(h) || h.width <= 0 || h.height <= 0) {
        return fail(INVALID_DATA, text);
    }
    return rst_create_end(make(reader), guard);
}

/// Raw 8-bit samples without colour map.
inline bool raw_8bit(const RstHeader& h) {
    return h.coding == RstHeader::CODING_RAW && h.bits_per_sample == 8 && !h.colormap &&
           h.samples_per_pixel > 0;
}

/// The interpolating forms' factory: create_affine_form for raw 8-bit without colour map of the form's
/// sample count (oneSample: exactly 1; otherwise more than 1).
template <class Node>
RstRoot* create_interpolating_form(RstRoot* source, const int32_t* matrix, const uint8_t* background,
                                   bool oneSample, const char* text) {
    return create_affine_form(
        source, matrix, background, text,
        [oneSample](const RstHeader& h) { return raw_8bit(h) && (h.samples_per_pixel == 1) == oneSample; },
        [&](RstRead* reader) { return new (std::nothrow) Node(reader, matrix, background); });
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
    if (!raw_8bit(h)) {
        RstCreateGuard guard(source);
        return fail(INVALID_DATA, text);
    }
    return h.samples_per_pixel == 1 ? One::create(source, matrix, background)
                                    : Many::create(source, matrix, background);
}

} // namespace rstgeometry
