// Device-independent bitmaps stretched onto device contexts, logical palettes and the system
// palette of the palette display, and clip regions.

#include "platform/ui/gdi.h"

#include "platform/ui/DibPixels_internal.h"
#include "platform/ui/Gdi_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>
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

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL forceBackground) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    Object* o = object(reinterpret_cast<HGDIOBJ>(palette));
    if (d == nullptr || o == nullptr || o->kind != Kind::Palette)
        return nullptr;
    HPALETTE previous = d->palette;
    d->palette = palette == reinterpret_cast<HPALETTE>(stockObject(DEFAULT_PALETTE)) ? nullptr : palette;
    d->paletteBackground = forceBackground != FALSE;
    ++gdi().paletteVersion;
    // The default palette stands for "none selected" in the answer.
    return previous != nullptr ? previous : reinterpret_cast<HPALETTE>(stockObject(DEFAULT_PALETTE));
}

UINT RealizePalette(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return static_cast<UINT>(GDI_ERROR);
    // A true-colour surface maps no entries into a system palette, and the default palette's
    // colours are the static ones, always there.
    const Object* o = d->palette != nullptr ? object(reinterpret_cast<HGDIOBJ>(d->palette)) : nullptr;
    if (!paletteDevice(d) || o == nullptr || o->kind != Kind::Palette)
        return 0;
    SystemPalette& sys = gdi().system;
    // In the foreground the palette takes every slot that is not static; in the background it
    // only gets the slots still free.
    if (!d->paletteBackground) {
        for (int slot = 0; slot < kSystemSlots; ++slot) {
            if (!staticSlot(slot))
                sys.used[static_cast<size_t>(slot)] = false;
        }
    }
    UINT mapped = 0;
    int next = 0; // the lowest slot that may still be free
    for (const PALETTEENTRY& e : o->palette) {
        if ((e.peFlags & PC_EXPLICIT) != 0)
            continue; // names a system slot and adds no colour
        const bool collapse = (e.peFlags & (PC_NOCOLLAPSE | PC_RESERVED)) == 0;
        if (collapse) {
            bool present = false;
            for (int slot = 0; slot < kSystemSlots && !present; ++slot) {
                const PALETTEENTRY& s = sys.entries[static_cast<size_t>(slot)];
                present = sys.used[static_cast<size_t>(slot)] && s.peRed == e.peRed &&
                          s.peGreen == e.peGreen && s.peBlue == e.peBlue;
            }
            if (present)
                continue;
        }
        while (next < kSystemSlots && (sys.used[static_cast<size_t>(next)] || staticSlot(next)))
            ++next;
        if (next == kSystemSlots)
            continue; // no room: the entry shows as the nearest colour there is
        sys.entries[static_cast<size_t>(next)] = PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0};
        sys.used[static_cast<size_t>(next)] = true;
        ++mapped;
    }
    ++gdi().paletteVersion;
    return mapped;
}

UINT SetSystemPaletteUse(HDC hdc, UINT use) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    if (!paletteDevice(dc(hdc)) || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC))
        return SYSPAL_ERROR;
    SystemPalette& sys = gdi().system;
    const UINT previous = sys.use;
    sys.use = use;
    // Back to static use: the static colours return to their slots; the slots given up stay
    // as they are until a palette is realised.
    if (use == SYSPAL_STATIC)
        restoreStaticColors(false);
    ++gdi().paletteVersion;
    return previous;
}

UINT GetSystemPaletteUse(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    return paletteDevice(dc(hdc)) ? gdi().system.use : SYSPAL_ERROR;
}

UINT GetSystemPaletteEntries(HDC hdc, UINT start, UINT count, LPPALETTEENTRY entries) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    if (!paletteDevice(dc(hdc)))
        return 0;
    if (entries == nullptr)
        return kSystemSlots;
    if (start >= static_cast<UINT>(kSystemSlots))
        return 0;
    const UINT n = std::min<UINT>(count, static_cast<UINT>(kSystemSlots) - start);
    std::copy(gdi().system.entries.begin() + start, gdi().system.entries.begin() + start + n, entries);
    return n;
}

void SdGdiSetDisplayBitsPerPixel(int bitsPerPixel) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    gdi().paletteDisplay = bitsPerPixel == 8;
    gdi().system.use = SYSPAL_STATIC;
    restoreStaticColors(true);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object o;
    o.kind = Kind::Region;
    // A region is normalised; an empty one has all four edges 0.
    o.region =
        RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    if (o.region.left == o.region.right || o.region.top == o.region.bottom)
        o.region = RECT{0, 0, 0, 0};
    return reinterpret_cast<HRGN>(addObject(std::move(o)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect != nullptr ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

int SelectClipRgn(HDC hdc, HRGN region) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return RGN_ERROR;
    if (region == nullptr) {
        d->clipped = false;
        return SIMPLEREGION;
    }
    const Object* o = object(reinterpret_cast<HGDIOBJ>(region));
    if (o == nullptr || o->kind != Kind::Region)
        return RGN_ERROR;
    // The DC keeps a copy: the region may be deleted at once.
    d->clipped = true;
    d->clip = o->region;
    return o->region.right > o->region.left ? SIMPLEREGION : NULLREGION;
}

int GetClipBox(HDC hdc, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    Bitmap* b = surface(d);
    if (b == nullptr || rect == nullptr)
        return RGN_ERROR;
    RECT box{0, 0, b->width, b->height};
    if (d->clipped) {
        box = RECT{std::max(box.left, d->clip.left), std::max(box.top, d->clip.top),
                   std::min(box.right, d->clip.right), std::min(box.bottom, d->clip.bottom)};
        if (box.right <= box.left || box.bottom <= box.top)
            box = RECT{0, 0, 0, 0};
    }
    *rect = box;
    return box.right > box.left ? SIMPLEREGION : NULLREGION;
}

HPALETTE CreateHalftonePalette(HDC) {
    // The 6 x 6 x 6 colour cube of the levels 0, 51, ... 255, then the sixteen VGA colours that
    // are not in it would be a palette device's halftone palette; true-colour devices get the cube.
    std::vector<PALETTEENTRY> entries;
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b)
                entries.push_back(PALETTEENTRY{BYTE(r * 51), BYTE(g * 51), BYTE(b * 51), 0});
        }
    }
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object o;
    o.kind = Kind::Palette;
    o.palette = std::move(entries);
    return reinterpret_cast<HPALETTE>(addObject(std::move(o)));
}

BOOL ResizePalette(HPALETTE palette, UINT count) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object* o = object(reinterpret_cast<HGDIOBJ>(palette));
    if (o == nullptr || o->kind != Kind::Palette || count == 0 || count > 1024)
        return FALSE;
    o->palette.resize(count, PALETTEENTRY{0, 0, 0, 0});
    ++gdi().paletteVersion;
    return TRUE;
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object* o = object(reinterpret_cast<HGDIOBJ>(palette));
    if (o == nullptr || o->kind != Kind::Palette || o->palette.empty())
        return CLR_INVALID;
    return static_cast<UINT>(nearestEntry(o->palette.data(), o->palette.size(), color, nullptr));
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object* o = object(reinterpret_cast<HGDIOBJ>(palette));
    if (o == nullptr || o->kind != Kind::Palette || entries == nullptr || start >= o->palette.size())
        return 0;
    const UINT n = std::min<UINT>(count, static_cast<UINT>(o->palette.size()) - start);
    std::copy(entries, entries + n, o->palette.begin() + start);
    ++gdi().paletteVersion;
    return n;
}

} // extern "C"
