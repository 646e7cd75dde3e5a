#pragma once

// Runtime instruction-set dispatch of hot pixel kernels. A function marked RST_KERNEL_CLONES is compiled
// twice, for baseline x86-64 and for AVX2, and the loader picks the version the CPU runs (GNU ifunc).
// The kernels are plain portable loops written so that the compiler vectorises them; both versions give
// the same bytes, since they compute the same integer expressions. Elsewhere the attribute is empty.

#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define RST_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RST_KERNEL_CLONES
#endif

// Helpers of a cloned kernel must be inlined into each clone: a helper compiled out of line is built for
// the baseline only, and the AVX2 clone would call it.
#if defined(__GNUC__)
#define RST_KERNEL_INLINE inline __attribute__((always_inline))
#else
#define RST_KERNEL_INLINE inline
#endif
