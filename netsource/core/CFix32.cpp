/*
 * Converts between doubles, raw 32-bit values and a split pair whose value is Whole plus
 * Frac/65536.
 */
#include "netsource/core/CFix32.h"

#include <cmath>
#include <cstdint>

CFix32::CFix32(TW_UINT32 raw) {
    m_value.Whole = static_cast<TW_INT16>(static_cast<uint16_t>(raw >> 16));
    m_value.Frac = static_cast<TW_UINT16>(raw & 0xFFFFu);
}

CFix32::CFix32(double value) {
    double scaled = value >= 0 ? value * 65536.0 + 0.5 : value * 65536.0 - 0.5;
    int64_t n = static_cast<int64_t>(std::trunc(scaled));
    // Both halves come from the two's complement form, so the fraction is never negative: -0.25
    // gives n = -16384, hence Frac 49152 and Whole -1.
    m_value.Frac = static_cast<TW_UINT16>(static_cast<uint64_t>(n) & 0xFFFFu);
    m_value.Whole = static_cast<TW_INT16>(static_cast<uint16_t>((n >> 16) & 0xFFFF));
}

TW_UINT32 CFix32::Raw() const {
    return (static_cast<TW_UINT32>(static_cast<uint16_t>(m_value.Whole)) << 16) | m_value.Frac;
}

float CFix32::ToFloat() const {
    return static_cast<float>(m_value.Whole) + static_cast<float>(m_value.Frac) / 65536.0f;
}

CFix32 CFix32::operator+(const CFix32& other) const {
    unsigned frac = static_cast<unsigned>(m_value.Frac) + other.m_value.Frac;
    // 0.75 + 0.5 sums to 0x14000, which leaves 0x4000 and carries 1.
    int whole = m_value.Whole + other.m_value.Whole + (frac > 0xFFFFu ? 1 : 0);
    return CFix32(static_cast<TW_INT16>(whole), static_cast<TW_UINT16>(frac & 0xFFFFu));
}
