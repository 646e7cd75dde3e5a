/*
 * Copies one source sample per output sample without blending, so it needs neither margins nor
 * buffers of its own. BeginScale and StepIndices fix the row and column indices once, and the
 * channels share them.
 */
#include "scandesk/imgproc/CScaleNeighbor.h"

#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/ScaleSteps_internal.h"

using namespace scale_internal;

void CScaleNeighbor::Scale(CImageData* source, CImageData* destination) {
    const Job job = BeginScale(*source, *destination, true);
    if (job.channels == 0)
        return;
    const int32_t channels = job.channels;
    const int32_t width = job.width, rows = job.rows;
    const std::vector<int32_t> columns = StepIndices(job.x0, job.sx, width);
    const std::vector<int32_t> lines = StepIndices(job.y0, job.sy, rows);
    for (int32_t c = 0; c < channels; ++c) {
        const Plane s = PlaneOf(*source, c), d = PlaneOf(*destination, c);
        for (int32_t j = 0; j < rows; ++j) {
            // A step of 0.5 gives indices 0, 0, 1, 1 and repeats rows; 2.5 gives 0, 2, 5, 7 and
            // skips some.
            const uint8_t* in = s.Row(ClampIndex(lines[j], s.rows));
            uint8_t* out = d.Row(j);
            for (int32_t k = 0; k < width; ++k)
                out[k * d.bytesPerPixel] = in[ClampIndex(columns[k], s.columns) * s.bytesPerPixel];
        }
    }
}
