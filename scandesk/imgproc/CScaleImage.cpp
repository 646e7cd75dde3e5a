/*
 * Holds the bookkeeping the scalers share: the mapping from output to source rectangles, the walk
 * across and down the output, and the start and step of a single Scale call. Calls go Init,
 * SourceBandSize if wanted, Prepare, then NextBand and Scale in turn until IsDone. NextBand
 * advances the stored position, while BeginScale works from the bounds of the blocks, so a
 * destination block has to carry its whole-output coordinates.
 */
#include "scandesk/imgproc/CScaleImage.h"

#include <new>

#include "scandesk/Image/CImageData.h"

#include "scandesk/imgproc/CScaleAverage.h"
#include "scandesk/imgproc/CScaleBilinear.h"
#include "scandesk/imgproc/CScaleNeighbor.h"

// The caller owns the object and has to test for null before use.
CScaleImage* CScaleImage::Create(int number) {
    switch (number) {
    case kBilinear:
        return new (std::nothrow) CScaleBilinear();
    case kAverage:
        return new (std::nothrow) CScaleAverage();
    case kNeighbor:
        return new (std::nothrow) CScaleNeighbor();
    default:
        return nullptr;
    }
}

void CScaleImage::Init(ScaleSize source, ScaleSize output) {
    m_source = source;
    m_output = output;
    m_sourceBand = {};
    m_outputBand = {};
    m_outputX = m_outputY = 0;
    m_done = 0;
    // Margins come last because an override may compute them from the sizes just stored, as the
    // bilinear one does.
    SetMargins();
}

void CScaleImage::SetMargins() {
    m_marginLeft = m_marginTop = m_marginRight = m_marginBottom = 0;
}

void CScaleImage::Prepare(ScaleSize sourceBand, ScaleSize outputBand) {
    m_sourceBand = sourceBand;
    m_outputBand = outputBand;
}

ScaleSize CScaleImage::SourceBandSize(ScaleSize outputBand) const {
    const auto scaled = [](int32_t s, int32_t o, int32_t d) {
        return d > 0 ? static_cast<int32_t>(int64_t{s} * o / d) : 0;
    };
    // The mapped start and the scaled size are both rounded down, and the 2 makes up for it. With
    // 10 source columns to 4 and bands of one, output column 1 starts at floor(2.5) = 2 and covers
    // columns 2 to 4, while the scaled size alone is 2.
    return ScaleSize{
        scaled(m_source.width, outputBand.width, m_output.width) + 2 + m_marginLeft + m_marginRight,
        scaled(m_source.height, outputBand.height, m_output.height) + 2 + m_marginTop + m_marginBottom};
}

void CScaleImage::NextBand(IntRect* source, IntRect* output) {
    // An empty output has no band: nothing to map, and the mapping below would divide by zero.
    if (m_output.width <= 0 || m_output.height <= 0) {
        *output = IntRect(0, 0, 0, 0);
        *source = IntRect(0, 0, 0, 0);
        m_done = 1;
        return;
    }
    // 1. The output rectangle at the current position.
    *output = IntRect(m_outputX, m_outputY, m_outputX + m_outputBand.width, m_outputY + m_outputBand.height);
    // 2. The source rectangle that covers it, with the margins.
    const int32_t left =
        static_cast<int32_t>(int64_t{m_source.width} * m_outputX / m_output.width) - m_marginLeft;
    // Neither rectangle is cut to the image: margins can put left and top below 0, and with 400
    // output columns in bands of 150 the third band runs from 300 to 450.
    const int32_t top =
        static_cast<int32_t>(int64_t{m_source.height} * m_outputY / m_output.height) - m_marginTop;
    *source = IntRect(left, top, left + m_sourceBand.width, top + m_sourceBand.height);
    // 3. Advance across, then down. Output positions are compared with the output width: a band
    // row ends when the output is covered, whatever the source width.
    m_outputX += m_outputBand.width;
    if (m_outputX < m_output.width)
        return;
    m_outputX = 0;
    m_outputY += m_outputBand.height;
    if (m_outputY >= m_output.height) {
        m_outputY = m_output.height;
        // Done is set while the last band is handed out, so the caller still has to scale that
        // band.
        m_done = 1;
    }
}

int32_t CScaleImage::BandCount() const {
    if (m_outputBand.width <= 0 || m_outputBand.height <= 0)
        return 0;
    const int32_t across = (m_output.width + m_outputBand.width - 1) / m_outputBand.width;
    const int32_t down = (m_output.height + m_outputBand.height - 1) / m_outputBand.height;
    return across * down;
}

int32_t CScaleImage::ChannelCount(int32_t sourceType, int32_t destinationType) {
    const auto channels = [](int32_t type) {
        if (type >= 1 && type <= 5)
            return 1;
        if (type == 7)
            return 3;
        if (type == 8 || type == 9)
            return 4;
        return 0;
    };
    const int32_t s = channels(sourceType), d = channels(destinationType);
    return s < d ? s : d;
}

CScaleImage::Job CScaleImage::BeginScale(const CImageData& source, const CImageData& destination,
                                         bool relative) const {
    Job job;
    ImageFormat sf, df;
    source.GetFormat(&sf);
    destination.GetFormat(&df);
    if (source.GetBuffer() == nullptr || destination.GetBuffer() == nullptr)
        return job;
    job.channels = ChannelCount(sf.pixelType, df.pixelType);
    source.GetBounds(&job.source);
    destination.GetBounds(&job.destination);
    job.width = destination.Width();
    job.rows = destination.Rows();
    job.sx = static_cast<double>(m_source.width) / m_output.width;
    job.sy = static_cast<double>(m_source.height) / m_output.height;
    // Keeps the fraction that the band's source origin dropped: destination.left 1 with 10 columns
    // to 4 maps to 2.5, or 0.5 relative to a block starting at 2, so the sampling steps continue
    // evenly across bands.
    job.x0 = static_cast<double>(job.destination.left) * m_source.width / m_output.width -
             (relative ? job.source.left : 0);
    job.y0 = static_cast<double>(job.destination.top) * m_source.height / m_output.height -
             (relative ? job.source.top : 0);
    return job;
}
