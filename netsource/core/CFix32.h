#pragma once
// A TWAIN fixed-point number (TW_FIX32: signed whole part, unsigned 1/65536 fraction) as a value.

#include "platform/twain/twain.h"

class CFix32 {
public:
    CFix32() = default;
    /// From the raw 32-bit value: whole part in the high half, fraction in the low half.
    explicit CFix32(TW_UINT32 raw);
    CFix32(TW_INT16 whole, TW_UINT16 frac) {
        m_value.Whole = whole;
        m_value.Frac = frac;
    }
    explicit CFix32(const TW_FIX32& value) : m_value(value) {}
    /// Rounds half away from zero to the nearest 1/65536.
    explicit CFix32(double value);

    TW_INT16 Whole() const { return m_value.Whole; }
    TW_UINT16 Frac() const { return m_value.Frac; }
    TW_FIX32 Value() const { return m_value; }
    /// The raw 32-bit form a container item holds.
    TW_UINT32 Raw() const;
    float ToFloat() const;
    /// Fractions add modulo 65536; their carry goes into the whole part.
    CFix32 operator+(const CFix32& other) const;

private:
    TW_FIX32 m_value{0, 0};
};
