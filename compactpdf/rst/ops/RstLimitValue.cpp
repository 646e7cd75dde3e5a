/*
 * Clamps every sample of a raster to a lower and an upper limit. The factory checks the format,
 * picks the C++ type that matches sample format and depth, and build converts the limits to that
 * type and creates the node. The node then clamps each line in the caller's buffer right after the
 * source has filled it. When there is nothing to clamp, the source itself is returned and no node
 * is added.
 */
#include "compactpdf/rst/ops/RstLimitValue.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

namespace {

constexpr const char* kLimitCreateText = "RstLimitValue::create()";

/// limit brought into T's range, then truncated toward zero (integers) or rounded to T (floating point).
template <class T> T convert_limit(double limit) {
    const double low = static_cast<double>(std::numeric_limits<T>::lowest());
    const double high = static_cast<double>(std::numeric_limits<T>::max());
    // Clamping comes before the cast because converting an out-of-range double to an integer type
    // is undefined. For uint8_t, -5 becomes 0, 300 becomes 255 and 10.9 becomes 10.
    const double clamped = limit < low ? low : (limit > high ? high : limit);
    if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(std::trunc(clamped));
    } else {
        return static_cast<T>(clamped);
    }
}

template <class T>
RstRoot* build(RstRead* source, double lower, double upper, const RstHeader& h, RstCreateGuard& guard) {
    const T lo = convert_limit<T>(lower);
    const T hi = convert_limit<T>(upper);
    // Limits that span the whole type change nothing: 0 to 300 on uint8_t turns into 0 to 255. The
    // guard is disarmed because the caller gets source itself back.
    if (lo == std::numeric_limits<T>::lowest() && hi == std::numeric_limits<T>::max()) {
        guard.disarm();
        return source;
    }
    // Widened to 64 bits before multiplying, so that wide lines with many samples cannot overflow.
    const int64_t samples = static_cast<int64_t>(h.width) * h.samples_per_pixel;
    return rst_create_end(new (std::nothrow) RstLimitValueT<T>(source, lo, hi, samples), guard);
}

} // namespace

RstRoot* RstLimitValue::create(RstRoot* source, double lower, double upper) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    // Written as a negation so that a NaN limit is refused too, since comparing with NaN is false.
    if (reader == nullptr || !(lower <= upper)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kLimitCreateText);
        return nullptr;
    }
    const RstHeader h(source);
    const bool floating =
        h.sample_format == RstHeader::SAMPLE_FLOAT || h.sample_format == RstHeader::SAMPLE_FLOAT_ALT;
    const int bits = h.bits_per_sample;
    if (bits != 8 && bits != 16 && bits != 32 && !(floating && bits == 64)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DEPTH, kLimitCreateText);
        return nullptr;
    }
    if (h.sample_format > RstHeader::SAMPLE_FLOAT_ALT || h.sample_format < 0) {
        guard.disarm();
        return source;
    }
    // For the integer formats the default branches mean 32 bits, as the depth check lets 64
    // through for floating point only.
    if (h.sample_format == RstHeader::SAMPLE_UNSIGNED) {
        switch (bits) {
        case 8:
            return build<uint8_t>(reader, lower, upper, h, guard);
        case 16:
            return build<uint16_t>(reader, lower, upper, h, guard);
        default:
            return build<uint32_t>(reader, lower, upper, h, guard);
        }
    }
    if (h.sample_format == RstHeader::SAMPLE_SIGNED) {
        switch (bits) {
        case 8:
            return build<int8_t>(reader, lower, upper, h, guard);
        case 16:
            return build<int16_t>(reader, lower, upper, h, guard);
        default:
            return build<int32_t>(reader, lower, upper, h, guard);
        }
    }
    // The remaining formats are handled as floating point at 32 or 64 bits; 8 and 16 bits have no
    // type here and end in the report.
    if (bits == 32) {
        return build<float>(reader, lower, upper, h, guard);
    }
    if (bits == 64) {
        return build<double>(reader, lower, upper, h, guard);
    }
    RstEnvironment::instance()->report(nullptr, INVALID_DATA, kLimitCreateText);
    return nullptr;
}

template <class T>
RstLimitValueT<T>::RstLimitValueT(RstRead* source, T lower, T upper, int64_t samplesPerLine)
    : RstProcess(source), m_lower(lower), m_upper(upper), m_samplesPerLine(samplesPerLine),
      m_lineBytes(source->line_bytes()) {}

template <class T> void RstLimitValueT<T>::header(RstHeader& out) {
    out = RstHeader(source());
}

template <class T> int RstLimitValueT<T>::read(uint8_t* line) {
    // The size test keeps the loop inside the line when the source's lines are shorter than the
    // samples need.
    if (source()->read(line) != m_lineBytes ||
        static_cast<int64_t>(m_lineBytes) < m_samplesPerLine * static_cast<int64_t>(sizeof(T))) {
        return 0;
    }
    // Samples are loaded and stored through memcpy: a line buffer need not be aligned for T.
    for (int64_t i = 0; i < m_samplesPerLine; ++i) {
        T v;
        std::memcpy(&v, line + i * static_cast<int64_t>(sizeof(T)), sizeof(T));
        T out = v;
        if constexpr (std::is_floating_point_v<T>) {
            // NaN compares false with both limits and would slip through, so it is tested by
            // itself and becomes the lower limit. Infinities go to the nearer limit through the
            // ordinary comparisons.
            if (std::isnan(v) || v < m_lower) {
                out = m_lower;
            } else if (v > m_upper) {
                out = m_upper;
            }
        } else {
            if (v < m_lower) {
                out = m_lower;
            } else if (v > m_upper) {
                out = m_upper;
            }
        }
        std::memcpy(line + i * static_cast<int64_t>(sizeof(T)), &out, sizeof(T));
    }
    return m_lineBytes;
}

// The member bodies are defined in this .cpp, so each type the factory can pick is instantiated
// here; a new sample type needs its own line.
template class RstLimitValueT<uint8_t>;
template class RstLimitValueT<uint16_t>;
template class RstLimitValueT<uint32_t>;
template class RstLimitValueT<int8_t>;
template class RstLimitValueT<int16_t>;
template class RstLimitValueT<int32_t>;
template class RstLimitValueT<float>;
template class RstLimitValueT<double>;
