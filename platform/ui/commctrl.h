#pragma once
// Image lists of the common controls: a row of equal-sized images cut from a bitmap, drawn
// with a mask colour left transparent.

#include "platform/ui/UiConstants.h"

struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
constexpr COLORREF CLR_DEFAULT = 0xFF000000;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;

struct IMAGEINFO {
    HBITMAP hbmImage;
    HBITMAP hbmMask;
    int Unused1;
    int Unused2;
    RECT rcImage;
};

extern "C" {
/// Loads a bitmap resource (BMP data, with or without its file header); null when absent or
/// not a bitmap this platform reads. One-bit bitmaps load as monochrome bitmaps.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
/// Cuts a bitmap resource into images `cx` wide; `mask` (CLR_NONE: none) marks transparent pixels.
HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF mask, UINT type,
                                UINT flags);
/// Appends the images of a bitmap (its width cut in image widths); answers the first index or -1.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
int ImageList_Add(HIMAGELIST list, HBITMAP bitmap, HBITMAP maskBitmap);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
/// The image's rectangle (0, 0, cx, cy); the bitmap handles are null (images are kept as pixels).
BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info);
/// Draws image `index` at (x, y); pixels of the mask colour are not drawn.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
BOOL ImageList_Destroy(HIMAGELIST list);
}
