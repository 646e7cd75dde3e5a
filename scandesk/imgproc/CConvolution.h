#pragma once
// General rows x columns convolution of one channel of 8-bit samples with a kernel of doubles,
// fed band by band. Output sample (x, y) = sum of kernel[r][c] * sample (x - columns / 2 + c,
// y - rows / 2 + r), clamped to 0..255 and truncated; the kernel is used as given (not normalised).
// Each axis is centred by its own half size, so a 1 x 3 kernel works within the row and a 3 x 1
// kernel within the column.
//
// Output runs Delay() = rows / 2 rows behind the input: the first band yields t - Delay() rows, a
// middle band t rows, the last band everything still owed. Rows above the image repeat the first
// row, rows below it (on the last band) the last row, columns beyond either edge the edge column.

#include <cstdint>
#include <vector>

#include "scandesk/imgproc/BandRows_internal.h"

struct KernelSize {
    int16_t rows;
    int16_t columns;
};

class CConvolution {
public:
    CConvolution() = default;
    CConvolution(const double* values, KernelSize size) { SetKernel(values, size); }
    virtual ~CConvolution() = default;
    /// Hook called after every SetKernel.
    virtual void KernelChanged() {}

    /// Copies rows x columns values (row-major) and starts a new image with the next Apply.
    void SetKernel(const double* values, KernelSize size);
    /// Rows the output runs behind the input: rows / 2.
    int32_t Delay() const { return m_size.rows / 2; }
    /// One band of one channel; source and destination may be the same block. Writes the rows
    /// made (see above) from the destination's first row.
    void Apply(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows,
               int32_t bytesPerPixel, int32_t bytesPerRow, int last);

private:
    std::vector<double> m_kernel;
    KernelSize m_size{0, 0};
    kernel_internal::BandRows m_rows;
};
