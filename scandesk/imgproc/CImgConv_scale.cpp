// The scaling conversion shared by CModeConv and CMagnifyConv (and run by CThumbNailConv): the
// source is scaled into the content rectangle, centred in the result rectangle with fill rows
// above and below and fill columns left and right.

#include <algorithm>
#include <memory>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/imgproc/CImgConv.h"
#include "scandesk/imgproc/CScaleImage.h"
#include "scandesk/imgproc/ConversionScope_internal.h"
#include "scandesk/imgproc/ConvertBand.h"

namespace {

/// A block of result rows [top, bottom) across the whole result, filled with `fill`, written.
void WriteFillRows(CComImage* result, const IntRect& d, const ImageFormat& format, int32_t top,
                   int32_t bottom, uint8_t fill) {
    if (bottom <= top)
        return;
    CImageData block({d.Width(), d.Height(), d.left, top, d.right, bottom}, 0);
    block.Allocate(format);
    block.Fill(fill);
    result->WriteRows(&block);
}

} // namespace

void CImgConv::Convert(CComImage* source, CComImage* result) {
    // 1. Bounds and the content size inside the result.
    ImageRect sourceBounds, resultBounds;
    source->GetBounds(&sourceBounds);
    result->GetBounds(&resultBounds);
    const IntRect s(sourceBounds), d(resultBounds);
    const int32_t cw = m_contentRect.Width(), ch = m_contentRect.Height();
    const int32_t u = (d.Height() - ch) / 2;
    ImageFormat sourceFormat, resultFormat;
    source->GetFormat(&sourceFormat);
    result->GetFormat(&resultFormat);

    // 2. Band height, progress, buffers and row caches.
    const int32_t n = RowsPerPass(source, result, s, d);
    BeginProgress(ch);
    conv_internal::ConversionScope scope(source, result, conv_internal::ConversionScope::RowCache::On);

    // 3. The scaler, unless the content has the source's size. Strong reductions average.
    std::unique_ptr<CScaleImage> scaler;
    if (s.Width() != cw || s.Height() != ch) {
        const double ratio =
            std::min(static_cast<double>(ch) / s.Height(), static_cast<double>(cw) / s.Width());
        const int method = ratio <= 0.08 && m_scalingMethod == CScaleImage::kBilinear ? CScaleImage::kAverage
                                                                                      : m_scalingMethod;
        scaler.reset(CScaleImage::Create(method));
        if (scaler == nullptr)
            ComThrow(kComErrOutOfMemory);
        scaler->Init({s.Width(), s.Height()}, {cw, ch});
        const ScaleSize outputBand{cw, n};
        scaler->Prepare(scaler->SourceBandSize(outputBand), outputBand);
    }

    CImageData sourceBlock({s.Width(), s.Height(), 0, 0, 0, 0}, 0);
    int32_t written = 0;
    if (scaler != nullptr) {
        // 4.1 Fill rows above the content.
        WriteFillRows(result, d, resultFormat, d.top, d.top + u, m_fillByte);
        // 4.2 The scaled bands.
        CImageData band({cw, ch, 0, 0, 0, 0}, 0);
        int32_t end = d.top + u;
        while (!scaler->IsDone()) {
            IntRect sourceRect, outputRect;
            scaler->NextBand(&sourceRect, &outputRect);
            if (outputRect.bottom > ch)
                outputRect.bottom = ch;
            sourceBlock.SetBounds({s.Width(), s.Height(), sourceRect.left, sourceRect.top, sourceRect.right,
                                   sourceRect.bottom});
            source->ReadRows(&sourceBlock);
            Progress(2 * written + outputRect.Height());
            band.SetBounds({cw, ch, outputRect.left, outputRect.top, outputRect.right, outputRect.bottom});
            ConvertBand(scaler.get(), &sourceBlock, ScaleBandStep, 0, source, result, &band, sourceRect,
                        outputRect, m_ditherKind);
            ImageFormat bandFormat;
            band.GetFormat(&bandFormat);
            if (d.Width() != cw)
                band.ResizeWidth(d.Width(), result->GetRowBytes(d.Width(), bandFormat.pixelType), m_fillByte);
            ImageBounds placed;
            band.GetBounds(&placed);
            placed.imageWidth = d.Width();
            placed.imageHeight = d.Height();
            placed.left = d.left;
            placed.right = d.right;
            placed.top += d.top + u;
            placed.bottom += d.top + u;
            band.SetBounds(placed);
            ApplyFilters(&band, scaler->IsDone());
            result->WriteRows(&band);
            FeedStrategies(&band);
            written += outputRect.Height();
            end = d.top + u + outputRect.bottom;
            Progress(2 * written);
        }
        // 4.3 Fill rows below the content.
        WriteFillRows(result, d, resultFormat, end, d.bottom, m_fillByte);
    } else {
        // 5. Same size: a pixel conversion where the formats differ.
        const bool convert = NeedsConversion(sourceFormat, resultFormat);
        for (int32_t top = 0; top < s.Height(); top += n) {
            const int32_t rows = std::min(n, s.Height() - top);
            sourceBlock.SetBounds({s.Width(), s.Height(), s.left, s.top + top, s.right, s.top + top + rows});
            source->ReadRows(&sourceBlock);
            Progress(2 * written + rows);
            if (convert)
                sourceBlock.ConvertTo(resultFormat, m_ditherKind);
            ApplyFilters(&sourceBlock, top + rows >= s.Height());
            result->WriteRows(&sourceBlock);
            FeedStrategies(&sourceBlock);
            written += rows;
            Progress(2 * written);
        }
    }
    // 6. Finish both images and the strategies.
    result->EndRows();
    source->EndRows();
    EndStrategies();
    EndProgress();
}
