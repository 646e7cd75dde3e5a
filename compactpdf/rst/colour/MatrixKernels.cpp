#include "compactpdf/rst/colour/MatrixKernels_internal.h"

#include "compactpdf/rst/framework/KernelDispatch.h"

namespace rst_colour_kernels {
namespace {

// Coefficients and offsets are copied to locals first: the output bytes may alias anything, and with the
// tables in memory every store would force them to be loaded again, which also stops vectorisation.
template <unsigned M, unsigned N>
inline void fixed12(const int32_t* coef, const uint32_t* off, const uint8_t* src, uint8_t* dst,
                    size_t pixels) {
    uint32_t a[M * N];
    uint32_t b[N];
    for (unsigned i = 0; i < M * N; ++i) {
        a[i] = static_cast<uint32_t>(coef[i]);
    }
    for (unsigned j = 0; j < N; ++j) {
        b[j] = off[j];
    }
    for (size_t p = 0; p < pixels; ++p) {
        for (unsigned j = 0; j < N; ++j) {
            uint32_t x = b[j];
            for (unsigned k = 0; k < M; ++k) {
                x += a[j * M + k] * src[p * M + k];
            }
            int32_t raw = static_cast<int32_t>(x);
            raw = raw < 0 ? 0 : raw;
            raw = raw > 0xFF000 ? 0xFF000 : raw;
            dst[p * N + j] = static_cast<uint8_t>((raw + 2048) >> 12);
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
