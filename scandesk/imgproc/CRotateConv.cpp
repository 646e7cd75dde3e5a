/*
 * Rotates an image by any angle, working backwards from square tiles of the result. For each tile
 * the engine names the source rectangle it needs, that block is read, converted and rotated, and
 * the finished tile is copied into a band of full-width rows. A band is written once its row of
 * tiles is complete, so only one band and one tile's blocks are held at a time. SetAngleRadians
 * sizes the result and therefore comes before Convert.
 */
#include "scandesk/imgproc/CRotateConv.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CComImage.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/Image/PixelType.h"
#include "scandesk/imgproc/ConversionScope_internal.h"
#include "scandesk/imgproc/ConvertBand.h"
#include "scandesk/imgproc/RotationEngine.h"

int CRotateConv::TileSize(CComImage*, CComImage*, const IntRect&, const IntRect&) {
    // The size is a multiple of 8, so tiles of 1-bit pixels begin on a byte boundary, as
    // CopyTileIntoBand requires.
    return 256;
}

void CRotateConv::SetAngleRadians(double angle) {
    m_angle = angle;
    ImageRect bounds;
    m_source->GetBounds(&bounds);
    m_resultRect = RotatedBoundsRect(IntRect(bounds), angle);
    m_contentRect = m_resultRect;
}

void CopyTileIntoBand(const CImageData& tile, CImageData* band) {
    ImageBounds tb, bb;
    tile.GetBounds(&tb);
    band->GetBounds(&bb);
    ImageFormat tf, bf;
    tile.GetFormat(&tf);
    band->GetFormat(&bf);
    // Only the right and bottom edges are clipped, so the tile's upper left corner must not lie
    // above or left of the band.
    const int32_t rows = std::min(tb.bottom, bb.bottom) - tb.top;
    const int32_t width = std::min(tb.right, bb.right) - tb.left;
    if (rows <= 0 || width <= 0 || tile.GetBuffer() == nullptr || band->GetBuffer() == nullptr)
        return;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* in = tile.Row(y);
        uint8_t* out = band->Row(tb.top - bb.top + y);
        if (tf.pixelType == 1) {
            // Whole bytes are copied with no shifting, so the tile's distance from the band's left
            // edge must be a multiple of 8 pixels. A width of 88 takes 11 bytes.
            std::memcpy(out + (tb.left - bb.left) / 8, in, static_cast<size_t>((width + 7) / 8));
            continue;
        }
        if (tf.pixelType == 6) {
            // A 16-bit pixel's fields are bits of one word, not byte samples.
            std::memcpy(out + static_cast<intptr_t>(tb.left - bb.left) * 2, in,
                        static_cast<size_t>(width) * 2);
            continue;
        }
        const int32_t channels = PixelType_SampleCount(tf.pixelType);
        // Samples are copied one by one because tile and band may differ in pixel step and sample
        // offset; each side uses its own.
        for (int32_t x = 0; x < width; ++x)
            for (int32_t c = 0; c < channels; ++c)
                out[static_cast<intptr_t>(tb.left - bb.left + x) * bf.bytesPerPixel + c * bf.sampleOffset] =
                    in[static_cast<intptr_t>(x) * tf.bytesPerPixel + c * tf.sampleOffset];
    }
}

void CRotateConv::Convert(CComImage* source, CComImage* result) {
    ImageRect sourceBounds, resultBounds;
    source->GetBounds(&sourceBounds);
    result->GetBounds(&resultBounds);
    const IntRect s(sourceBounds), d(resultBounds);
    const int32_t t = TileSize(source, result, s, d);
    const int32_t w = d.Width(), h = d.Height();
    // 1. Progress counts tiles; buffers and row caches.
    BeginProgress(((w + t - 1) / t) * ((h + t - 1) / t));
    conv_internal::ConversionScope scope(source, result, conv_internal::ConversionScope::RowCache::On);
    {
        // 2. The engine.
        RotationEngine engine(s, m_angle);
        ImageFormat resultFormat;
        result->GetFormat(&resultFormat);
        // 3. Sources without whole byte samples per pixel, and palettes, are rotated as grey or RGB.
        ImageFormat sourceFormat;
        source->GetFormat(&sourceFormat);
        const int32_t working = BandWorkingType(sourceFormat.pixelType);
        int32_t done = 0;
        const int32_t tilesDown = (h + t - 1) / t;
        for (int32_t y = 0; y < h; y += t) {
            // 4. A band of result rows, filled tile by tile.
            const int32_t bandRows = std::min(t, h - y);
            CImageData band({w, h, 0, y, w, y + bandRows}, 0);
            band.Allocate(resultFormat);
            const bool lastBand = y / t == tilesDown - 1;
            for (int32_t x = 0; x < w; x += t) {
                const int32_t tileWidth = std::min(t, w - x);
                // The engine is given the full square even at the edges; the surplus is cut off
                // after the rotation.
                const IntRect tile(x, y, x + t, y + t);
                const IntRect sourceRect = engine.SourceRectForTile(tile);
                const IntRect workRect = engine.WorkRectForTile(tile);
                CImageData sourceBlock({s.Width(), s.Height(), sourceRect.left, sourceRect.top,
                                        sourceRect.right, sourceRect.bottom},
                                       0);
                // The work block holds the source block and its turns; its bounds are the tile's.
                CImageData work({w, h, 0, 0, workRect.Width(), workRect.Height()}, 0);
                ImageFormat workFormat = resultFormat;
                workFormat.bytesPerRow = result->GetRowBytes(workRect.Width(), working);
                work.Allocate(workFormat);
                work.SetBounds({w, h, tile.left, tile.top, tile.right, tile.bottom});
                source->ReadRows(&sourceBlock);
                ConvertBand(&engine, &sourceBlock, RotateBandStep, 1, source, result, &work, sourceRect, tile,
                            m_ditherKind);
                // Trims the tile to the result before filters and strategies see it: at width 600
                // the third tile shrinks from 512-768 to 512-600.
                work.SetBounds({w, h, x, y, x + tileWidth, y + bandRows});
                // The flag is set for each tile of the bottom band, not just the final one.
                ApplyFilters(&work, lastBand ? 1 : 0);
                CopyTileIntoBand(work, &band);
                FeedStrategies(&work);
                Progress(2 * ++done);
            }
            result->WriteRows(&band);
        }
    }
    // 5. Finish (6: on a failure the scope undoes the buffers and caches, the engine goes with its block).
    result->EndRows();
    source->EndRows();
    EndStrategies();
    EndProgress();
}
