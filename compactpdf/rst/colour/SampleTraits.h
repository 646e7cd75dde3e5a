#pragma once

#include "compactpdf/rst/colour/UIntNBit.h"
#include "compactpdf/rst/framework/FixedReal.h"

#include <cstddef>
#include <cstdint>

/// How one transformer sample type lies in line memory: its storage element, bits, sample kind code and
/// element access. Byte-aligned types are plain arrays; 1-bit samples are packed, sample i being bit
/// 7 - (i mod 8) of byte i / 8, and a write changes only its own bit.
template <class T> struct SampleTraits;

template <> struct SampleTraits<UIntNBit<1>> {
    using Storage = uint8_t;
    static constexpr unsigned int kBits = 1;
    static constexpr int kKind = 0;
    static constexpr uint32_t kMax = 1;
    static Storage get(const Storage* p, size_t i) {
        return static_cast<Storage>((p[i >> 3] >> (7 - (i & 7))) & 1);
    }
    static void set(Storage* p, size_t i, Storage v) {
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (i & 7));
        p[i >> 3] = static_cast<uint8_t>(v != 0 ? (p[i >> 3] | mask) : (p[i >> 3] & ~mask));
    }
};

template <> struct SampleTraits<UIntNBit<8>> {
    using Storage = uint8_t;
    static constexpr unsigned int kBits = 8;
    static constexpr int kKind = 0;
    static constexpr uint32_t kMax = 255;
    static Storage get(const Storage* p, size_t i) { return p[i]; }
    static void set(Storage* p, size_t i, Storage v) { p[i] = v; }
};

template <> struct SampleTraits<UIntNBit<16>> {
    using Storage = uint16_t;
    static constexpr unsigned int kBits = 16;
    static constexpr int kKind = 0;
    static constexpr uint32_t kMax = 65535;
    static Storage get(const Storage* p, size_t i) { return p[i]; }
    static void set(Storage* p, size_t i, Storage v) { p[i] = v; }
};

template <> struct SampleTraits<float> {
    using Storage = float;
    static constexpr unsigned int kBits = 32;
    static constexpr int kKind = 3;
    static Storage get(const Storage* p, size_t i) { return p[i]; }
    static void set(Storage* p, size_t i, Storage v) { p[i] = v; }
};

template <> struct SampleTraits<double> {
    using Storage = double;
    static constexpr unsigned int kBits = 64;
    static constexpr int kKind = 3;
    static Storage get(const Storage* p, size_t i) { return p[i]; }
    static void set(Storage* p, size_t i, Storage v) { p[i] = v; }
};

/// The 16.12 fixed-point sample of the 8-bit matrix arithmetic: one 32-bit value, sample kind 2.
template <> struct SampleTraits<FixedReal<long, 12>> {
    using Storage = FixedReal<long, 12>;
    static constexpr unsigned int kBits = 32;
    static constexpr int kKind = 2;
    static Storage get(const Storage* p, size_t i) { return p[i]; }
    static void set(Storage* p, size_t i, Storage v) { p[i] = v; }
};
