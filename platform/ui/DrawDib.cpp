// DrawDib handles over StretchDIBits.

#include "platform/ui/vfw.h"

#include <new>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/ui/gdi.h"

extern "C" {

// Returns null when the allocation fails. The caller owns the handle and releases it with
// DrawDibClose; the draw and realize calls only test it for null.
HDRAWDIB DrawDibOpen() {
    return new (std::nothrow) HDRAWDIB__{0};
}

BOOL DrawDibClose(HDRAWDIB handle) {
    if (handle == nullptr)
        return FALSE;
    delete handle;
    return TRUE;
}

UINT DrawDibRealize(HDRAWDIB handle, HDC hdc, BOOL) {
    if (handle == nullptr || hdc == nullptr)
        return 0;
    // A GDI_ERROR result becomes 0, so callers see failure and "no entries mapped" alike.
    const UINT mapped = RealizePalette(hdc);
    return mapped == static_cast<UINT>(GDI_ERROR) ? 0 : mapped;
}

BOOL DrawDibDraw(HDRAWDIB handle, HDC hdc, int xDst, int yDst, int dxDst, int dyDst,
                 const BITMAPINFOHEADER* header, const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc,
                 UINT flags) {
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (header == nullptr || bits == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // The source sizes must be settled before the destination ones, which copy them: for a header
    // 40 wide, -1 in both widths gives 40 and 40, an unscaled draw.
    if (dxSrc == -1)
        dxSrc = header->biWidth;
    if (dySrc == -1)
        dySrc = height;
    if (dxDst == -1)
        dxDst = dxSrc;
    if (dyDst == -1)
        dyDst = dySrc;
    if ((flags & DDF_HALFTONE) != 0)
        SetStretchBltMode(hdc, HALFTONE);
    // GDI counts the source rows of a bottom-up DIB from its lower-left corner.
    const int gdiY = header->biHeight < 0 ? ySrc : height - (ySrc + dySrc);
    // For a bottom-up DIB 100 rows high, ySrc 10 and dySrc 20 give gdiY 70. The cast relies on any
    // colour table following the header in memory.
    const int drawn = StretchDIBits(hdc, xDst, yDst, dxDst, dyDst, xSrc, gdiY, dxSrc, dySrc, bits,
                                    reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    if (drawn <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SetLastError(0);
    return TRUE;
}

} // extern "C"
