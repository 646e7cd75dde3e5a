#pragma once
// Typed access to one pixel of a row, for the whole-block operations. The kind is chosen once
// per operation and the loops are instantiated per kind, so no pixel loop switches on the type.

#include <cstdint>
#include <cstring>
#include <type_traits>

enum class PixelKind { Bit, Nibble, Byte, Word, Samples };

struct PixelLayout {
    int32_t bytesPerPixel;
    int32_t sampleOffset;
    int32_t samples;
};

inline PixelKind PixelKindOf(int32_t type) {
    switch (type) {
    case 1:
        return PixelKind::Bit;
    case 2:
    case 4:
        return PixelKind::Nibble;
    case 3:
    case 5:
        return PixelKind::Byte;
    case 6:
        return PixelKind::Word;
    default:
        return PixelKind::Samples;
    }
}

/// A pixel as one value: the bit, the nibble, the byte, the 16-bit value, or up to four
/// samples packed with sample i in byte i.
template <PixelKind K> inline uint32_t GetPixel(const uint8_t* row, int32_t x, const PixelLayout& l) {
    if constexpr (K == PixelKind::Bit) {
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    } else if constexpr (K == PixelKind::Nibble) {
        return (x & 1) ? (row[x >> 1] >> 4) : (row[x >> 1] & 15u);
    } else if constexpr (K == PixelKind::Byte) {
        return row[x];
    } else if constexpr (K == PixelKind::Word) {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        return v;
    } else {
        const uint8_t* p = row + static_cast<intptr_t>(x) * l.bytesPerPixel;
        uint32_t v = 0;
        for (int32_t s = 0; s < l.samples; ++s)
            v |= static_cast<uint32_t>(p[s * l.sampleOffset]) << (8 * s);
        return v;
    }
}

template <PixelKind K> inline void SetPixel(uint8_t* row, int32_t x, const PixelLayout& l, uint32_t v) {
    if constexpr (K == PixelKind::Bit) {
        const auto mask = static_cast<uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>(v ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask));
    } else if constexpr (K == PixelKind::Nibble) {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? static_cast<uint8_t>((b & 0x0F) | ((v & 15u) << 4))
                    : static_cast<uint8_t>((b & 0xF0) | (v & 15u));
    } else if constexpr (K == PixelKind::Byte) {
        row[x] = static_cast<uint8_t>(v);
    } else if constexpr (K == PixelKind::Word) {
        const auto w = static_cast<uint16_t>(v);
        std::memcpy(row + 2 * x, &w, 2);
    } else {
        uint8_t* p = row + static_cast<intptr_t>(x) * l.bytesPerPixel;
        for (int32_t s = 0; s < l.samples; ++s)
            p[s * l.sampleOffset] = static_cast<uint8_t>(v >> (8 * s));
    }
}

/// Calls f with std::integral_constant<PixelKind, K> for the kind.
template <typename F> inline void WithPixelKind(PixelKind kind, F&& f) {
    switch (kind) {
    case PixelKind::Bit:
        f(std::integral_constant<PixelKind, PixelKind::Bit>{});
        break;
    case PixelKind::Nibble:
        f(std::integral_constant<PixelKind, PixelKind::Nibble>{});
        break;
    case PixelKind::Byte:
        f(std::integral_constant<PixelKind, PixelKind::Byte>{});
        break;
    case PixelKind::Word:
        f(std::integral_constant<PixelKind, PixelKind::Word>{});
        break;
    case PixelKind::Samples:
        f(std::integral_constant<PixelKind, PixelKind::Samples>{});
        break;
    }
}
