#pragma once
// 32-bit ARGB pictures shared by the files of platform/ui: PNG decoding (GDI+ images, icons and
// cursors) and drawing with alpha blending over a device context.

#include "platform/ui/UiConstants.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdui {

/// Pixels as 0xAARRGGBB, rows top-down.
struct ArgbImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
};

enum class PngDecode { Ok, NotPng, TooLarge, Corrupt };

/// Decodes a whole PNG file held in memory. A side over `maxSide` is refused (TooLarge) before
/// pixel memory is taken; `out` is left unchanged on any failure.
PngDecode decodePng(const unsigned char* bytes, size_t size, uint32_t maxSide, ArgbImage* out);

/// Draws imageWidth × imageHeight 0xAARRGGBB pixels (rows top-down) stretched (nearest pixel) into
/// width × height at (x, y) of the device context, blending by each pixel's alpha; fully
/// transparent pixels leave the surface as is.
void drawArgb(HDC hdc, const uint32_t* argb, uint32_t imageWidth, uint32_t imageHeight, int x, int y,
              int width, int height);

inline void drawArgb(HDC hdc, const ArgbImage& image, int x, int y, int width, int height) {
    drawArgb(hdc, image.argb.data(), image.width, image.height, x, y, width, height);
}

} // namespace sdui
