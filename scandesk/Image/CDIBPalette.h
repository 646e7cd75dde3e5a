#pragma once
// A GDI palette for showing images on palette devices: one logical palette handle, deleted with
// the object. Every Create... replaces the handle only when the new palette was made.

#include <cstdint>

#include "platform/base/WinGdiTypes.h"
#include "platform/ui/UiConstants.h"

class CDIBitmap;
struct PaletteRecord;

class CDIBPalette {
public:
    CDIBPalette() = default;
    virtual ~CDIBPalette();
    CDIBPalette(const CDIBPalette&) = delete;
    CDIBPalette& operator=(const CDIBPalette&) = delete;

    /// The 256 entries of standard colour table `kind`; whether the palette was made. Throws 8.
    int CreateFromStandardTable(int32_t kind);
    int CreateHalftone(HDC hdc);
    int CreateFromLogPalette(const LOGPALETTE* palette);
    /// The bitmap's colour table; 0 (palette unchanged) for a bitmap without colours. Throws 8.
    int CreateFromDIB(const CDIBitmap& bitmap);
    /// The record's colours; 0 (palette unchanged) for a count of 0 or no record. Throws 8.
    int CreateFromPaletteRecord(const PaletteRecord* record);
    BOOL Resize(UINT count);
    UINT GetNearestIndex(COLORREF color);
    UINT SetEntries(UINT start, UINT count, const PALETTEENTRY* entries);
    HPALETTE GetHandle() const { return m_palette; }
    /// On the display of the active window, when it is a palette device (256 colours or fewer):
    /// realises the palette in the foreground and makes it a copy of the system palette that
    /// results (SIZEPALETTE entries; the static colours with flags 0, the slots between them
    /// PC_NOCOLLAPSE), so that its index i draws with system slot i; answers 1. Answers 0 on a
    /// device with more colours, and for an empty palette, which has nothing to fit.
    int MatchSystemPalette();

private:
    int Replace(HPALETTE made);
    HPALETTE m_palette = nullptr;
};
