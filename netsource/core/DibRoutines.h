#pragma once
// Packed device-independent bitmaps (a 40-byte BITMAPINFOHEADER, a colour table, then rows of
// DWORD-aligned bytes) as the native transfer, the prescan image and the BMP file use them, and
// the length conversions between pixels at a resolution and inches, millimetres, points and Q.

#include "platform/windows.h"

/// Row bytes rounded up to a DWORD: (bits × width + 31) / 32 × 4.
unsigned DibRowBytes(const BITMAPINFOHEADER& header);
/// DibRowBytes × the absolute height.
unsigned DibImageSize(const BITMAPINFOHEADER& header);
/// Entries of the colour table: biClrUsed, or 2^bits below 24 bits when it is 0.
unsigned DibColourCount(const BITMAPINFOHEADER& header);
/// Address of the rows of a packed DIB.
unsigned char* DibBits(void* packedDib);
/// Row `n` counted from the top: for a positive height the row at index height − n − 1 in memory.
unsigned char* DibRowAddress(void* packedDib, int n);
/// Fills the colour table with a grey ramp ending in white.
void FillGreyPalette(void* packedDib);
/// Above 8 bits per pixel, swaps the first and third byte of every 3-byte pixel of every row.
void SwapRedBlue(HGLOBAL dib);
/// Global memory for header, colour table and image, with header and table copied from
/// `header` (a packed DIB's start); *dib receives the handle. Answers 0 or a Windows error.
DWORD AllocDibFromHeader(const void* header, UINT flags, HGLOBAL* dib);
/// Plain memory (new[]) for header, colour table and the header's rows, with the 40-byte header
/// copied; null when the header's sizes are unusable. The caller frees it with delete[].
unsigned char* AllocDibRowBuffer(const BITMAPINFOHEADER& header);
/// Writes the 14-byte BMP file header for a DIB with this header. Answers 0 or a Windows error.
DWORD WriteBmpFileHeader(const BITMAPINFOHEADER& header, HANDLE file);
/// Writes the header and its colour table (taken from `packedDib`). Answers 0 or a Windows error.
DWORD WriteBmpInfo(const void* packedDib, HANDLE file);

double PixelToInch(unsigned pixels, int dpi);
double PixelToPoint(unsigned pixels, int dpi);
double PixelToMM(unsigned pixels, int dpi);
double PixelToQ(unsigned pixels, int dpi);
int InchToPixel(double inches, int dpi);
int PointToPixel(double points, int dpi);
int MMToPixel(double millimetres, int dpi);
int QToPixel(double q, int dpi);
int ScalePixel(unsigned pixels, int fromDpi, int toDpi);
/// Lengths between millimetres and the other units: inch (25.4 mm), point (1/72 inch) and Q
/// (a quarter millimetre).
double MMToInch(double millimetres);
double MMToPoint(double millimetres);
double MMToQ(double millimetres);
double InchToMM(double inches);
double PointToMM(double points);
double QToMM(double q);

/// A logical palette with one entry per colour-table entry of the packed DIB (red, green, blue
/// from the table, flags 0); null when the DIB has no colour table. The caller deletes it.
HPALETTE CreateDibPalette(const void* packedDib);

/// Width or height in pixels of standard size `index` (0..25) from the string table's pair of
/// millimetres; 0 when the table has no such size.
int PaperWidthToPixel(int index, int dpi);
int PaperHeightToPixel(int index, int dpi);
