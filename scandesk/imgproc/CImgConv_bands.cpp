// The band loop shared by the pixel and layout converters.

#include <algorithm>
#include <memory>

#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/imgproc/CImgConv.h"
#include "scandesk/imgproc/ConversionScope_internal.h"

// The band's top is counted from the source's upper edge, so s.top is added to reach image
// coordinates: with bounds starting at row 10, top 64 and rows 32 select rows 74 to 106. The
// bounds are set first because they are what tells ReadRows which rows to fetch.
void CImgConv::ReadSourceRows(CImageData* block, int32_t top, int32_t rows) {
    ImageRect s;
    m_source->GetBounds(&s);
    block->SetBounds({s.right - s.left, s.bottom - s.top, s.left, s.top + top, s.right, s.top + top + rows});
    m_source->ReadRows(block);
}

// Callers supply only how a band is read and what is done to it; order, filters, writing and
// progress are fixed here. The operation returns the block to write, which may be the one it was
// given or another, and that block has to stay valid until the strategies have been fed.
void CImgConv::RunBandLoop(int32_t height, bool rowCache, bool convert, const BandReader& read,
                           const BandOperation& operate) {
    // 1, 3. I/O buffers where the files have none, and row caches.
    conv_internal::ConversionScope scope(m_source, m_result,
                                         rowCache ? conv_internal::ConversionScope::RowCache::On
                                                  : conv_internal::ConversionScope::RowCache::Off);
    // 2. Band height and progress.
    ImageRect sourceBounds, resultBounds;
    m_source->GetBounds(&sourceBounds);
    m_result->GetBounds(&resultBounds);
    const int32_t n = RowsPerPass(m_source, m_result, IntRect(sourceBounds), IntRect(resultBounds));
    ImageFormat resultFormat;
    m_result->GetFormat(&resultFormat);
    BeginProgress(height);
    {
        CImageData block(
            {sourceBounds.right - sourceBounds.left, sourceBounds.bottom - sourceBounds.top, 0, 0, 0, 0}, 0);
        int32_t written = 0;
        // 4. The bands.
        for (int32_t top = 0; top < height; top += n) {
            // The last band takes what is left: height 100 with n 32 gives bands of 32, 32, 32 and
            // 4 rows.
            const int32_t rows = std::min(n, height - top);
            read(&block, top, rows);
            // A row counts once when read and once when written, so the second band of 32 reports
            // 96 here and 128 after writing.
            Progress(2 * written + rows);
            // Conversion comes before the operation, which therefore works on samples in the
            // result's format.
            if (convert)
                block.ConvertTo(resultFormat, m_ditherKind);
            CImageData* out = operate(&block, top, rows);
            ApplyFilters(out, top + rows >= height ? 1 : 0);
            m_result->WriteRows(out);
            // Strategies see the filtered pixels, the same ones that were written.
            FeedStrategies(out);
            written += rows;
            Progress(2 * written);
        }
    }
    // 5. Finish (6: on a failure the scope undoes the buffers and caches).
    m_result->EndRows();
    m_source->EndRows();
    EndStrategies();
    EndProgress();
}

// For kernels whose output lags their input by up to delay rows. Height 100, n 32 and delay 2
// write rows 0-30, 30-62, 62-94 and 94-100.
void CImgConv::RunDelayedBands(int32_t delay, const ChannelKernel& kernel) {
    conv_internal::ConversionScope scope(m_source, m_result, conv_internal::ConversionScope::RowCache::On);
    ImageRect sourceBounds, resultBounds;
    m_source->GetBounds(&sourceBounds);
    m_result->GetBounds(&resultBounds);
    const int32_t n = RowsPerPass(m_source, m_result, IntRect(sourceBounds), IntRect(resultBounds));
    const int32_t height = sourceBounds.bottom - sourceBounds.top;
    const int32_t width = resultBounds.right - resultBounds.left;
    ImageFormat resultFormat;
    m_result->GetFormat(&resultFormat);
    const int32_t channels = PixelType_SampleCount(resultFormat.pixelType);
    BeginProgress(height);
    {
        CImageData block({sourceBounds.right - sourceBounds.left, height, 0, 0, 0, 0}, 0);
        // The output block holds a band and the rows it owes: the last band yields up to n + delay.
        CImageData output({width, height, 0, 0, width, n + delay}, 0);
        output.Allocate(resultFormat);
        int32_t next = 0;
        for (int32_t o = 0; o < height; o += n) {
            const int32_t t = std::min(n, height - o);
            const int last = o + n >= height ? 1 : 0;
            ReadSourceRows(&block, o, t);
            Progress(2 * next + t);
            block.ConvertTo(resultFormat, m_ditherKind);
            // The rows this band completes: up to `delay` above its end, or all on the last band.
            const int32_t start = next;
            // The maximum keeps the range from running backwards when a band is shorter than the
            // delay: n 2 and delay 5 give -3 at first, so end stays 0 and nothing is written.
            const int32_t end = last ? o + t : std::max(start, o + t - delay);
            next = end;
            // The previous pass narrowed the bounds to its finished rows, so the full capacity is
            // restored before the kernel writes from the buffer's start.
            output.SetBounds({width, height, 0, 0, width, n + delay});
            for (int32_t c = 0; c < channels; ++c)
                kernel(c, static_cast<const uint8_t*>(block.GetBuffer()) + c * resultFormat.sampleOffset,
                       static_cast<uint8_t*>(output.GetBuffer()) + c * resultFormat.sampleOffset, width, t,
                       resultFormat.bytesPerPixel, resultFormat.bytesPerRow, last);
            if (end > start) {
                output.SetBounds({width, height, 0, start, width, end});
                ApplyFilters(&output, last);
                m_result->WriteRows(&output);
                FeedStrategies(&output);
            }
            Progress(2 * next);
        }
    }
    m_result->EndRows();
    m_source->EndRows();
    EndStrategies();
    EndProgress();
}
