// Logical palettes and the system palette of the palette display.

#include "platform/ui/gdi.h"

#include "platform/ui/Gdi_internal.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

using namespace sdgdi;

extern "C" {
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
