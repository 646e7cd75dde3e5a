#pragma once

#include <cmath>
#include <cstdint>

/// A signed fixed-point number with FractionBits fraction bits, held in a 32-bit integer whatever the width
/// of the integer type it is named after (FixedReal<long, 12> is value x 4096 in 32 bits on every
/// platform). Arithmetic wraps modulo 2^32 like the 32-bit integer it is.
template <class Int, int FractionBits> class FixedReal {
    static_assert(FractionBits > 0 && FractionBits <= 16, "the product splits the values into 16-bit halves");

public:
    static constexpr int32_t kOne = int32_t{1} << FractionBits;

    /// Zero.
    constexpr FixedReal() = default;
    /// The whole number n (n shifted left by the fraction bits, wrapping).
    constexpr FixedReal(int n) : m_raw(static_cast<int32_t>(static_cast<uint32_t>(n) << FractionBits)) {}

    /// The number whose 32-bit representation is raw.
    static constexpr FixedReal from_raw(int32_t raw) {
        FixedReal x;
        x.m_raw = raw;
        return x;
    }
    /// x rounded toward zero to the nearest representable value; saturated at the ends of the range, 0 for
    /// a NaN.
    static FixedReal from_double(double x) { return from_raw(saturate(std::trunc(x * kOne))); }

    constexpr int32_t raw() const { return m_raw; }
    constexpr double to_double() const { return static_cast<double>(m_raw) / kOne; }

    constexpr FixedReal operator-() const { return from_raw(wrap(0u - static_cast<uint32_t>(m_raw))); }
    constexpr FixedReal& operator+=(FixedReal o) {
        m_raw = wrap(static_cast<uint32_t>(m_raw) + static_cast<uint32_t>(o.m_raw));
        return *this;
    }
    constexpr FixedReal& operator-=(FixedReal o) {
        m_raw = wrap(static_cast<uint32_t>(m_raw) - static_cast<uint32_t>(o.m_raw));
        return *this;
    }
    /// floor(a x b / 2^FractionBits) on the raw values, computed in 32 bits from their 16-bit halves (high
    /// halves by arithmetic shift, low halves unsigned, the last division unsigned), wrapping on overflow.
    constexpr FixedReal& operator*=(FixedReal o) {
        const uint32_t a = static_cast<uint32_t>(m_raw);
        const uint32_t b = static_cast<uint32_t>(o.m_raw);
        const uint32_t aHigh = static_cast<uint32_t>(m_raw >> 16);
        const uint32_t bHigh = static_cast<uint32_t>(o.m_raw >> 16);
        const uint32_t aLow = a & 0xFFFFu;
        const uint32_t bLow = b & 0xFFFFu;
        const uint32_t cross = a * bHigh + aHigh * bLow;
        m_raw = wrap((cross << (16 - FractionBits)) + (aLow * bLow) / static_cast<uint32_t>(kOne));
        return *this;
    }
    /// trunc(a / (b / 2^FractionBits)) in floating point; saturated where the quotient leaves the range
    /// (a division by zero saturates by the sign of a; 0 / 0 is 0).
    FixedReal& operator/=(FixedReal o) {
        m_raw = saturate(std::trunc(static_cast<double>(m_raw) / (static_cast<double>(o.m_raw) / kOne)));
        return *this;
    }

    friend constexpr FixedReal operator+(FixedReal a, FixedReal b) { return a += b; }
    friend constexpr FixedReal operator-(FixedReal a, FixedReal b) { return a -= b; }
    friend constexpr FixedReal operator*(FixedReal a, FixedReal b) { return a *= b; }
    friend FixedReal operator/(FixedReal a, FixedReal b) { return a /= b; }
    friend constexpr bool operator==(FixedReal a, FixedReal b) { return a.m_raw == b.m_raw; }
    friend constexpr bool operator!=(FixedReal a, FixedReal b) { return a.m_raw != b.m_raw; }
    friend constexpr bool operator<(FixedReal a, FixedReal b) { return a.m_raw < b.m_raw; }

private:
    static constexpr int32_t wrap(uint32_t bits) { return static_cast<int32_t>(bits); }
    static int32_t saturate(double x) {
        if (std::isnan(x)) {
            return 0;
        }
        if (x >= 2147483647.0) {
            return INT32_MAX;
        }
        if (x <= -2147483648.0) {
            return INT32_MIN;
        }
        return static_cast<int32_t>(x);
    }

    int32_t m_raw = 0;
};
