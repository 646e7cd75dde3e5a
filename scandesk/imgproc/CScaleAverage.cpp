/*
 * Averages the box of source samples under an output pixel. BeginScale supplies start and step,
 * StepIndices turns them into box boundaries, and for an output row the covered source rows are
 * summed in m_sums and divided into m_line, which is then averaged along its columns. Prepare
 * follows Init and sizes both buffers; between bands Scale carries over nothing but their storage.
 */
#include "scandesk/imgproc/CScaleAverage.h"

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/ScaleSteps_internal.h"

using namespace scale_internal;

void CScaleAverage::Prepare(ScaleSize sourceBand, ScaleSize outputBand) {
    CScaleImage::Prepare(sourceBand, outputBand);
    try {
        m_line.assign(static_cast<size_t>(sourceBand.width > 0 ? sourceBand.width : 0), 0);
        m_sums.assign(m_line.size(), 0);
    } catch (const std::bad_alloc&) {
        ComThrow(kComErrOutOfMemory);
    }
}

void CScaleAverage::Scale(CImageData* source, CImageData* destination) {
    const Job job = BeginScale(*source, *destination, true);
    if (job.channels == 0)
        return;
    const int32_t channels = job.channels;
    const int32_t width = job.width, rows = job.rows;
    // Entries k and k + 1 bound a box, so width + 1 of them are read. From 0 with a step of 2.5
    // (10 columns to 4) they are 0, 2, 5, 7, 10, giving spans of 2, 3, 2 and 3 samples.
    const std::vector<int32_t> q = StepIndices(job.x0, job.sx, width);
    const std::vector<int32_t> r = StepIndices(job.y0, job.sy, rows);
    const int32_t sourceColumns = source->Width();
    if (static_cast<int32_t>(m_line.size()) < sourceColumns) {
        m_line.resize(static_cast<size_t>(sourceColumns));
        m_sums.resize(m_line.size());
    }
    for (int32_t c = 0; c < channels; ++c) {
        const Plane s = PlaneOf(*source, c), d = PlaneOf(*destination, c);
        for (int32_t j = 0; j < rows; ++j) {
            // The line: one source row, or the truncated mean of the rows the output row covers.
            const int32_t first = ClampIndex(r[j], s.rows);
            const int32_t count = r[j + 1] - r[j];
            const uint8_t* line;
            int32_t step;
            // A lone row is read in place, so step is the source pixel size here and 1 for the
            // packed m_line below.
            if (count <= 1) {
                line = s.Row(first);
                step = s.bytesPerPixel;
            } else {
                std::fill(m_sums.begin(), m_sums.begin() + sourceColumns, 0u);
                for (int32_t y = 0; y < count; ++y) {
                    const uint8_t* in = s.Row(ClampIndex(first + y, s.rows));
                    for (int32_t x = 0; x < sourceColumns; ++x)
                        m_sums[x] += in[x * s.bytesPerPixel];
                }
                for (int32_t x = 0; x < sourceColumns; ++x)
                    m_line[x] = static_cast<uint8_t>(m_sums[x] / static_cast<uint32_t>(count));
                line = m_line.data();
                step = 1;
            }
            // Along the line: the truncated mean of the columns each output column covers.
            uint8_t* out = d.Row(j);
            for (int32_t k = 0; k < width; ++k) {
                const int32_t x0 = q[k], n = q[k + 1] - q[k];
                uint32_t value;
                if (n <= 1) {
                    value = line[ClampIndex(x0, sourceColumns) * step];
                } else {
                    // Positions past the edge repeat the edge column and still count in n, so the
                    // divisor stays the full span.
                    uint32_t sum = 0;
                    for (int32_t x = 0; x < n; ++x)
                        sum += line[ClampIndex(x0 + x, sourceColumns) * step];
                    value = sum / static_cast<uint32_t>(n);
                }
                out[k * d.bytesPerPixel] = static_cast<uint8_t>(value);
            }
        }
    }
}
