#pragma once
// The state of the stand-in GDI, shared by its parts: objects (bitmaps, brushes, pens, fonts,
// palettes, regions) and device contexts by handle, the surfaces they draw on, and the system
// palette of the palette display. Callers hold gdi().mutex.

#include "platform/ui/GdiReads_internal.h"
#include "platform/ui/GdiText_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace sdgdi {

inline constexpr int kMaxSide = 16384;
inline constexpr COLORREF kWhite = 0xFFFFFF;

struct Bitmap {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    std::vector<COLORREF> pixels; // monochrome bitmaps hold black and white COLORREFs
    int selectedIn = 0;           // device contexts it is selected into
};

enum class Kind { Bitmap, Brush, Pen, Font, Palette, Region };

struct Object {
    Kind kind = Kind::Brush;
    LOGFONTA font{};
    Bitmap bitmap;
    COLORREF color = 0;
    bool null = false; // the null brush or pen
    int width = 1;     // pen width
    bool stock = false;
    std::vector<PALETTEENTRY> palette; // logical palette entries
    RECT region{};                     // a rectangular region
};

struct DeviceContext {
    HGDIOBJ bitmap = nullptr;
    HWND window = nullptr;
    bool memory = false;
    HGDIOBJ brush = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ font = nullptr;
    COLORREF text = 0;
    COLORREF background = kWhite;
    int bkMode = OPAQUE;
    POINT position{0, 0};
    int stretchMode = BLACKONWHITE;
    POINT brushOrigin{0, 0};
    HPALETTE palette = nullptr; // the selected logical palette (null: the default palette)
    bool paletteBackground = false;
    bool clipped = false; // drawing stays inside `clip`
    RECT clip{};
    // On a palette device: colours drawn and the system palette colours they show as, valid for
    // one palette state (see Gdi::paletteVersion).
    std::unordered_map<COLORREF, COLORREF> shown;
    uint32_t shownVersion = 0;
};

// The system palette of the palette display: 256 slots; the static ones hold the twenty static
// colours (slots 0-9 and 246-255) or, with SYSPAL_NOSTATIC, black and white only (0 and 255).
struct SystemPalette {
    std::array<PALETTEENTRY, 256> entries{};
    std::array<bool, 256> used{};
    UINT use = SYSPAL_STATIC;
};

// The device context drawing now and the surface it draws on: set by surface(), so that put()
// applies that DC's clipping and, on a palette device, its palette.
struct Drawing {
    DeviceContext* dc = nullptr;
    const void* bitmap = nullptr;
    bool mapColours = true; // false while copying pixels that are already device colours
};

struct Gdi {
    std::recursive_mutex mutex;
    std::map<uintptr_t, Object> objects;
    uintptr_t nextObject = 0x40000;
    std::map<uintptr_t, DeviceContext> dcs;
    uintptr_t nextDc = 0x50000;
    std::map<HWND, HGDIOBJ> surfaces;
    std::map<int, HGDIOBJ> stock;
    std::map<int, HGDIOBJ> sysBrushes;
    int stretchDibLimit = 0;     // widest source strip StretchDIBits draws (0: no limit)
    bool paletteDisplay = false; // window and screen DCs are an 8-bit palette device
    SystemPalette system;
    uint32_t paletteVersion = 1; // changes with every palette, selection or system palette change
    Drawing drawing;
};

Gdi& gdi();
HGDIOBJ addObject(Object o);
Object* object(HGDIOBJ h);
DeviceContext* dc(HDC h);
HGDIOBJ makeBitmap(int width, int height, int bitsPerPixel);

// The twenty static colours of a palette device: ten at the start of the system palette, ten at
// its end.
inline constexpr PALETTEENTRY kStaticColors[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {164, 200, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};
inline constexpr int kSystemSlots = 256;

/// Whether a slot of the system palette holds a static colour.
bool staticSlot(int slot);
/// Puts the static colours into their slots and frees the others (as at start-up).
void restoreStaticColors(bool freeOthers);
/// The index of the entry nearest to the colour (squared distance, first on ties) among those
/// `usable` allows (all when null); `count` must not be 0.
size_t nearestEntry(const PALETTEENTRY* entries, size_t count, COLORREF c, const bool* usable);
HGDIOBJ stockObject(int index);
COLORREF toMono(COLORREF c);
/// Window and screen DCs of the palette display; memory bitmaps keep 32-bit colours.
bool paletteDevice(const DeviceContext* d);
/// The colour a palette device shows for `c`.
COLORREF shownColor(DeviceContext& d, COLORREF c);
/// The surface a DC draws on, or null; it becomes the surface drawn on now (see Drawing).
Bitmap* surface(DeviceContext* d);
void put(Bitmap& b, int x, int y, COLORREF c);
COLORREF get(const Bitmap& b, int x, int y);
void fill(Bitmap& b, RECT r, COLORREF c);
/// A window's surface, (re)made at its client size; the old picture is kept where it fits.
HGDIOBJ windowSurface(HWND hwnd);
HDC newDc(DeviceContext d);
/// The face of the DC's font (the default GUI font when none is selected).
const sdui::TextFace* dcFace(DeviceContext* d);
int lineHeight(const sdui::TextFace* face);
int textWidth(const sdui::TextFace* face, const std::string& line);

// The source pixels a destination pixel of a stretch takes: the nearest one, or in HALFTONE mode
// when the stretch shrinks all the source pixels it covers (their average is drawn).
struct Span {
    int first = 0;
    int last = 0; // exclusive
};
inline Span sourceSpan(int dest, int destLength, int sourceLength, bool halftone) {
    const int first = static_cast<int>(static_cast<int64_t>(dest) * sourceLength / destLength);
    int last = first + 1;
    if (halftone && sourceLength > destLength)
        last = std::max(last, static_cast<int>(static_cast<int64_t>(dest + 1) * sourceLength / destLength));
    return Span{first, last};
}

class Average {
public:
    void add(COLORREF c) {
        red_ += GetRValue(c);
        green_ += GetGValue(c);
        blue_ += GetBValue(c);
        ++count_;
    }
    bool empty() const { return count_ == 0; }
    /// The rounded mean of the colours added.
    COLORREF color() const {
        auto mean = [this](uint64_t sum) { return static_cast<BYTE>((sum + count_ / 2) / count_); };
        return RGB(mean(red_), mean(green_), mean(blue_));
    }

private:
    uint64_t red_ = 0, green_ = 0, blue_ = 0, count_ = 0;
};

} // namespace sdgdi
