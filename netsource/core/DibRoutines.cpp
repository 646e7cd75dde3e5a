#include "netsource/core/DibRoutines.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "netsource/core/CSourceStrings.h"
#include <cstring>

unsigned DibRowBytes(const BITMAPINFOHEADER& header) {
  unsigned bits = header.biBitCount;
  unsigned width = static_cast<unsigned>(header.biWidth);
  return static_cast<unsigned>((static_cast<unsigned long long>(bits) * width + 31) / 32 * 4);
}

unsigned DibImageSize(const BITMAPINFOHEADER& header) {
  return DibRowBytes(header) * static_cast<unsigned>(std::abs(static_cast<long>(header.biHeight)));
}

unsigned DibColourCount(const BITMAPINFOHEADER& header) {
  if (header.biClrUsed != 0)
    return header.biClrUsed;
  return header.biBitCount < 24 ? 1u << header.biBitCount : 0u;
}

unsigned char* DibBits(void* packedDib) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, packedDib, sizeof header);
  return static_cast<unsigned char*>(packedDib) + header.biSize + DibColourCount(header) * sizeof(RGBQUAD);
}

unsigned char* DibRowAddress(void* packedDib, int n) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, packedDib, sizeof header);
  long height = header.biHeight;
  long index = height > 0 ? height - n - 1 : n;
  return DibBits(packedDib) + static_cast<size_t>(index) * DibRowBytes(header);
}

void FillGreyPalette(void* packedDib) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, packedDib, sizeof header);
  unsigned count = DibColourCount(header);
  if (count == 0)
    return;
  auto* table = static_cast<unsigned char*>(packedDib) + header.biSize;
  unsigned step = 256 / count;
  for (unsigned i = 0; i < count; ++i) {
    unsigned char level = i + 1 == count ? 255 : static_cast<unsigned char>(i * step);
    unsigned char entry[4] = {level, level, level, 0};
    std::memcpy(table + i * 4, entry, 4);
  }
}

double PixelToInch(unsigned pixels, int dpi) { return static_cast<double>(pixels) / dpi; }
double PixelToPoint(unsigned pixels, int dpi) { return PixelToInch(pixels, dpi) * 72.0; }
double PixelToMM(unsigned pixels, int dpi) { return PixelToInch(pixels, dpi) * 25.4; }
double PixelToQ(unsigned pixels, int dpi) { return PixelToMM(pixels, dpi) * 4.0; }
int InchToPixel(double inches, int dpi) { return static_cast<int>(dpi * inches + 0.5); }
int PointToPixel(double points, int dpi) { return InchToPixel(points / 72.0, dpi); }
int MMToPixel(double millimetres, int dpi) { return InchToPixel(millimetres / 25.4, dpi); }
int QToPixel(double q, int dpi) { return MMToPixel(q * 0.25, dpi); }
int ScalePixel(unsigned pixels, int fromDpi, int toDpi) {
  return static_cast<int>(static_cast<double>(pixels) / fromDpi * toDpi + 0.5);
}

namespace {
bool paperMillimetres(int index, double* width, double* height) {
  std::string text;
  if (index < 0 || index > 25 || !CSourceStrings::Load(330u + static_cast<unsigned>(index), &text))
    return false;
  return std::sscanf(text.c_str(), "%lf %lf", width, height) == 2;
}
}  // namespace

int PaperWidthToPixel(int index, int dpi) {
  double width = 0, height = 0;
  return paperMillimetres(index, &width, &height) ? MMToPixel(width, dpi) : 0;
}

int PaperHeightToPixel(int index, int dpi) {
  double width = 0, height = 0;
  return paperMillimetres(index, &width, &height) ? MMToPixel(height, dpi) : 0;
}
