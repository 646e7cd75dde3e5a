#include "scandesk/imgproc/CScaleNeighbor.h"

#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/ScaleSteps_internal.h"

using namespace scale_internal;

void CScaleNeighbor::Scale(CImageData* source, CImageData* destination) {
    ImageFormat sf, df;
    source->GetFormat(&sf);
    destination->GetFormat(&df);
    const int32_t channels = ChannelCount(sf.pixelType, df.pixelType);
    if (channels == 0 || source->GetBuffer() == nullptr || destination->GetBuffer() == nullptr)
        return;
    ImageBounds sb, db;
    source->GetBounds(&sb);
    destination->GetBounds(&db);
    const BandOrigin o =
        OriginOf(sb, db, m_source.width, m_source.height, m_output.width, m_output.height, true);
    const int32_t width = destination->Width(), rows = destination->Rows();
    const std::vector<int32_t> columns = StepIndices(o.x0, o.sx, width);
    const std::vector<int32_t> lines = StepIndices(o.y0, o.sy, rows);
    for (int32_t c = 0; c < channels; ++c) {
        const Plane s = PlaneOf(*source, c), d = PlaneOf(*destination, c);
        for (int32_t j = 0; j < rows; ++j) {
            const uint8_t* in = s.Row(ClampIndex(lines[j], s.rows));
            uint8_t* out = d.Row(j);
            for (int32_t k = 0; k < width; ++k)
                out[k * d.bytesPerPixel] = in[ClampIndex(columns[k], s.columns) * s.bytesPerPixel];
        }
    }
}
