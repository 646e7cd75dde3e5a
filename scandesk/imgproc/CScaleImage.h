#pragma once
// Band-wise image scalers behind one interface. A caller tells the scaler the whole source and
// output sizes once (Init), the band sizes once (Prepare), then walks the output in bands: for
// each band NextBand names the source rectangle it needs and the output rectangle it makes; the
// caller reads the source rows into a block with those bounds and Scale fills a destination block
// whose bounds are the output rectangle. Scaling works on byte samples, channel by channel:
// min(channels of source, channels of destination) channels, where pixel types 1-5 count one,
// 7 three, 8 and 9 four and 6 none (nothing is written).
//
// Positions step in 32.32 fixed point (Fixed32): a step that is not a binary fraction drifts by at
// most 2^-33 a step, so an index can come out one lower than the exact floor only where the exact
// position lies that close to a whole number.
//
// Failures: Prepare throws 8 when memory runs out. Create answers null for an unknown number.

#include <cstdint>

#include "scandesk/Image/ImageFormat.h"
#include "scandesk/imgproc/IntRect.h"

class CImageData;

struct ScaleSize {
    int32_t width = 0, height = 0;
};

class CScaleImage {
public:
    static constexpr int kBilinear = 1;
    static constexpr int kAverage = 2;
    static constexpr int kNeighbor = 3;

    /// 1 CScaleBilinear, 2 CScaleAverage, 3 CScaleNeighbor; null for any other number or when
    /// memory runs out.
    static CScaleImage* Create(int number);

    CScaleImage() = default;
    CScaleImage(const CScaleImage&) = delete;
    CScaleImage& operator=(const CScaleImage&) = delete;
    virtual ~CScaleImage() = default;

    /// Stores both sizes, clears the band sizes, the output position and done, sets the margins.
    virtual void Init(ScaleSize source, ScaleSize output);
    /// Extra source columns and rows a band reads around its mapped area: 0 in the base.
    virtual void SetMargins();
    /// Stores the band sizes (and makes the scaler's buffers).
    virtual void Prepare(ScaleSize sourceBand, ScaleSize outputBand);
    /// Fills the destination block's bounds from the source block's pixels.
    virtual void Scale(CImageData* source, CImageData* destination) = 0;

    /// (sw * w / dw + 2 + left + right margin, sh * h / dh + 2 + top + bottom margin).
    ScaleSize SourceBandSize(ScaleSize outputBand) const;
    /// The next band's source and output rectangles; sets done after the last band.
    void NextBand(IntRect* source, IntRect* output);
    /// ceil(dw / band width) * ceil(dh / band height).
    int32_t BandCount() const;
    int IsDone() const { return m_done; }

protected:
    /// What one Scale call works on: the channel count (0: nothing to do), both blocks' bounds,
    /// the destination's size and the band's start and steps in source samples.
    struct Job {
        int32_t channels = 0;
        ImageBounds source{}, destination{};
        int32_t width = 0, rows = 0;
        double x0 = 0, y0 = 0, sx = 0, sy = 0;
    };
    /// The job of a block pair; positions relative to the source block's origin when `relative`,
    /// else in whole-image samples.
    Job BeginScale(const CImageData& source, const CImageData& destination, bool relative) const;
    /// Samples scaled of a source / destination pixel type pair.
    static int32_t ChannelCount(int32_t sourceType, int32_t destinationType);

    int m_done = 0;
    ScaleSize m_sourceBand, m_outputBand;
    int32_t m_outputX = 0, m_outputY = 0;
    ScaleSize m_output, m_source;
    int32_t m_marginLeft = 0, m_marginTop = 0, m_marginRight = 0, m_marginBottom = 0;
};
