// Device contexts, bitmaps, brushes and pens over 32-bit memory surfaces, and copies between them.

#include "platform/ui/gdi.h"

#include "platform/ui/Gdi_internal.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

using namespace sdgdi;

namespace sdgdi {

// Keeps GDI-style handles, drawing state and pixels in one process-wide record, created on first
// use and never destroyed, so it is still there during static destruction. Handles are table keys:
// a DC names a bitmap, brush, pen and font by handle, and drawing calls resolve these anew. A
// drawing call takes the recursive mutex, gets its target through surface(), which records the DC
// as the one drawing, and writes through put(), which applies that DC's clip box and palette
// mapping. Bitmaps count the DCs that hold them, so newDc, SelectObject and DeleteDC must keep
// that count balanced.
Gdi& gdi() {
    static Gdi* g = new Gdi();
    return *g;
}

// The handle is the counter's value, not an address, so a deleted object's handle is not handed
// out again here. Like most helpers in this namespace it takes no lock, so the caller must hold
// the mutex.
HGDIOBJ addObject(Object o) {
    uintptr_t v = gdi().nextObject++;
    gdi().objects[v] = std::move(o);
    return reinterpret_cast<HGDIOBJ>(v);
}

// The pointer leads into the table itself and goes stale once the handle is erased. An unknown or
// deleted handle gives null, which is how callers detect bad handles.
Object* object(HGDIOBJ h) {
    auto it = gdi().objects.find(reinterpret_cast<uintptr_t>(h));
    return it == gdi().objects.end() ? nullptr : &it->second;
}

// A null brush counts as having no colour. On false, *color is left untouched.
bool brushColour(HGDIOBJ brush, COLORREF* color) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    const Object* o = object(brush);
    if (o == nullptr || o->kind != Kind::Brush || o->null)
        return false;
    *color = o->color;
    return true;
}

// Gives a pointer into the DC table, valid until DeleteDC erases the entry, or null for an unknown
// handle.
DeviceContext* dc(HDC h) {
    auto it = gdi().dcs.find(reinterpret_cast<uintptr_t>(h));
    return it == gdi().dcs.end() ? nullptr : &it->second;
}

// Does not check the size, so callers must pass positive, bounded sides. The bitmap starts white
// and no DC holds it yet.
HGDIOBJ makeBitmap(int width, int height, int bitsPerPixel) {
    gdi().drawing = Drawing{}; // a new bitmap may take the place of one a DC was drawing on
    Object o;
    o.kind = Kind::Bitmap;
    o.bitmap.width = width;
    o.bitmap.height = height;
    o.bitmap.bitsPerPixel = bitsPerPixel;
    // Each pixel takes a whole COLORREF even at 1 bit per pixel; bitsPerPixel decides what put()
    // may store, not the layout.
    o.bitmap.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kWhite);
    return addObject(std::move(o));
}

// With SYSPAL_NOSTATIC just the first and last slots stay reserved; otherwise ten at each end do.
bool staticSlot(int slot) {
    if (gdi().system.use == SYSPAL_NOSTATIC)
        return slot == 0 || slot == kSystemSlots - 1;
    return slot < 10 || slot >= kSystemSlots - 10;
}

// Puts the static colours into their slots and frees the others (as at start-up).
void restoreStaticColors(bool freeOthers) {
    SystemPalette& sys = gdi().system;
    for (int slot = 0; slot < kSystemSlots; ++slot) {
        if (slot < 10 || slot >= kSystemSlots - 10) {
            // The twenty static colours are split between the two ends of the table. Slot 3 takes
            // colour 3, slot kSystemSlots - 10 takes colour 10 and the last slot takes colour 19.
            sys.entries[static_cast<size_t>(slot)] =
                kStaticColors[slot < 10 ? slot : slot - (kSystemSlots - 20)];
            sys.used[static_cast<size_t>(slot)] = true;
        } else if (freeOthers) {
            // Clearing the used flag matters more than the zeroed entry: without it shownColor
            // could match this slot as if it held real black.
            sys.entries[static_cast<size_t>(slot)] = PALETTEENTRY{0, 0, 0, 0};
            sys.used[static_cast<size_t>(slot)] = false;
        }
    }
    // Colours cached by the DCs were worked out from the old table, and the new version makes
    // shownColor discard them.
    ++gdi().paletteVersion;
}

// The index of the entry nearest to the colour (squared distance, first on ties) among those
// `usable` allows (all when null); `count` must not be 0.
size_t nearestEntry(const PALETTEENTRY* entries, size_t count, COLORREF c, const bool* usable) {
    size_t best = 0;
    // A negative distance means no candidate yet, so the first usable entry is taken however far
    // off it is. If no entry is usable the result is index 0.
    long bestDistance = -1;
    for (size_t i = 0; i < count; ++i) {
        if (usable != nullptr && !usable[i])
            continue;
        const PALETTEENTRY& e = entries[i];
        const long dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
        const long distance = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier entry when two are equally near.
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Stock objects are made on first request and then shared, so repeated calls give the same handle.
// The stock flag makes DeleteObject refuse them. An unknown index gives null and is not
// remembered.
HGDIOBJ stockObject(int index) {
    auto it = gdi().stock.find(index);
    if (it != gdi().stock.end())
        return it->second;
    Object o;
    o.stock = true;
    switch (index) {
    // The brush cases set no kind and so rely on the default kind of Object.
    case WHITE_BRUSH:
        o.color = RGB(255, 255, 255);
        break;
    case LTGRAY_BRUSH:
        o.color = RGB(192, 192, 192);
        break;
    case GRAY_BRUSH:
        o.color = RGB(128, 128, 128);
        break;
    case DKGRAY_BRUSH:
        o.color = RGB(64, 64, 64);
        break;
    case BLACK_BRUSH:
        o.color = 0;
        break;
    case NULL_BRUSH:
        o.null = true;
        break;
    case WHITE_PEN:
        o.kind = Kind::Pen;
        o.color = RGB(255, 255, 255);
        break;
    case BLACK_PEN:
        o.kind = Kind::Pen;
        o.color = 0;
        break;
    case NULL_PEN:
        o.kind = Kind::Pen;
        o.null = true;
        break;
    case DEFAULT_GUI_FONT:
        o.kind = Kind::Font;
        // A negative height asks for a character height, here 11 pixels, rather than a cell
        // height.
        o.font.lfHeight = -11;
        o.font.lfWeight = FW_NORMAL;
        std::strcpy(o.font.lfFaceName, "MS Shell Dlg");
        break;
    case DEFAULT_PALETTE: // the twenty static colours of a palette device
        o.kind = Kind::Palette;
        o.palette.assign(std::begin(kStaticColors), std::end(kStaticColors));
        break;
    case -1: // the 1 × 1 monochrome bitmap of a new memory DC
        o.kind = Kind::Bitmap;
        o.bitmap.width = o.bitmap.height = 1;
        o.bitmap.bitsPerPixel = 1;
        o.bitmap.pixels.assign(1, 0);
        break;
    default:
        return nullptr;
    }
    HGDIOBJ h = addObject(std::move(o));
    gdi().stock[index] = h;
    return h;
}

// The weights add up to 1000, so grey 128 gives exactly 128 and turns white. Pure green gives 149
// and turns white, while pure red gives 76 and turns black.
COLORREF toMono(COLORREF c) {
    int luma = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
    return luma >= 128 ? kWhite : 0;
}

// Window and screen DCs of the palette display; memory bitmaps keep 32-bit colours.
bool paletteDevice(const DeviceContext* d) {
    return gdi().paletteDisplay && d != nullptr && !d->memory;
}

// The colour a palette device shows for `c`: the nearest entry of the DC's logical palette (the
// default palette when none is selected), shown as the nearest colour the system palette holds;
// an explicit entry names its system slot.
COLORREF shownColor(DeviceContext& d, COLORREF c) {
    // The cache belongs to one DC and holds for one palette version. Code that changes a palette
    // must raise paletteVersion, or old colours keep being drawn.
    if (d.shownVersion != gdi().paletteVersion) {
        d.shown.clear();
        d.shownVersion = gdi().paletteVersion;
    }
    auto known = d.shown.find(c);
    if (known != d.shown.end())
        return known->second;
    const Object* selected = d.palette != nullptr ? object(reinterpret_cast<HGDIOBJ>(d.palette)) : nullptr;
    // A palette handle that no longer resolves, or an empty palette, falls back to the default
    // one, so nearestEntry is never given a count of 0.
    const std::vector<PALETTEENTRY>& logical =
        selected != nullptr && selected->kind == Kind::Palette && !selected->palette.empty()
            ? selected->palette
            : object(stockObject(DEFAULT_PALETTE))->palette;
    const PALETTEENTRY& e = logical[nearestEntry(logical.data(), logical.size(), c, nullptr)];
    const SystemPalette& sys = gdi().system;
    size_t slot;
    if ((e.peFlags & PC_EXPLICIT) != 0) {
        // For an explicit entry peRed is a slot number, not a colour; the remainder keeps it
        // inside the table.
        slot = static_cast<size_t>(e.peRed) % kSystemSlots;
    } else {
        // The used flags keep freed slots, whose entries are zero, from being picked for dark
        // colours.
        slot = nearestEntry(sys.entries.data(), sys.entries.size(), RGB(e.peRed, e.peGreen, e.peBlue),
                            sys.used.data());
    }
    const PALETTEENTRY& s = sys.entries[slot];
    const COLORREF result = RGB(s.peRed, s.peGreen, s.peBlue);
    d.shown.emplace(c, result);
    return result;
}

// The surface a DC draws on, or null; it becomes the surface drawn on now (see Drawing).
Bitmap* surface(DeviceContext* d) {
    Object* o = d ? object(d->bitmap) : nullptr;
    Bitmap* b = o && o->kind == Kind::Bitmap ? &o->bitmap : nullptr;
    // A later call for another DC moves this record. A function that looks up two surfaces must
    // therefore set it again before it writes, as StretchBlt does.
    if (b != nullptr)
        gdi().drawing = Drawing{d, b, true};
    return b;
}

// Pixels outside the bitmap are dropped silently, so callers such as LineTo need no bounds check
// of their own.
void put(Bitmap& b, int x, int y, COLORREF c) {
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
        return;
    Drawing& now = gdi().drawing;
    // The clip box and palette mapping apply only when this bitmap is the recorded drawing target.
    // Writes to a bitmap just made by makeBitmap, which clears the record, go through unclipped
    // and unmapped.
    if (now.bitmap == &b && now.dc != nullptr) {
        const RECT& clip = now.dc->clip;
        // The clip's right and bottom edges are excluded, as with other rectangles here.
        if (now.dc->clipped && (x < clip.left || y < clip.top || x >= clip.right || y >= clip.bottom))
            return;
        if (now.mapColours && paletteDevice(now.dc))
            c = shownColor(*now.dc, c);
    }
    // Mapping to a device colour comes before this step. A 1-bit bitmap then stores just black or
    // white, and others drop the top byte, so a stored pixel never equals CLR_INVALID.
    b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)] =
        b.bitsPerPixel == 1 ? toMono(c) : (c & 0xFFFFFF);
}

// There is no bounds check, so callers must test the coordinates first.
COLORREF get(const Bitmap& b, int x, int y) {
    return b.pixels[static_cast<size_t>(y) * static_cast<size_t>(b.width) + static_cast<size_t>(x)];
}

// Trimming to the bitmap first keeps the loop short for huge rectangles. A box from x = -5 to 3
// paints columns 0 to 2, and an empty or inverted box paints nothing. Going through put() still
// applies the DC's clip box and palette.
void fill(Bitmap& b, RECT r, COLORREF c) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, b.width);
    r.bottom = std::min<LONG>(r.bottom, b.height);
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x)
            put(b, x, y, c);
    }
}

// A window's surface, (re)made at its client size; the old picture is kept where it fits.
HGDIOBJ windowSurface(HWND hwnd) {
    gdi().drawing = Drawing{}; // surfaces of closed windows go below
    // A null window stands for the screen, whose surface has the screen's size.
    RECT client{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (hwnd != nullptr)
        GetClientRect(hwnd, &client);
    // A window with an empty client area still gets a surface of at least 1 × 1, so a DC on it has
    // something to draw on.
    int w = std::clamp<int>(client.right, 1, kMaxSide);
    int h = std::clamp<int>(client.bottom, 1, kMaxSide);
    for (auto it = gdi().surfaces.begin(); it != gdi().surfaces.end();) {
        // The screen's entry has a null key and must be skipped, since it belongs to no window
        // that could be closed.
        if (it->first != nullptr && !IsWindow(it->first)) {
            gdi().objects.erase(reinterpret_cast<uintptr_t>(it->second));
            it = gdi().surfaces.erase(it);
        } else {
            ++it;
        }
    }
    HGDIOBJ& slot = gdi().surfaces[hwnd];
    Object* old = object(slot);
    // With an unchanged size the same handle comes back, so DCs of one window share one picture
    // and it outlives each of them.
    if (old != nullptr && old->bitmap.width == w && old->bitmap.height == h)
        return slot;
    HGDIOBJ made = makeBitmap(w, h, 32);
    // makeBitmap cleared the drawing record, so put() copies these pixels as they are, without
    // clipping or a second palette mapping.
    if (old != nullptr) {
        Bitmap& nb = object(made)->bitmap;
        for (int y = 0; y < std::min(h, old->bitmap.height); ++y) {
            for (int x = 0; x < std::min(w, old->bitmap.width); ++x)
                put(nb, x, y, get(old->bitmap, x, y));
        }
        // The old bitmap may go only after the copy, because `old` points into its table entry.
        gdi().objects.erase(reinterpret_cast<uintptr_t>(slot));
    }
    slot = made;
    return slot;
}

// The caller must set the bitmap beforehand, as its count is taken here; DeleteDC gives it back.
// The brush, pen and font are overwritten with the stock defaults.
HDC newDc(DeviceContext d) {
    d.brush = stockObject(WHITE_BRUSH);
    d.pen = stockObject(BLACK_PEN);
    d.font = stockObject(DEFAULT_GUI_FONT);
    if (Object* b = object(d.bitmap))
        ++b->bitmap.selectedIn;
    uintptr_t v = gdi().nextDc++;
    gdi().dcs[v] = d;
    return reinterpret_cast<HDC>(v);
}

// The face of the DC's font (the default GUI font when none is selected).
const sdui::TextFace* dcFace(DeviceContext* d) {
    // A null DC and a handle that is not a font also end up with the default font, so text can
    // still be measured.
    Object* f = d ? object(d->font) : nullptr;
    if (f == nullptr || f->kind != Kind::Font)
        f = object(stockObject(DEFAULT_GUI_FONT));
    return sdui::textFace(f->font);
}

int lineHeight(const sdui::TextFace* face) {
    TEXTMETRICA tm = sdui::textMetrics(face);
    return static_cast<int>(tm.tmHeight);
}

// Adds up the same advances that layoutLines uses to break lines, so measured widths and break
// positions agree.
int textWidth(const sdui::TextFace* face, const std::string& line) {
    int width = 0;
    for (int w : sdui::textAdvances(face, line))
        width += w;
    return width;
}

} // namespace sdgdi

namespace {

// COLORREF holds blue in the high byte and red in the low one: 0xD77800 is red 0, green 120, blue
// 215.
constexpr struct {
    int index;
    COLORREF color;
} kSysColors[] = {
    {COLOR_WINDOW, 0xFFFFFF},       {COLOR_WINDOWTEXT, 0x000000},    {COLOR_BTNFACE, 0xF0F0F0},
    {COLOR_BTNSHADOW, 0xA0A0A0},    {COLOR_GRAYTEXT, 0x6D6D6D},      {COLOR_BTNTEXT, 0x000000},
    {COLOR_BTNHIGHLIGHT, 0xFFFFFF}, {COLOR_3DDKSHADOW, 0x696969},    {COLOR_3DLIGHT, 0xE3E3E3},
    {COLOR_HIGHLIGHT, 0xD77800},    {COLOR_HIGHLIGHTTEXT, 0xFFFFFF},
};

} // namespace

namespace sdui {

// Copies a DC's pixels out as 0x00RRGGBB. The caller must know the exact size; any mismatch
// returns false and leaves the output alone. It looks up the bitmap directly rather than through
// surface(), so the drawing record does not move.
bool readSurface(HDC hdc, int width, int height, std::vector<uint32_t>* out) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    Object* o = d != nullptr ? object(d->bitmap) : nullptr;
    if (o == nullptr || o->kind != Kind::Bitmap || o->bitmap.width != width || o->bitmap.height != height ||
        out == nullptr)
        return false;
    const std::vector<COLORREF>& pixels = o->bitmap.pixels;
    out->resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Red and blue trade places: pure red is 0x0000FF as a COLORREF and becomes 0xFF0000 here.
        const COLORREF c = pixels[i];
        (*out)[i] = (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
                    GetBValue(c);
    }
    return true;
}

} // namespace sdui

extern "C" {

// Each call makes a new DC with default tools, so settings from an earlier DC of the same window
// do not carry over. A null window gives the screen.
HDC GetDC(HWND hwnd) {
    if (hwnd != nullptr && !IsWindow(hwnd))
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext d;
    d.window = hwnd;
    d.bitmap = windowSurface(hwnd);
    return newDc(d);
}

// The DC is really deleted, and the window argument plays no part. The picture stays, since it
// belongs to the window's surface.
int ReleaseDC(HWND, HDC hdc) {
    return DeleteDC(hdc) ? 1 : 0;
}

// The paint rectangle is the whole client area, not just the damaged part. Each successful call
// needs an EndPaint to delete the DC.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    if (paint == nullptr || !IsWindow(hwnd))
        return nullptr;
    std::memset(paint, 0, sizeof(*paint));
    GetClientRect(hwnd, &paint->rcPaint);
    paint->hdc = GetDC(hwnd);
    // The window erases its background through the new DC before the caller paints; an answer of 0
    // leaves fErase set, so the caller must erase. This function holds no GDI lock of its own
    // while the message runs.
    paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
    // Without this the window would still count as needing paint and would be sent WM_PAINT again.
    ValidateRect(hwnd, nullptr);
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (paint == nullptr)
        return FALSE;
    ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

// The DC argument is ignored. The new DC starts on the shared 1 × 1 monochrome bitmap, so drawing
// is practically lost until SelectObject puts in a real one.
HDC CreateCompatibleDC(HDC) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext d;
    d.memory = true;
    d.bitmap = stockObject(-1);
    return newDc(d);
}

BOOL DeleteDC(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return FALSE;
    // Giving the count back lets the bitmap be selected into another DC or deleted.
    if (Object* b = object(d->bitmap))
        --b->bitmap.selectedIn;
    // The record holds a plain pointer to this DC, so it must be cleared before the entry is
    // erased.
    if (gdi().drawing.dc == d)
        gdi().drawing = Drawing{};
    gdi().dcs.erase(reinterpret_cast<uintptr_t>(hdc));
    return TRUE;
}

// The bitmap has 32 bits per pixel whatever the DC is, even when the DC holds a monochrome bitmap.
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    return static_cast<HBITMAP>(makeBitmap(width, height, 32));
}

// Accepts one plane with 1 or 32 bits per pixel. With null bits the bitmap stays white; otherwise
// the caller's buffer must cover every row, padding included.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || planes != 1 ||
        (bitsPerPixel != 1 && bitsPerPixel != 32)) {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    HGDIOBJ h = makeBitmap(width, height, static_cast<int>(bitsPerPixel));
    Bitmap& b = object(h)->bitmap;
    if (bits != nullptr) {
        const auto* p = static_cast<const uint8_t*>(bits);
        if (bitsPerPixel == 1) {
            // A width of 16 takes 2 bytes a row, and a width of 17 takes 4.
            size_t stride = ((static_cast<size_t>(width) + 15) / 16) * 2; // rows padded to 16 bits
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 of
                    // the row, shifted right by 5.
                    bool white =
                        (p[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
                    put(b, x, y, white ? kWhite : 0);
                }
            }
        } else {
            for (size_t i = 0; i < b.pixels.size(); ++i) {
                // The input bytes run blue, green, red, and the fourth is ignored. Bytes 10, 20,
                // 30 (hex) make 0x302010, which RGB() stores as red 30, green 20, blue 10.
                uint32_t bgra = static_cast<uint32_t>(p[4 * i]) | (static_cast<uint32_t>(p[4 * i + 1]) << 8) |
                                (static_cast<uint32_t>(p[4 * i + 2]) << 16);
                b.pixels[i] =
                    RGB(static_cast<BYTE>(bgra >> 16), static_cast<BYTE>(bgra >> 8), static_cast<BYTE>(bgra));
            }
        }
    }
    return static_cast<HBITMAP>(h);
}

// Answers for fonts and bitmaps; other kinds give 0. A null buffer asks for the size needed, and a
// buffer that is too small gets 0 with nothing written.
int GetObjectA(HGDIOBJ h, int size, LPVOID out) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object* o = object(h);
    if (o != nullptr && o->kind == Kind::Font) {
        if (out == nullptr)
            return sizeof(LOGFONTA);
        if (size < static_cast<int>(sizeof(LOGFONTA)))
            return 0;
        std::memcpy(out, &o->font, sizeof(LOGFONTA));
        return sizeof(LOGFONTA);
    }
    if (o == nullptr || o->kind != Kind::Bitmap)
        return 0;
    if (out == nullptr)
        return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP bm{};
    bm.bmWidth = o->bitmap.width;
    bm.bmHeight = o->bitmap.height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(o->bitmap.bitsPerPixel);
    // Uses the same 16-bit row padding as CreateBitmap, so a 17-pixel monochrome row is 4 bytes
    // and a 32-bit one is 68.
    bm.bmWidthBytes = o->bitmap.bitsPerPixel == 1 ? ((o->bitmap.width + 15) / 16) * 2 : o->bitmap.width * 4;
    std::memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
}

// The old handle is returned so that the caller can put it back, which it must do before
// DeleteObject will accept the new object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    Object* o = object(h);
    if (d == nullptr || o == nullptr)
        return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case Kind::Bitmap:
        // A bitmap is in one DC at a time; the default one of memory DCs (stock) is in all of them.
        if (!d->memory || (o->bitmap.selectedIn > 0 && d->bitmap != h && !o->stock))
            return nullptr;
        old = d->bitmap;
        // The old count drops before the new one rises, so selecting the same bitmap again goes
        // from 1 to 0 and back to 1.
        if (Object* prev = object(old))
            --prev->bitmap.selectedIn;
        // The record may still name the bitmap this DC is giving up.
        gdi().drawing = Drawing{};
        ++o->bitmap.selectedIn;
        d->bitmap = h;
        return old;
    case Kind::Brush:
        old = d->brush;
        d->brush = h;
        return old;
    case Kind::Pen:
        old = d->pen;
        d->pen = h;
        return old;
    case Kind::Font:
        old = d->font;
        d->font = h;
        return old;
    case Kind::Palette:
        return nullptr; // a palette is no object SelectObject takes
    case Kind::Region:  // the clip region; the answer is the region's kind, as in GDI
        return reinterpret_cast<HGDIOBJ>(
            static_cast<intptr_t>(SelectClipRgn(hdc, reinterpret_cast<HRGN>(h))));
    }
    return nullptr;
}

// Refuses stock objects, including the system colour brushes, and objects still in use by a DC. A
// caller that gets FALSE still owns the object.
BOOL DeleteObject(HGDIOBJ h) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object* o = object(h);
    if (o == nullptr || o->stock)
        return FALSE;
    if (o->kind == Kind::Bitmap && o->bitmap.selectedIn > 0)
        return FALSE;
    // Brushes, pens and fonts carry no use count, so every DC has to be searched.
    for (auto& [key, d] : gdi().dcs) {
        if (d.brush == h || d.pen == h || d.font == h)
            return FALSE;
    }
    if (gdi().drawing.bitmap == &o->bitmap)
        gdi().drawing = Drawing{};
    // A palette can be deleted while a DC still names it. The new version drops the cached
    // colours, and shownColor then falls back to the default palette.
    if (o->kind == Kind::Palette)
        ++gdi().paletteVersion;
    gdi().objects.erase(reinterpret_cast<uintptr_t>(h));
    return TRUE;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object o;
    o.kind = Kind::Palette;
    // The structure ends in an array whose real length is palNumEntries, so the caller must have
    // allocated that many entries.
    o.palette.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return reinterpret_cast<HPALETTE>(addObject(std::move(o)));
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object* o = object(reinterpret_cast<HGDIOBJ>(palette));
    if (o == nullptr || o->kind != Kind::Palette)
        return 0;
    // A null buffer asks for the number of entries, whatever `start` is.
    if (entries == nullptr)
        return static_cast<UINT>(o->palette.size());
    // This must come before the subtraction below, which is unsigned and would wrap. With 20
    // entries, start 15 and count 10, five are copied.
    if (start >= o->palette.size())
        return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(o->palette.size()) - start);
    std::copy(o->palette.begin() + start, o->palette.begin() + start + n, entries);
    return n;
}

HGDIOBJ GetStockObject(int index) {
    // Negative indexes are refused because stockObject uses -1 internally for the default bitmap
    // of memory DCs.
    if (index < 0)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    return stockObject(index);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object o;
    o.kind = Kind::Brush;
    // The top byte is dropped, so flags such as those of PALETTEINDEX are lost and the value is
    // taken as plain RGB.
    o.color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(addObject(std::move(o)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Object o;
    o.kind = Kind::Pen;
    o.color = color & 0xFFFFFF;
    o.width = std::max(width, 1);
    // PS_NULL is the one style that has an effect here; other styles are not kept.
    o.null = style == PS_NULL;
    return static_cast<HPEN>(addObject(std::move(o)));
}

// An index missing from the table gives 0, the same value as black, so callers cannot tell the two
// apart.
DWORD GetSysColor(int index) {
    for (const auto& c : kSysColors) {
        if (c.index == index)
            return c.color;
    }
    return 0;
}

// One brush per index is made and then shared. It is marked as stock so that one caller's
// DeleteObject cannot take it from the others.
HBRUSH GetSysColorBrush(int index) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    auto it = gdi().sysBrushes.find(index);
    if (it != gdi().sysBrushes.end())
        return static_cast<HBRUSH>(it->second);
    Object o;
    o.kind = Kind::Brush;
    o.color = GetSysColor(index);
    o.stock = true;
    HGDIOBJ h = addObject(std::move(o));
    gdi().sysBrushes[index] = h;
    return static_cast<HBRUSH>(h);
}

// Besides text, this colour replaces the 0 bits when StretchBlt copies a monochrome bitmap to a
// colour one. The old colour is returned; masking keeps it distinct from CLR_INVALID.
COLORREF SetTextColor(HDC hdc, COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return CLR_INVALID;
    COLORREF old = d->text;
    d->text = color & 0xFFFFFF;
    return old;
}

COLORREF GetTextColor(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    return d ? d->text : CLR_INVALID;
}

// StretchBlt uses this colour too: on the destination it replaces the 1 bits of a monochrome
// source, and on a colour source it marks the pixels that turn white in a monochrome copy.
COLORREF SetBkColor(HDC hdc, COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return CLR_INVALID;
    COLORREF old = d->background;
    d->background = color & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC hdc) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    return d ? d->background : CLR_INVALID;
}

// Returns the previous mode, or 0 for a bad DC or mode, in which case nothing changes.
int SetBkMode(HDC hdc, int mode) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int old = d->bkMode;
    d->bkMode = mode;
    return old;
}

// A null brush paints nothing but still counts as success; 0 means a bad DC, rectangle or brush.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Bitmap* b = surface(dc(hdc));
    Object* o = object(brush);
    if (b == nullptr || rect == nullptr || o == nullptr || o->kind != Kind::Brush)
        return 0;
    if (!o->null)
        fill(*b, *rect, o->color);
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (rect == nullptr)
        return 0;
    // The four strips are one pixel thick and lie inside the rectangle, whose right and bottom are
    // excluded: from 0 to 10 the right strip is column 9. The corners are painted twice in the
    // same colour.
    RECT edges[4] = {{rect->left, rect->top, rect->right, rect->top + 1},
                     {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                     {rect->left, rect->top, rect->left + 1, rect->bottom},
                     {rect->right - 1, rect->top, rect->right, rect->bottom}};
    for (const RECT& e : edges) {
        if (!FillRect(hdc, &e, brush))
            return 0;
    }
    return 1;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    Bitmap* b = surface(d);
    if (b == nullptr)
        return FALSE;
    Object* brush = object(d->brush);
    Object* pen = object(d->pen);
    // With a visible pen the inside shrinks by one pixel a side to leave room for the border. A
    // box from 0 to 10 is filled from 1 to 8 and framed at 0 and 9; with a null pen the fill
    // covers 0 to 9.
    int inset = (pen && !pen->null) ? 1 : 0;
    if (brush && !brush->null)
        fill(*b, RECT{left + inset, top + inset, right - inset, bottom - inset}, brush->color);
    if (inset) {
        fill(*b, RECT{left, top, right, top + 1}, pen->color);
        fill(*b, RECT{left, bottom - 1, right, bottom}, pen->color);
        fill(*b, RECT{left, top, left + 1, bottom}, pen->color);
        fill(*b, RECT{right - 1, top, right, bottom}, pen->color);
    }
    return TRUE;
}

// The position is kept per DC and is where the next LineTo starts. Nothing is drawn.
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return FALSE;
    if (previous != nullptr)
        *previous = d->position;
    d->position = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    Bitmap* b = surface(d);
    if (b == nullptr)
        return FALSE;
    Object* pen = object(d->pen);
    // Bresenham's line, the end point excluded.
    int x0 = d->position.x, y0 = d->position.y;
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    // The error term decides which axis steps. From (0,0) to (3,1) it starts at 3 - 1 = 2, and the
    // pixels drawn are (0,0), (1,0) and (2,1).
    int err = dx + dy;
    // Testing before drawing leaves out the end point, so joined lines do not paint their shared
    // point twice, and a line of no length draws nothing.
    while (!(x0 == x && y0 == y)) {
        if (pen && !pen->null)
            put(*b, x0, y0, pen->color);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    // The position moves even with a null pen, so a chain of LineTo calls stays in step.
    d->position = POINT{x, y};
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Bitmap* b = surface(dc(hdc));
    if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height)
        return CLR_INVALID;
    put(*b, x, y, color);
    // Reads the pixel back because put() may have changed the colour to black or white or a
    // palette colour, or skipped it at the clip box. The answer is what the bitmap really holds.
    return get(*b, x, y);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    Bitmap* b = surface(dc(hdc));
    if (b == nullptr || x < 0 || y < 0 || x >= b->width || y >= b->height)
        return CLR_INVALID;
    return get(*b, x, y);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* dd = dc(dest);
    Bitmap* db = surface(dd);
    if (db == nullptr)
        return FALSE;
    // These operations need no source, so they are handled before the source is looked up, and a
    // null source DC is accepted.
    if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) {
        Object* brush = object(dd->brush);
        COLORREF c = rop == BLACKNESS   ? 0
                     : rop == WHITENESS ? kWhite
                                        : (brush && !brush->null ? brush->color : kWhite);
        fill(*db, RECT{x, y, x + width, y + height}, c);
        return TRUE;
    }
    if (rop != SRCCOPY)
        return FALSE;
    DeviceContext* sd = dc(source);
    Bitmap* sb = surface(sd);
    // Sizes of zero or less are refused, so there is no mirrored copy.
    if (sb == nullptr || width <= 0 || height <= 0 || sw <= 0 || sh <= 0)
        return FALSE;
    // The destination draws; pixels of a palette device's surface are device colours already.
    gdi().drawing = Drawing{dd, db, !paletteDevice(sd)};
    const bool halftone = dd->stretchMode == HALFTONE;
    // Copied through a buffer, so that a DC may copy onto itself.
    std::vector<COLORREF> out(static_cast<size_t>(width) * static_cast<size_t>(height), CLR_INVALID);
    for (int row = 0; row < height; ++row) {
        const Span rows = sourceSpan(row, height, sh, halftone);
        for (int col = 0; col < width; ++col) {
            const Span cols = sourceSpan(col, width, sw, halftone);
            Average average;
            for (int y = sy + rows.first; y < sy + rows.last; ++y) {
                for (int x = sx + cols.first; x < sx + cols.last; ++x) {
                    // Parts of the source area outside the bitmap add nothing to the average,
                    // rather than darkening it.
                    if (x < 0 || y < 0 || x >= sb->width || y >= sb->height)
                        continue;
                    COLORREF c = get(*sb, x, y);
                    // Conversion happens per source pixel, before averaging, so a shrunken
                    // monochrome picture blends the text and background colours.
                    if (sb->bitsPerPixel == 1 && db->bitsPerPixel != 1) {
                        c = c == 0 ? dd->text : dd->background; // monochrome: 0 bits take the text colour
                    } else if (sb->bitsPerPixel != 1 && db->bitsPerPixel == 1) {
                        // The match with the source DC's background must be exact; this is how a
                        // mask is made from a picture with a plain background.
                        c = c == sd->background ? kWhite : 0; // colour to monochrome: the background is white
                    }
                    average.add(c);
                }
            }
            if (!average.empty())
                out[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)] =
                    average.color();
        }
    }
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < width; ++col) {
            COLORREF c =
                out[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)];
            // Targets whose source lay wholly outside the bitmap keep their old picture.
            if (c != CLR_INVALID)
                put(*db, x + col, y + row, c);
        }
    }
    return TRUE;
}

// A copy at equal sizes, so StretchBlt's rules on operations, clipping and monochrome conversion
// hold here as well.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

int GetDeviceCaps(HDC hdc, int index) {
    std::lock_guard<std::recursive_mutex> lock(gdi().mutex);
    DeviceContext* d = dc(hdc);
    if (d == nullptr)
        return 0;
    // Window and screen DCs answer as a palette device when that display mode is on, while memory
    // DCs still answer by their bitmap.
    const bool palette = paletteDevice(d);
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    case BITSPIXEL: {
        // The surface behind a palette DC is stored with 32 bits; 8 is what the program is told.
        if (palette)
            return 8;
        Bitmap* b = surface(d);
        // A new memory DC answers 1 here, because it still holds the monochrome stock bitmap.
        return b ? b->bitsPerPixel : 32;
    }
    case NUMCOLORS: {
        // The static colours of a palette device; true-colour surfaces answer -1; a monochrome
        // bitmap has two colours.
        if (palette)
            return 20;
        Bitmap* b = surface(d);
        return b != nullptr && b->bitsPerPixel == 1 ? 2 : -1;
    }
    case SIZEPALETTE:
        return palette ? kSystemSlots : 0;
    case NUMRESERVED:
        return palette ? 20 : 0;
    case RASTERCAPS:
        // RC_PALETTE is how a program learns that it should create and use a palette, so it must
        // agree with paletteDevice().
        return RC_BITBLT | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
    default:
        return 0;
    }
}

} // extern "C"
