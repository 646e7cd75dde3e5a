// Device-independent bitmaps stretched onto device contexts: the stretch mode, the brush origin
// that goes with halftoning, and the stretch itself.

#include "platform/ui/gdi.h"

#include "platform/ui/DibPixels_internal.h"
#include "platform/ui/Gdi_internal.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

using namespace sdgdi;

extern "C" {
void SdGdiLimitStretchDIBits(int maxSourceWidth) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    gdi().stretchDibLimit = maxSourceWidth > 0 ? maxSourceWidth : 0;
}

int SetStretchBltMode(HDC hdc, int mode) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int previous = d->stretchMode;
    d->stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    return d != nullptr ? d->stretchMode : 0;
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return FALSE;
    if (previous != nullptr)
        *previous = d->brushOrigin;
    d->brushOrigin = POINT{x, y};
    return TRUE;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (surface(d) == nullptr || usage != DIB_RGB_COLORS || rop != SRCCOPY)
        return 0;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    if (gdi().stretchDibLimit > 0 && srcWidth > gdi().stretchDibLimit)
        return 0;
    sdui::DibPixels source;
    if (!source.open(info, bits))
        return 0;
    Bitmap* target = surface(d); // again: opening a DIB draws nothing, but keep the DC current
    const int height = source.height();
    const bool halftone = d->stretchMode == HALFTONE;
    // The source rectangle of a bottom-up DIB has its origin at the picture's lower-left corner.
    const int srcTopRow = info->bmiHeader.biHeight < 0 ? ySrc : height - (ySrc + srcHeight);
    std::vector<Average> line(static_cast<size_t>(destWidth));
    for (int row = 0; row < destHeight; ++row) {
        // Which source rows cover the output row, pulled one at a time and summed per column.
        const Span rows = sourceSpan(row, destHeight, srcHeight, halftone);
        std::fill(line.begin(), line.end(), Average{});
        for (int sy = srcTopRow + rows.first; sy < srcTopRow + rows.last; ++sy) {
            if (sy < 0 || sy >= height)
                continue;
            const uint32_t* pixels = source.row(sy);
            for (int col = 0; col < destWidth; ++col) {
                const Span cols = sourceSpan(col, destWidth, srcWidth, halftone);
                for (int sx = xSrc + cols.first; sx < xSrc + cols.last; ++sx) {
                    if (sx >= 0 && sx < source.width())
                        line[static_cast<size_t>(col)].add(pixels[sx]);
                }
            }
        }
        for (int col = 0; col < destWidth; ++col) {
            if (!line[static_cast<size_t>(col)].empty())
                put(*target, xDest + col, yDest + row, line[static_cast<size_t>(col)].color());
        }
    }
    return srcHeight;
}

} // extern "C"
