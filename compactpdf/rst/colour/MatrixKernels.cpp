#include "compactpdf/rst/colour/MatrixKernels_internal.h"

#include "compactpdf/rst/framework/KernelDispatch.h"

#include <cstring>

namespace rst_colour_kernels {
namespace {

// Coefficients and offsets are copied to locals first: the output bytes may alias anything, and with the
// tables in memory every store would force them to be loaded again. The pixels go through in blocks:
// channels split into planes of 32-bit values, the sums computed plane by plane (the same wrapping
// arithmetic, in vector lanes), and the results interleaved back; each step is a loop the compiler
// vectorises.
template <unsigned M, unsigned N>
RST_KERNEL_INLINE void fixed12(const int32_t* coef, const uint32_t* off, const uint8_t* src, uint8_t* dst,
                               size_t pixels) {
    constexpr size_t kBlock = 64;
    uint32_t a[M * N];
    uint32_t b[N];
    for (unsigned i = 0; i < M * N; ++i) {
        a[i] = static_cast<uint32_t>(coef[i]);
    }
    for (unsigned j = 0; j < N; ++j) {
        b[j] = off[j];
    }
    uint32_t in[M][kBlock];
    uint8_t out[N][kBlock];
    for (size_t start = 0; start < pixels; start += kBlock) {
        const size_t n = pixels - start < kBlock ? pixels - start : kBlock;
        const uint8_t* s = src + start * M;
        for (size_t p = 0; p < n; ++p) {
            for (unsigned k = 0; k < M; ++k) {
                in[k][p] = s[p * M + k];
            }
        }
        for (unsigned j = 0; j < N; ++j) {
            for (size_t p = 0; p < n; ++p) {
                uint32_t x = b[j];
                for (unsigned k = 0; k < M; ++k) {
                    x += a[j * M + k] * in[k][p];
                }
                int32_t raw = static_cast<int32_t>(x);
                raw = raw < 0 ? 0 : raw;
                raw = raw > 0xFF000 ? 0xFF000 : raw;
                out[j][p] = static_cast<uint8_t>((raw + 2048) >> 12);
            }
        }
        uint8_t* d = dst + start * N;
        for (size_t p = 0; p < n; ++p) {
            for (unsigned j = 0; j < N; ++j) {
                d[p * N + j] = out[j][p];
            }
        }
    }
}

} // namespace

RST_KERNEL_CLONES void fixed12_3to3(const int32_t* coef, const uint32_t* off, const uint8_t* src,
                                    uint8_t* dst, size_t pixels) {
    fixed12<3, 3>(coef, off, src, dst, pixels);
}

RST_KERNEL_CLONES void fixed12_3to1(const int32_t* coef, const uint32_t* off, const uint8_t* src,
                                    uint8_t* dst, size_t pixels) {
    fixed12<3, 1>(coef, off, src, dst, pixels);
}

RST_KERNEL_CLONES void fixed12_1to3(const int32_t* coef, const uint32_t* off, const uint8_t* src,
                                    uint8_t* dst, size_t pixels) {
    fixed12<1, 3>(coef, off, src, dst, pixels);
}

} // namespace rst_colour_kernels
