#pragma once
// The DrawDib drawing functions of video for Windows, over the stand-in GDI: a DrawDib handle
// draws DIBs onto device contexts with StretchDIBits. Source rectangles are given from the
// picture's upper-left corner.

#include "platform/base/WinGdiTypes.h"
#include "platform/ui/UiConstants.h"

struct HDRAWDIB__ {
    int unused;
};
typedef HDRAWDIB__* HDRAWDIB;

constexpr UINT DDF_HALFTONE = 0x0200;

extern "C" {
/// A new DrawDib handle; null when out of memory.
HDRAWDIB DrawDibOpen();
/// Frees the handle; FALSE for null.
BOOL DrawDibClose(HDRAWDIB handle);
/// Realises the handle's palette on the DC: the entries mapped, 0 on true-colour surfaces.
UINT DrawDibRealize(HDRAWDIB handle, HDC hdc, BOOL background);
/// Draws the source rectangle of the DIB into the destination rectangle. A destination size of
/// -1 takes the source size; a source size of -1 the picture's. TRUE with the last error 0;
/// FALSE with ERROR_INVALID_HANDLE for a null handle and ERROR_INVALID_PARAMETER for a DIB or
/// rectangle GDI cannot draw.
BOOL DrawDibDraw(HDRAWDIB handle, HDC hdc, int xDst, int yDst, int dxDst, int dyDst,
                 const BITMAPINFOHEADER* header, const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc,
                 UINT flags);
}
