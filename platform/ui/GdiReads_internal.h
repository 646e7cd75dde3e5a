#pragma once
// What the window system reads of the GDI's state: a surface's pixels and a brush's colour. The
// window system includes this and not the GDI's own state (Gdi_internal.h); the GDI includes none
// of the window system's, so the two stay apart.

#include "platform/ui/gdi.h"

#include <cstdint>
#include <vector>

namespace sdui {

/// The pixels of the bitmap selected into the memory DC `dc`, which must be `width` x `height`:
/// rows top-down, each pixel 0x00RRGGBB. False when the DC has no such bitmap. One read of the
/// whole surface, where GetPixel would take the drawing lock for every pixel.
bool readSurface(HDC dc, int width, int height, std::vector<uint32_t>* out);

} // namespace sdui

namespace sdgdi {

/// The colour a brush fills with; false for the null (hollow) brush and for what is no brush.
/// Takes the drawing lock.
bool brushColour(HGDIOBJ brush, COLORREF* color);

} // namespace sdgdi
