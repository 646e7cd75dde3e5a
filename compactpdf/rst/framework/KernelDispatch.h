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

// Bit-decoding loops (CCITT lines) have a variant built with the BMI2 shifts (shlx, shrx: one micro-op, no
// flags), which shorten the chain of shift, table load and shift that each code hangs on. The caller keeps
// both and picks one with rst_cpu_has_bmi2(); the helpers of such a loop are inlined into each variant.
#if defined(__x86_64__) && defined(__GNUC__)
#define RST_KERNEL_BMI2 __attribute__((target("bmi2")))
/// True when the processor runs BMI2 instructions.
inline bool rst_cpu_has_bmi2() {
    static const bool has = __builtin_cpu_supports("bmi2") != 0;
    return has;
}
#else
#define RST_KERNEL_BMI2
inline bool rst_cpu_has_bmi2() {
    return false;
}
#endif
