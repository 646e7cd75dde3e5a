/*
 * Turns an image by cutting the source into vertical strips, rotating each in memory and writing
 * it as a band of result rows. The strips are taken in the order that produces result rows from
 * top to bottom. Each strip spans the full source height, so a file source may be given a
 * whole-file buffer at the first strip, and that buffer is given up again on success and on
 * failure.
 */
#include "scandesk/imgproc/CRatate90Conv.h"

#include <algorithm>
#include <memory>

#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"

CRatate90Conv::CRatate90Conv(CComImage* source, CComFile* resultFile) {
    Attach(source, resultFile);
    m_resultRect = IntRect(0, 0, m_resultRect.Height(), m_resultRect.Width());
    m_contentRect = m_resultRect;
}

void CRatate90Conv::Convert(CComImage* source, CComImage* result) {
    ImageRect s;
    source->GetBounds(&s);
    const int32_t w = s.right - s.left, h = s.bottom - s.top;
    const IntRect d = m_resultRect;
    const int32_t n = RowsPerPass(source, result, IntRect(s), d);
    // The result is buffered; the source keeps its state until the first strip decides.
    std::unique_ptr<StFileBuffering> resultBuffer;
    if (result->GetFile() != nullptr && result->GetFile() != source->GetFile())
        resultBuffer = std::make_unique<StFileBuffering>(result->GetFile(), 0x4000);
    ImageFormat sourceFormat, resultFormat;
    source->GetFormat(&sourceFormat);
    result->GetFormat(&resultFormat);
    BeginProgress(w);
    bool wholeFileBuffer = false;
    try {
        CImageData strip({w, h, 0, 0, 0, 0}, 0);
        int32_t done = 0;
        for (int32_t g = 0; g < w; g += n) {
            const int32_t m = std::min(n, w - g);
            // Counter-clockwise, the source's right edge becomes the top row, so strips are taken
            // from the right: w 100 and n 32 start at columns 68, 36, 4 and 0.
            const int32_t left = m_direction == 1 ? g : w - g - m;
            strip.SetBounds({w, h, s.left + left, s.top, s.left + left + m, s.bottom});
            if (g == 0 && source->GetFile() != nullptr && !source->IsBuffered()) {
                // Strips read every row of the file again: the whole file is buffered when a second
                // strip's memory can be had.
                try {
                    // The probe is never filled. It stays allocated while the buffer is requested,
                    // so the buffer is taken only if a strip's memory remains beside it.
                    CImageData probe({w, h, 0, 0, m, h}, 0);
                    probe.Allocate(sourceFormat);
                    source->SetBufferSize(-1);
                    wholeFileBuffer = true;
                } catch (unsigned long) {
                    // Reading goes on without the larger buffer.
                }
            }
            source->ReadRows(&strip);
            Progress(2 * done + m);
            if (sourceFormat.pixelType != resultFormat.pixelType)
                strip.ConvertTo(resultFormat, m_ditherKind);
            strip.Rotate90(m_direction);
            // The m source columns are now m rows, so the block is relabelled from source to
            // result coordinates before filtering and writing.
            strip.SetBounds({d.Width(), d.Height(), 0, g, d.Width(), g + m});
            ApplyFilters(&strip, g + m >= w ? 1 : 0);
            result->WriteRows(&strip);
            FeedStrategies(&strip);
            done += m;
            Progress(2 * done);
        }
    } catch (...) {
        if (wholeFileBuffer)
            source->SetBufferSize(0);
        throw;
    }
    result->EndRows();
    source->EndRows();
    EndStrategies();
    if (wholeFileBuffer)
        source->SetBufferSize(0);
    EndProgress();
}
