// The rotation engine's in-place block steps: copying, whitening outside the image, quarter and
// half turns, and the corner shear.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "scandesk/imgproc/RotationBlocks_internal.h"
#include "scandesk/imgproc/RotationEngine.h"

using rotation_internal::BlockLayout;

// Moves 8-bit samples inside a block's own buffer for the turns and line shifts, so those steps
// need no second image, while the row copy fills the work block from a source. Sample addresses
// come from BlockLayout, and its Holds check runs before the first write of the fill and the
// turns. Since ShearLine reads and writes the same line, its loop direction is part of its
// correctness. The point shears apply the same kind of slope to single corners.
void ShearWithOffset(LogPoint* p, double a, double b) {
    // With a = -0.5 and b = 10, y = 0 moves by +5 and y = 10 by 0, so no point of the box gets a
    // negative shift.
    p->x += a * p->y + (a < 0 ? std::fabs(a * b) : 0);
}

void ShearWithOffsetY(LogPoint* p, double a, double b) {
    // Reads the current x, so after ShearWithOffset on the same point it works from the sheared x;
    // swapping the two calls gives another result.
    p->y += a * p->x + (a < 0 ? std::fabs(a * b) : 0);
}

int32_t CopiedRowBytes(const CImageData& block) {
    ImageFormat f;
    block.GetFormat(&f);
    if (f.bytesPerPixel <= 0)
        return f.bytesPerRow;
    // A 100-pixel view of 3-byte pixels with a stride of 4000 yields 300, which keeps the copy out
    // of the neighbouring image data.
    return std::min(f.bytesPerRow, block.Width() * f.bytesPerPixel);
}

void CopyBlockRows(const CImageData& source, CImageData* destination) {
    ImageBounds bounds;
    source.GetBounds(&bounds);
    ImageFormat sf, df;
    source.GetFormat(&sf);
    destination->GetFormat(&df);
    // The bytes of the block's own pixels (a source that views a wider image keeps the image's
    // row stride); a destination too small for them gets wider rows or a bigger buffer.
    const int32_t rowBytes = CopiedRowBytes(source);
    if (df.bytesPerRow < rowBytes)
        df.bytesPerRow = rowBytes;
    // Allocate receives only the format, so the bounds must be in place before it.
    destination->SetBounds(bounds);
    destination->Allocate(df);
    if (source.GetBuffer() == nullptr || rowBytes <= 0)
        return;
    for (int32_t y = 0; y < source.Rows(); ++y)
        std::memcpy(destination->Row(y), source.Row(y), static_cast<size_t>(rowBytes));
}

int FillOutsideRect(CImageData* block, const IntRect& rect) {
    ImageBounds b;
    block->GetBounds(&b);
    const BlockLayout l(*block);
    const int32_t w = block->Width(), h = block->Rows();
    if (!l.Holds(w, h))
        ComThrow(kComErrPixelType);
    // The rectangle in block coordinates, limited to the block.
    const int32_t x0 = std::clamp(rect.left - b.left, 0, std::max(w, 0)),
                  x1 = std::clamp(rect.right - b.left, 0, std::max(w, 0));
    const int32_t y0 = std::clamp(rect.top - b.top, 0, h), y1 = std::clamp(rect.bottom - b.top, 0, h);
    // An empty intersection turns every row into a whole row, which whitens the full block.
    const bool meets = x0 < x1 && y0 < y1;
    for (int32_t y = 0; y < h; ++y) {
        const bool wholeRow = !meets || y < y0 || y >= y1;
        for (int32_t x = 0; x < w; ++x) {
            if (!wholeRow && x >= x0 && x < x1) {
                // Jumps to the last inside sample; the loop's increment then resumes at x1.
                x = x1 - 1;
                continue;
            }
            for (int32_t c = 0; c < l.channels; ++c)
                *l.At(x, y, c) = 255;
        }
    }
    return meets ? 1 : 0;
}

void RotateBlockQuarter(CImageData* block, int32_t n, int direction) {
    const BlockLayout l(*block);
    if (n <= 0)
        return;
    if (!l.Holds(n, n))
        ComThrow(kComErrPixelType);
    // The size before the turn decides the shift at the end.
    const int32_t w = block->Width(), h = block->Rows();
    // Four samples at a time: (x, y) and its three turns.
    for (int32_t c = 0; c < l.channels; ++c)
        for (int32_t y = 0; y < n / 2; ++y)
            for (int32_t x = y; x < n - 1 - y; ++x) {
                uint8_t* p0 = l.At(x, y, c);
                uint8_t* p1 = l.At(n - 1 - y, x, c);
                uint8_t* p2 = l.At(n - 1 - x, n - 1 - y, c);
                uint8_t* p3 = l.At(y, n - 1 - x, c);
                const uint8_t v = *p0;
                if (direction == 0) {
                    // Counter-clockwise: (x, y) goes to (y, n - 1 - x).
                    *p0 = *p1;
                    *p1 = *p2;
                    *p2 = *p3;
                    *p3 = v;
                } else {
                    // Clockwise: (x, y) goes to (n - 1 - y, x).
                    *p0 = *p3;
                    *p3 = *p2;
                    *p2 = *p1;
                    *p1 = v;
                }
            }
    // The turned content (h wide, w high) to the top-left corner.
    if (direction != 0 && w > h && w <= n) {
        // With w = n = 6 and h = 4, the clockwise turn leaves the content in columns 2 to 5, so
        // rows move left by 2. Source and target overlap within a row, hence memmove.
        const int32_t by = w - h;
        for (int32_t y = 0; y < n; ++y)
            std::memmove(l.At(0, y, 0), l.At(by, y, 0), static_cast<size_t>(n - by) * l.bytesPerPixel);
    } else if (direction == 0 && h > w && h <= n) {
        // With h = n = 6 and w = 4, the content sits in rows 2 to 5 and moves up by 2. Going
        // downwards reads each row before it is overwritten.
        const int32_t by = h - w;
        for (int32_t y = 0; y + by < n; ++y)
            std::memcpy(l.At(0, y, 0), l.At(0, y + by, 0), static_cast<size_t>(n) * l.bytesPerPixel);
    }
}

void RotateBlockHalf(CImageData* block, int32_t w, int32_t h) {
    const BlockLayout l(*block);
    if (w <= 0 || h <= 0)
        return;
    if (!l.Holds(w, h))
        ComThrow(kComErrPixelType);
    const int64_t count = static_cast<int64_t>(w) * h;
    // Index i pairs with count - 1 - i, so only the first half is walked; a full walk would swap
    // everything back. In a 3 x 3 block, index 4 is the middle and stays.
    for (int32_t c = 0; c < l.channels; ++c)
        for (int64_t i = 0; i < count / 2; ++i) {
            const int32_t x = static_cast<int32_t>(i % w), y = static_cast<int32_t>(i / w);
            std::swap(*l.At(x, y, c), *l.At(w - 1 - x, h - 1 - y, c));
        }
}

// Shifts one row or column of bw samples by p in place, step bytes apart, for output positions
// below L. Positive p moves content towards higher indices. Positions the shift does not reach
// keep their old samples.
void rotation_internal::ShearLine(uint8_t* line, intptr_t step, int32_t L, int32_t bw, Fixed32 p,
                                  const uint8_t* table) {
    const auto in = [&](int32_t x) -> int32_t { return x >= 0 && x < bw ? line[x * step] : 0; };
    const auto blend = [&](uint32_t k, int32_t v, int32_t w) {
        const uint8_t* row = table + static_cast<size_t>(k) * 256;
        // Weight k / 256 goes to w and the rest to v: k = 192, v = 100, w = 200 gives 100 - 75 +
        // 150 = 175. Using the same table row for both keeps equal neighbours unchanged.
        return static_cast<uint8_t>(v - row[v] + row[w]);
    };
    const int32_t i = p.integer;
    if (i < 0) {
        // For p = -1.25 the integer is -2 and the fraction 0.75, so m = 2, k = 192 and the result
        // is a quarter of sample x + 2 plus three quarters of x + 1. Reads are never behind x, so
        // the loop must ascend.
        const int32_t m = -i;
        const uint32_t k = p.fraction >> 24;
        const int32_t n = std::min(L, bw - m);
        for (int32_t x = 0; x < n; ++x)
            line[x * step] = blend(k, in(x + m), in(x + m - 1));
    } else if (p.fraction == 0) {
        // Whole shifts copy exactly; the blend below would cap the weight at 255 / 256. Descending
        // keeps unread samples intact.
        for (int32_t x = L - 1; x >= i; --x)
            line[x * step] = static_cast<uint8_t>(in(x - i));
    } else {
        const int32_t u = i + 1;
        // k weighs the nearer sample x - i: p = 0.25 gives k = 191, leaving 65 / 256 for x - i -
        // 1. Reads lie at or below x, so this loop descends too.
        const uint32_t k = (0xFFFFFFFFu - p.fraction) >> 24;
        for (int32_t x = L - 1; x >= u; --x)
            line[x * step] = blend(k, in(x - u), in(x - u + 1));
        // The leading edge blends sample 0 with 0 outside the line. The loop wrote only from u >=
        // 1 upwards, so sample 0 is still the original here.
        if (u < L)
            line[(u - 1) * step] = table[static_cast<size_t>(k) * 256 + in(0)];
    }
}
