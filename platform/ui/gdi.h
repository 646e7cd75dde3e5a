#pragma once
// GDI of the stand-in platform: device contexts drawing into 32-bit memory bitmaps.
//
// Every window has a surface of its client size, made on first use; GetDC and BeginPaint give a
// device context on it, so what a window draws can be read back with GetPixel. Memory device
// contexts draw into the bitmap selected into them. Bitmaps are 32 bits a pixel (COLORREF
// values) or 1 bit a pixel (monochrome: 0 black, 1 white); BitBlt from a monochrome bitmap to a
// colour one paints 0 bits in the destination's text colour and 1 bits in its background
// colour, as GDI does.
//
// Palette display: a test can make the window and screen DCs an 8-bit palette device
// (SdGdiSetDisplayBitsPerPixel). Their surfaces then show only the colours of the system palette:
// a colour drawn becomes the nearest entry of the DC's selected logical palette (the twenty static
// colours of the default palette when none is selected), shown as the nearest colour the system
// palette holds. RealizePalette puts a logical palette's colours into the system palette. Memory
// DCs and their bitmaps keep 32-bit colours.
//
// Clipping: a DC may have one rectangular clip region (SelectClipRgn); nothing is drawn outside it.
//
// Text is drawn with real glyphs: fonts map to a Japanese-capable face of the machine through
// fontconfig and are rendered by FreeType (see GdiText_internal.h), anti-aliased in the text colour
// on true-colour surfaces and as plain pixels on monochrome ones, over the background colour when
// the background mode is OPAQUE. A negative lfHeight is the character height, a positive one the
// cell height, 0 a cell of 16 pixels.

#include "platform/base/WinGdiTypes.h"
#include "platform/ui/UiConstants.h"

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

// The control kinds of the WM_CTLCOLOR* messages, as the class library numbers them.
constexpr UINT CTLCOLOR_EDIT = 1;
constexpr UINT CTLCOLOR_BTN = 3;
constexpr UINT CTLCOLOR_DLG = 4;
constexpr UINT CTLCOLOR_STATIC = 6;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_PALETTE = 15;
constexpr int DEFAULT_GUI_FONT = 17;

// Stretch modes, DIB colour usage, and the failure answer of DIB and palette calls.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr int GDI_ERROR = -1;

// Pen styles, background modes, raster operations, device caps.
constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr int BITSPIXEL = 12;
constexpr int RASTERCAPS = 38;
constexpr int NUMCOLORS = 24;
constexpr int SIZEPALETTE = 104;
constexpr int NUMRESERVED = 106;
constexpr int RC_BITBLT = 0x0001;
constexpr int RC_DI_BITMAP = 0x0080;
constexpr int RC_PALETTE = 0x0100;
constexpr int RC_STRETCHBLT = 0x0800;
constexpr int RC_STRETCHDIB = 0x2000;

// System palette use, and region kinds.
constexpr UINT SYSPAL_ERROR = 0;
constexpr UINT SYSPAL_STATIC = 1;
constexpr UINT SYSPAL_NOSTATIC = 2;
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// System colours and the values this platform gives them (the classic grey scheme).
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;

struct LOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[32];
};
typedef LOGFONTA* LPLOGFONTA;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_NORMAL = 400;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_DEVICE_PRECIS = 5;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr LONG FW_BOLD = 700;
constexpr BYTE VARIABLE_PITCH = 2;

struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
typedef TEXTMETRICA* LPTEXTMETRICA;
// tmPitchAndFamily bits; TMPF_FIXED_PITCH set means a variable-pitch font, as GDI has it.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE SHIFTJIS_CHARSET = 128;

// DrawTextA formats.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_EXPANDTABS = 0x0040;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_HIDEPREFIX = 0x00100000; // "&" marks are taken out but nothing is underlined

extern "C" {
/// A font of the description; the stock DEFAULT_GUI_FONT is "MS Shell Dlg", height -11.
HFONT CreateFontIndirectA(const LOGFONTA* font);
/// Text size in the DC's font: the advances of a single line and the font's cell height.
BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size);
/// The same, and for each of the first `maxCount` bytes of the text the advance up to the end of
/// the character that byte belongs to (`dx`, may be null), and in `fit` how many bytes fit in
/// `maxExtent` pixels (`fit` may be null). One pass over the text, whatever its length.
BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int length, int maxExtent, LPINT fit, LPINT dx, LPSIZE size);
/// The metrics of the DC's font.
BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA metrics);
/// Lays out lines split at "\n" (one line with DT_SINGLELINE; broken at spaces, or inside a word
/// too long for the width, with DT_WORDBREAK) in the rectangle, aligned by DT_LEFT/CENTER/RIGHT and,
/// for a single line, DT_TOP/VCENTER/BOTTOM; clipped to the rectangle unless DT_NOCLIP; a line too
/// wide ends in "..." with DT_END_ELLIPSIS. "&" marks the next character as the mnemonic (drawn
/// underlined unless DT_HIDEPREFIX) and "&&" is a plain ampersand, unless DT_NOPREFIX. With DT_CALCRECT
/// nothing is drawn and the rectangle's right and bottom are set to the text's size. Answers the text height.
/// A length of -1 means up to the NUL.
int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format);
BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length);
/// A device context on the window's surface (null window: the screen, a 1920 × 1080 surface).
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
/// Starts painting: clears the window's invalid state and answers a DC on its surface.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
/// A 32-bit bitmap, white; null for sizes outside 1 to 16384.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
/// A bitmap of 1 or 32 bits a pixel; `bits` (may be null) holds rows padded to 16 bits, as
/// monochrome bitmap data comes. Null for other depths or sizes outside 1 to 16384.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
/// Selects a bitmap, brush, pen or font and answers the one it replaces; null on failure.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
/// Deletes a bitmap, brush, pen or font; stock objects and selected ones are kept (FALSE).
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
/// A logical palette (version 0x300) with a copy of its entries; null for another version or
/// no entries. DeleteObject frees it.
HPALETTE CreatePalette(const LOGPALETTE* palette);
/// Copies up to `count` entries from `start`; with null `entries` answers the entry count.
/// 0 for a handle that is no palette.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush);
/// Outline with the pen, inside with the brush; right and bottom edges excluded, as in GDI.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous);
/// A line from the current position up to, not including, (x, y).
BOOL LineTo(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
/// CLR_INVALID outside the surface.
COLORREF GetPixel(HDC hdc, int x, int y);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop);
/// BITSPIXEL, LOGPIXELSX/Y (96), RASTERCAPS (RC_PALETTE on a palette device), NUMCOLORS (20 on
/// a palette device, -1 for true-colour surfaces), SIZEPALETTE (256 on a palette device, else 0),
/// NUMRESERVED; 0 for anything else.
int GetDeviceCaps(HDC hdc, int index);

/// A rectangular region (normalised; an empty one is all 0). DeleteObject frees it.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
/// Clips the DC's drawing to a copy of the region; null removes the clipping. RGN_ERROR for a
/// handle that is no region.
int SelectClipRgn(HDC hdc, HRGN region);
/// The part of the surface drawing reaches.
int GetClipBox(HDC hdc, LPRECT rect);

// Device-independent bitmaps: DIBs of 1, 4, 8 (through their colour table), 16 (5-5-5), 24 and 32
// bits a pixel, bottom-up (positive height) or top-down; 16 and 32 bits with bit fields (three
// masks after the 40-byte header, in any header version); RLE8 and RLE4, bottom-up, their byte
// count in biSizeImage (pixels the escapes skip take colour 0). As in GDI, the source rectangle of
// a bottom-up DIB has its origin at the lower-left corner of the picture.
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous);
/// Draws the source rectangle of the DIB stretched into the destination rectangle: the nearest
/// pixel, or in HALFTONE mode where the stretch shrinks the average of the pixels covered.
/// Answers the source height, or 0 for arguments it cannot draw (no surface, no bits, an
/// unknown DIB layout, a run-length DIB without its byte count, an empty or negative rectangle,
/// another usage or raster operation).
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop);
/// Selects a logical palette into the DC; answers the previous one (the stock DEFAULT_PALETTE
/// when none was selected), null for a handle that is no palette.
HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground);
/// Maps the DC's logical palette into the system palette of a palette device: in the
/// foreground (SelectPalette without forceBackground) the palette first takes back every slot
/// that is not static; each entry then goes into the next free slot unless an equal colour is
/// there already (PC_NOCOLLAPSE and PC_RESERVED entries always take a slot; PC_EXPLICIT ones
/// none). Answers the number of slots it filled: 0 on true-colour surfaces and for the default
/// palette; GDI_ERROR without a DC.
UINT RealizePalette(HDC hdc);
/// SYSPAL_STATIC (twenty static colours) or SYSPAL_NOSTATIC (black and white only); answers the
/// previous use, SYSPAL_ERROR on a device without a palette. Going back to static use puts the
/// static colours back into their slots.
UINT SetSystemPaletteUse(HDC hdc, UINT use);
UINT GetSystemPaletteUse(HDC hdc);
/// Copies system palette entries; with null `entries` answers their count (256). 0 on a device
/// without a palette.
UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries);
/// The halftone palette: the 6 x 6 x 6 cube of the levels 0, 51, ... 255.
HPALETTE CreateHalftonePalette(HDC hdc);
/// New entry count (1 to 1024); added entries are black.
BOOL ResizePalette(HPALETTE palette, UINT count);
/// The entry nearest to the colour (squared distance, first on ties); CLR_INVALID for no palette.
UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
/// Copies entries from `start` on; answers how many were set.
UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);

/// Test hook: StretchDIBits refuses (answers 0) source rectangles wider than the limit, as a
/// driver that cannot stretch wide strips does; 0 lifts the limit.
void SdGdiLimitStretchDIBits(int maxSourceWidth);
/// Test hook: 8 makes the window and screen DCs an 8-bit palette device with a fresh system
/// palette (the static colours only); any other value (the default: 32) true colour again.
void SdGdiSetDisplayBitsPerPixel(int bitsPerPixel);
}
