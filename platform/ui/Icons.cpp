// Icons and cursors: icon files (Microsoft's ICONDIR layout) of PNG images, a handle table, and
// drawing through the ARGB pictures of platform/ui.

#include "platform/ui/icons.h"

#include "platform/base/LastError.h"
#include "platform/ui/ArgbImage_internal.h"
#include "platform/ui/ui.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {

constexpr size_t kDirectoryBytes = 6; // reserved, type, count
constexpr size_t kEntryBytes = 16;
constexpr uint32_t kMaxIconSide = 256; // the largest side the icon format can state
constexpr int kSystemSide = 32;

// Icons and cursors share this record. An icon's hot spot stays (0, 0), and `shared` marks handles
// made by loadShared, which DestroyIcon leaves in place.
struct IconObject {
    sdui::ArgbImage image;
    POINT hotSpot{0, 0};
    bool shared = false;
};

// The mutex guards every field here. Map nodes do not move when others are added, so a found icon
// stays valid until it is erased.
struct IconTable {
    std::mutex mutex;
    std::map<uintptr_t, IconObject> icons;
    // Entries are never taken out. That holds because shared icons are never erased from `icons`,
    // so a handle found here is always alive.
    std::map<const void*, HICON> shared; // by resource data (or system number): one handle each
    // Handles count up and are not reused after a destroy, so a stale handle is simply not found.
    // Starting above zero keeps a valid handle distinct from null.
    uintptr_t next = 0x60000;
    HCURSOR cursor = nullptr;
    POINT pointer{0, 0};
};

// Made on first use and never deleted, so it still exists while static objects are destroyed at
// exit. It takes no lock itself: callers lock the mutex.
IconTable& table() {
    static IconTable* t = new IconTable();
    return *t;
}

// Little-endian and read byte by byte, so `p` needs no alignment: bytes 02 01 give 0x0102.
uint16_t word(const BYTE* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more shifted by
// 24 would not fit a signed int.
uint32_t dword(const BYTE* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

/// Reads the image of an icon file nearest to cx × cy; false when the file breaks its bounds, is
/// of the other kind, or the chosen image is no PNG of the size its entry states.
bool readIconFile(const BYTE* bytes, size_t size, bool icon, int cx, int cy, IconObject* out) {
    if (bytes == nullptr || size < kDirectoryBytes || word(bytes) != 0 || word(bytes + 2) != (icon ? 1 : 2))
        return false;
    const size_t count = word(bytes + 4);
    // Dividing the remaining bytes avoids multiplying an unchecked count. The size test above
    // keeps the subtraction from wrapping. A file of 38 bytes has room for (38 - 6) / 16 = 2
    // entries.
    if (count == 0 || count > (size - kDirectoryBytes) / kEntryBytes)
        return false;
    size_t best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < count; ++i) {
        const BYTE* e = bytes + kDirectoryBytes + i * kEntryBytes;
        // A side is one byte, so 0 stands for 256.
        const int w = e[0] == 0 ? 256 : e[0];
        const int h = e[1] == 0 ? 256 : e[1];
        // With no wanted width every distance is 0 and the first entry wins. For 32 x 32, entries
        // of 16 x 16 and 48 x 48 both score 32, and the strict comparison below keeps whichever is
        // listed first.
        const long distance =
            cx <= 0 ? 0 : std::labs(static_cast<long>(w) - cx) + std::labs(static_cast<long>(h) - cy);
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    const BYTE* e = bytes + kDirectoryBytes + best * kEntryBytes;
    const uint32_t length = dword(e + 8);
    const uint32_t offset = dword(e + 12);
    // The offset is tested first so that `size - offset` cannot wrap; adding offset and length
    // instead could overflow 32 bits.
    if (offset > size || length > size - offset)
        return false;
    sdui::ArgbImage image;
    if (sdui::decodePng(bytes + offset, length, kMaxIconSide, &image) != sdui::PngDecode::Ok)
        return false;
    const uint32_t w = e[0] == 0 ? 256 : e[0];
    const uint32_t h = e[1] == 0 ? 256 : e[1];
    // The entry was chosen by its stated size, so the decoded picture has to agree with it.
    if (image.width != w || image.height != h)
        return false;
    // From here `out` is changed even if the hot spot test below fails, so callers must discard
    // the object when the answer is false.
    out->image = std::move(image);
    // A cursor's entry holds its hot spot where an icon's holds planes and bit count.
    out->hotSpot = icon ? POINT{0, 0} : POINT{word(e + 4), word(e + 6)};
    // The words are unsigned, so only the upper bound needs testing: in a 32-pixel cursor 31 is
    // accepted and 32 is refused.
    if (!icon && (out->hotSpot.x >= static_cast<LONG>(w) || out->hotSpot.y >= static_cast<LONG>(h)))
        return false;
    return true;
}

// The caller holds the table's mutex, which covers both the counter and the map.
HICON addIcon(IconObject icon) {
    IconTable& t = table();
    const uintptr_t handle = t.next++;
    t.icons[handle] = std::move(icon);
    return reinterpret_cast<HICON>(handle);
}

// The caller holds the table's mutex and must copy what it needs before letting go, since
// DestroyIcon may erase the entry afterwards.
const IconObject* findIcon(HICON icon) {
    auto it = table().icons.find(reinterpret_cast<uintptr_t>(icon));
    return it == table().icons.end() ? nullptr : &it->second;
}

constexpr uint32_t kErrorRed = 0xFFD03020;
constexpr uint32_t kNoteBlue = 0xFF1E64C8;
constexpr uint32_t kWarningYellow = 0xFFF8C828;

// Marks of the system icons, 5 x 7 cells, a row a string ('#' inked).
constexpr const char* kQuestionMark[7] = {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
constexpr const char* kExclamationMark[7] = {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."};
constexpr const char* kLetterI[7] = {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."};

/// A disc filling the 32-pixel picture, one pixel in from its edges.
template <typename Put> void disc(Put put, uint32_t argb) {
    // The middle lies between pixels 15 and 16, so doubled distances keep the sums in whole
    // numbers, and the radius of 15 becomes 30. Pixel (1, 15) gives 29² + 1² = 842, inside 900;
    // the corner (1, 1) gives 1682 and stays clear.
    for (int y = 1; y < 31; ++y) {
        for (int x = 1; x < 31; ++x) {
            const int dx = 2 * x + 1 - 32, dy = 2 * y + 1 - 32; // twice the distance from the middle
            if (dx * dx + dy * dy <= 30 * 30)
                put(x, y, argb);
        }
    }
}

/// A mark at (left, top), each cell `scale` pixels square.
template <typename Put>
void glyph(Put put, const char* const (&rows)[7], int scale, int left, int top, uint32_t argb) {
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
            if (rows[r][c] != '#')
                continue;
            for (int y = 0; y < scale; ++y) {
                for (int x = 0; x < scale; ++x)
                    put(left + c * scale + x, top + r * scale + y, argb);
            }
        }
    }
}

/// The built-in pictures of the system icons and cursors: simple shapes on transparency.
bool systemPicture(WORD number, bool icon, IconObject* out) {
    // The blank picture is set up before the number is looked at, so an unknown number still
    // changes `out`.
    sdui::ArgbImage& image = out->image;
    image.width = kSystemSide;
    image.height = kSystemSide;
    image.argb.assign(static_cast<size_t>(kSystemSide) * kSystemSide, 0);
    // There is no bounds check: each shape below must keep its coordinates within 0 to 31.
    auto put = [&image](int x, int y, uint32_t argb) {
        image.argb[static_cast<size_t>(y) * kSystemSide + x] = argb;
    };
    constexpr uint32_t kBlack = 0xFF000000;
    constexpr uint32_t kWhite = 0xFFFFFFFF;
    if (icon) {
        switch (number) {
        case OIC_SAMPLE:
            // A window: a white page under a blue title bar, black edges.
            for (int y = 2; y < 30; ++y) {
                for (int x = 2; x < 30; ++x) {
                    const bool edge = x == 2 || y == 2 || x == 29 || y == 29;
                    put(x, y, edge ? kBlack : y < 8 ? 0xFF0054A0 : kWhite);
                }
            }
            return true;
        case OIC_HAND:
            // A red disc crossed by a white X.
            disc(put, kErrorRed);
            // Two strokes three pixels wide; 31 - i mirrors the first, so both span columns 8 to
            // 23.
            for (int i = 9; i <= 22; ++i) {
                for (int t = -1; t <= 1; ++t) {
                    put(i + t, i, kWhite);
                    put(31 - i + t, i, kWhite);
                }
            }
            return true;
        case OIC_QUES:
            disc(put, kNoteBlue);
            // At scale 3 the mark is 15 x 21 pixels, so it covers columns 9 to 23 and rows 6 to
            // 26, about the middle of the disc.
            glyph(put, kQuestionMark, 3, 9, 6, kWhite);
            return true;
        case OIC_NOTE:
            disc(put, kNoteBlue);
            glyph(put, kLetterI, 3, 9, 6, kWhite);
            return true;
        case OIC_BANG:
            // A yellow triangle edged in black, a black ! in it.
            for (int y = 3; y < 30; ++y) {
                // The triangle widens by a pixel on each side every two rows: row 3 covers columns
                // 15 and 16, row 29 covers 2 to 29.
                const int half = (y - 3) / 2 + 1;
                for (int x = 16 - half; x < 16 + half; ++x) {
                    // The edge is two pixels thick, so the rows at the tip, up to four pixels
                    // wide, come out wholly black.
                    const bool edge = x <= 16 - half + 1 || x >= 16 + half - 2 || y >= 28;
                    put(x, y, edge ? kBlack : kWarningYellow);
                }
            }
            glyph(put, kExclamationMark, 2, 11, 12, kBlack);
            return true;
        default:
            return false;
        }
    }
    switch (number) {
    case OCR_NORMAL: // an arrow pointing up and left, hot spot at its tip
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x <= y; ++x)
                put(x, y, x == 0 || x == y || y == 15 ? kBlack : kWhite);
        }
        out->hotSpot = {0, 0};
        return true;
    case OCR_CROSS: // a thin cross, hot spot at its centre
        for (int i = 4; i < 28; ++i) {
            put(i, 16, kBlack);
            put(16, i, kBlack);
        }
        out->hotSpot = {16, 16};
        return true;
    case OCR_IBEAM:
        for (int y = 6; y < 26; ++y)
            put(16, y, kBlack);
        for (int x = 13; x < 20; ++x) {
            put(x, 6, kBlack);
            put(x, 25, kBlack);
        }
        out->hotSpot = {16, 16};
        return true;
    case OCR_WAIT: // an hourglass
        for (int y = 4; y < 28; ++y) {
            // The half width shrinks from 14 at row 4 to 2 at row 16, then grows to 13 at row 27,
            // which keeps columns within 2 to 30.
            const int half = y < 16 ? 16 - y + 2 : y - 16 + 2;
            for (int x = 16 - half; x <= 16 + half; ++x)
                put(x, y, x == 16 - half || x == 16 + half || y == 4 || y == 27 ? kBlack : kWhite);
        }
        out->hotSpot = {16, 16};
        return true;
    default:
        return false;
    }
}

HICON loadShared(HINSTANCE instance, LPCSTR name, bool icon) {
    IconTable& t = table();
    // Held from lookup to insertion, so two threads asking for the same picture get the same
    // handle.
    std::lock_guard<std::mutex> lock(t.mutex);
    if (instance == nullptr) {
        // Without an instance the name is a number carried in the pointer, not a string. Doubling
        // it leaves the low bit to tell the kinds apart: number 5 gives key 11 as an icon and 10
        // as a cursor.
        const uintptr_t number = reinterpret_cast<uintptr_t>(name);
        // System pictures are keyed by number; icons and cursors apart.
        const void* key = reinterpret_cast<const void*>(number * 2 + (icon ? 1 : 0));
        if (auto it = t.shared.find(key); it != t.shared.end())
            return it->second;
        IconObject object;
        // The range is tested before the cast to WORD, which would otherwise turn 0x10001 into 1.
        if (number > 0xFFFF || !systemPicture(static_cast<WORD>(number), icon, &object)) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        object.shared = true;
        return t.shared[key] = addIcon(std::move(object));
    }
    HRSRC found = FindResourceA(instance, name, icon ? RT_ICON : RT_CURSOR);
    if (found == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const void* data = LockResource(LoadResource(instance, found));
    if (auto it = t.shared.find(data); it != t.shared.end())
        return it->second;
    IconObject object;
    // The size is settled at the first load, as later loads return the same handle.
    const int side = GetSystemMetrics(SM_CXICON);
    if (data == nullptr || !readIconFile(static_cast<const BYTE*>(data), SizeofResource(instance, found),
                                         icon, side, side, &object)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    object.shared = true;
    // Recorded only after success, so a failed load is tried afresh next time.
    return t.shared[data] = addIcon(std::move(object));
}

} // namespace

extern "C" {

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    return loadShared(instance, name, true);
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    return loadShared(instance, name, false);
}

HICON SdCreateIconFromFile(const BYTE* bytes, DWORD size, BOOL icon, int cx, int cy) {
    IconObject object;
    // Decoding happens before the lock is taken, so other threads are not held up by it. The new
    // icon is not shared, and DestroyIcon really frees it.
    if (!readIconFile(bytes, size, icon != FALSE, cx, cy, &object)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(table().mutex);
    return addIcon(std::move(object));
}

BOOL DestroyIcon(HICON icon) {
    IconTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
    if (it == t.icons.end()) {
        SetLastError(ERROR_INVALID_ICON_HANDLE);
        return FALSE;
    }
    // A shared icon survives and the call still reports success, because other holders have the
    // same handle.
    if (!it->second.shared) {
        // Clearing the current cursor keeps GetCursor from answering a destroyed handle.
        if (t.cursor == icon)
            t.cursor = nullptr;
        t.icons.erase(it);
    }
    return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) {
    return DestroyIcon(cursor);
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
    sdui::ArgbImage image;
    {
        std::lock_guard<std::mutex> lock(table().mutex);
        const IconObject* found = findIcon(icon);
        if (found == nullptr) {
            SetLastError(ERROR_INVALID_ICON_HANDLE);
            return FALSE;
        }
        image = found->image; // drawn without the table's lock: drawing takes the GDI's
    }
    if (hdc == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if ((flags & DI_IMAGE) == 0)
        return TRUE; // the mask alone changes nothing on a surface without one
    // Each side falls back to the picture's own separately: a 32 x 32 icon drawn with cx 48 and cy
    // 0 becomes 48 x 32.
    const int width = cx > 0 ? cx : static_cast<int>(image.width);
    const int height = cy > 0 ? cy : static_cast<int>(image.height);
    sdui::drawArgb(hdc, image, x, y, width, height);
    return TRUE;
}

BOOL SdGetIconSize(HICON icon, SIZE* size) {
    std::lock_guard<std::mutex> lock(table().mutex);
    const IconObject* found = findIcon(icon);
    if (found == nullptr || size == nullptr)
        return FALSE;
    *size = SIZE{static_cast<LONG>(found->image.width), static_cast<LONG>(found->image.height)};
    return TRUE;
}

BOOL SdGetCursorHotSpot(HCURSOR cursor, POINT* hotSpot) {
    std::lock_guard<std::mutex> lock(table().mutex);
    const IconObject* found = findIcon(cursor);
    if (found == nullptr || hotSpot == nullptr)
        return FALSE;
    *hotSpot = found->hotSpot;
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    IconTable& t = table();
    std::lock_guard<std::mutex> lock(t.mutex);
    HCURSOR previous = t.cursor;
    // An unknown handle clears the cursor just as null does, so the stored one always names a live
    // entry.
    t.cursor = cursor != nullptr && findIcon(cursor) != nullptr ? cursor : nullptr;
    return previous;
}

BOOL GetCursorPos(LPPOINT point) {
    if (point == nullptr)
        return FALSE;
    // The position is whatever SetCursorPos last stored, or (0, 0) before any call.
    std::lock_guard<std::mutex> lock(table().mutex);
    *point = table().pointer;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    std::lock_guard<std::mutex> lock(table().mutex);
    // Stored as given, without clamping to a screen.
    table().pointer = POINT{x, y};
    return TRUE;
}

HCURSOR GetCursor() {
    std::lock_guard<std::mutex> lock(table().mutex);
    return table().cursor;
}

} // extern "C"
