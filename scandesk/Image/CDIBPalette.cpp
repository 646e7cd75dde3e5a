#include "scandesk/Image/CDIBPalette.h"

#include <vector>

#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"
#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CDIBitmap.h"
#include "scandesk/Image/Palette.h"
#include "scandesk/Image/StandardColorTables.h"

namespace {

// A logical palette (version 0x300) of the entries; null when GDI refuses it. Throws 8.
HPALETTE DibPaletteMake(const std::vector<PALETTEENTRY>& entries) {
    std::vector<uint8_t> block;
    try {
        block.resize(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    } catch (const std::bad_alloc&) {
        ComThrow(kComErrOutOfMemory);
    }
    auto* log = reinterpret_cast<LOGPALETTE*>(block.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        log->palPalEntry[i] = entries[i];
    return CreatePalette(log);
}

} // namespace

CDIBPalette::~CDIBPalette() {
    if (m_palette != nullptr)
        DeleteObject(m_palette);
}

int CDIBPalette::Replace(HPALETTE made) {
    if (made == nullptr)
        return 0;
    if (m_palette != nullptr)
        DeleteObject(m_palette);
    m_palette = made;
    return 1;
}

int CDIBPalette::CreateFromStandardTable(int32_t kind) {
    const PALETTEENTRY* table = StandardColorTable(kind);
    return Replace(DibPaletteMake(std::vector<PALETTEENTRY>(table, table + 256)));
}

int CDIBPalette::CreateHalftone(HDC hdc) {
    return Replace(CreateHalftonePalette(hdc));
}

int CDIBPalette::CreateFromLogPalette(const LOGPALETTE* palette) {
    return Replace(CreatePalette(palette));
}

int CDIBPalette::CreateFromDIB(const CDIBitmap& bitmap) {
    const int32_t count = bitmap.GetColorCount();
    if (count <= 0)
        return 0;
    const RGBQUAD* colors = bitmap.GetColorTable();
    std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        entries[static_cast<size_t>(i)] =
            PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    return Replace(DibPaletteMake(entries));
}

int CDIBPalette::CreateFromPaletteRecord(const PaletteRecord* record) {
    const int32_t count = Palette_Count(record);
    if (count <= 0)
        return 0;
    std::vector<PALETTEENTRY> entries(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* e = Palette_Entry(record, i);
        entries[static_cast<size_t>(i)] = PALETTEENTRY{e[0], e[1], e[2], 0};
    }
    return Replace(DibPaletteMake(entries));
}

BOOL CDIBPalette::Resize(UINT count) {
    return ResizePalette(m_palette, count);
}

UINT CDIBPalette::GetNearestIndex(COLORREF color) {
    return GetNearestPaletteIndex(m_palette, color);
}

UINT CDIBPalette::SetEntries(UINT start, UINT count, const PALETTEENTRY* entries) {
    return SetPaletteEntries(m_palette, start, count, entries);
}

int CDIBPalette::MatchSystemPalette() {
    HWND window = GetActiveWindow();
    HDC hdc = GetDC(window);
    if (hdc == nullptr)
        return 0;
    // Devices of more than 256 colours answer -1 and have no system palette to fit.
    const int colors = GetDeviceCaps(hdc, NUMCOLORS);
    const int size = GetDeviceCaps(hdc, SIZEPALETTE);
    int matched = 0;
    if (colors >= 1 && colors <= 256 && size > 0 && m_palette != nullptr) {
        // Giving up the static colours and taking them back makes the system palette fresh; the
        // palette realised in the foreground then fills every slot between them.
        SetSystemPaletteUse(hdc, SYSPAL_NOSTATIC);
        SetSystemPaletteUse(hdc, SYSPAL_STATIC);
        HPALETTE old = SelectPalette(hdc, m_palette, FALSE);
        RealizePalette(hdc);
        SelectPalette(hdc, old, FALSE);
        // The palette becomes the system palette itself: the static colours as they are, the
        // slots between them never collapsed onto another, so that index i is slot i.
        std::vector<PALETTEENTRY> entries(static_cast<size_t>(size));
        GetSystemPaletteEntries(hdc, 0, static_cast<UINT>(size), entries.data());
        const int reserved = colors / 2;
        for (int i = 0; i < size; ++i)
            entries[static_cast<size_t>(i)].peFlags =
                i >= reserved && i < size - reserved ? PC_NOCOLLAPSE : 0;
        Resize(static_cast<UINT>(size));
        SetEntries(0, static_cast<UINT>(size), entries.data());
        matched = 1;
    }
    ReleaseDC(window, hdc);
    return matched;
}
