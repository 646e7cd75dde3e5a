#pragma once

/// Names an unsigned integer sample of N bits (1, 8 or 16) as a transformer sample type; the samples
/// themselves are stored as SampleTraits<UIntNBit<N>>::Storage.
template <int N> struct UIntNBit { static constexpr int kBits = N; };
