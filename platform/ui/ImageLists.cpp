// Bitmap resources and image lists.

#include "platform/ui/commctrl.h"

#include "platform/ui/BmpReader.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include "platform/base/LastError.h"

#include <algorithm>

#include <map>
#include <mutex>
#include <vector>

namespace {

// Keeps image lists as plain pixel arrays in one process-wide table and hands out number-like
// handles to them. A bitmap resource is decoded into a GDI bitmap, read back pixel by pixel, cut
// into cells of equal size and later drawn cell by cell, skipping the mask colour. One mutex
// guards the table, and each exported list function takes it for itself, so none may be called
// while it is held. Pixels are copied in and out, so a list depends on no bitmap after an add.
struct ImageList {
    int cx = 0;
    int cy = 0;
    COLORREF mask = CLR_NONE;
    std::vector<std::vector<COLORREF>> images; // each cx × cy, top-down
};

struct Lists {
    std::mutex mutex;
    std::map<uintptr_t, ImageList> lists;
    // Handles only count up and are not reused, so a destroyed list's handle finds nothing instead
    // of a newer list.
    uintptr_t next = 0x60000;
};

Lists& lists() {
    // Allocated once and not freed, so that code running during static destruction can still reach
    // the table.
    static Lists* l = new Lists();
    return *l;
}

// The caller must hold the mutex, and keep it for as long as it uses the pointer: an erase from
// another thread would leave it dangling.
ImageList* find(HIMAGELIST h) {
    auto it = lists().lists.find(reinterpret_cast<uintptr_t>(h));
    return it == lists().lists.end() ? nullptr : &it->second;
}

// The pixels of a bitmap, read through a memory DC.
bool readPixels(HBITMAP bitmap, int& w, int& h, std::vector<COLORREF>& px) {
    BITMAP bm{};
    if (GetObjectA(bitmap, sizeof bm, &bm) != static_cast<int>(sizeof bm))
        return false;
    w = bm.bmWidth;
    h = bm.bmHeight;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    if (old == nullptr) {
        DeleteDC(dc);
        return false;
    }
    px.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = GetPixel(dc, x, y);
    }
    // The bitmap has to leave the DC before the caller can delete it or select it elsewhere.
    SelectObject(dc, old);
    DeleteDC(dc);
    return true;
}

} // namespace

extern "C" {

// Yields a monochrome bitmap for 1-bit sources and a 32-bit one for all others. The caller owns
// the result and frees it with DeleteObject.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name) {
    HRSRC resource = FindResourceA(instance, name, MAKEINTRESOURCEA(2));
    if (resource == nullptr)
        return nullptr;
    HGLOBAL data = LoadResource(instance, resource);
    const auto* bytes = static_cast<const uint8_t*>(data ? LockResource(data) : nullptr);
    sdui::DecodedBitmap decoded;
    std::string error;
    if (bytes == nullptr ||
        !sdui::BmpReader::decode(bytes, SizeofResource(instance, resource), decoded, error)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    if (decoded.bitsPerPixel == 1) {
        // CreateBitmap expects rows padded to 16 bits: a width of 17 gives (17 + 15) / 16 = 2
        // words, so 4 bytes.
        size_t stride = ((static_cast<size_t>(decoded.width) + 15) / 16) * 2;
        std::vector<uint8_t> bits(stride * static_cast<size_t>(decoded.height), 0);
        for (int y = 0; y < decoded.height; ++y) {
            for (int x = 0; x < decoded.width; ++x) {
                COLORREF c = decoded.pixels[static_cast<size_t>(y) * static_cast<size_t>(decoded.width) +
                                            static_cast<size_t>(x)];
                int luma = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
                // Bright pixels become set bits, leftmost pixel in the highest bit: x = 10 lands
                // in byte 1 as 0x80 >> 2 = 0x20.
                if (luma >= 128)
                    bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) / 8] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        return CreateBitmap(decoded.width, decoded.height, 1, 1, bits.data());
    }
    std::vector<uint8_t> bgra(decoded.pixels.size() * 4);
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
        COLORREF c = decoded.pixels[i];
        // COLORREF keeps red in its low byte, while 32-bit bitmap rows start with blue, hence the
        // swap. The fourth byte stays 0.
        bgra[4 * i] = GetBValue(c);
        bgra[4 * i + 1] = GetGValue(c);
        bgra[4 * i + 2] = GetRValue(c);
    }
    return CreateBitmap(decoded.width, decoded.height, 1, 32, bgra.data());
}

// The flags and both counts are ignored, since the vector grows as images are added.
HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
    if (cx < 1 || cy < 1 || cx > 4096 || cy > 4096)
        return nullptr;
    std::lock_guard<std::mutex> lock(lists().mutex);
    uintptr_t v = lists().next++;
    ImageList l;
    l.cx = cx;
    l.cy = cy;
    lists().lists[v] = std::move(l);
    return reinterpret_cast<HIMAGELIST>(v);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask) {
    int w = 0, h = 0;
    std::vector<COLORREF> px;
    if (!readPixels(bitmap, w, h, px))
        return -1;
    // Locked only after the pixels are read, which keeps the slow GDI work outside the mutex.
    std::lock_guard<std::mutex> lock(lists().mutex);
    ImageList* l = find(list);
    if (l == nullptr || w < l->cx)
        return -1;
    int first = static_cast<int>(l->images.size());
    // The mask belongs to the whole list, so each add replaces it for the earlier images too.
    // CLR_DEFAULT takes the top-left pixel.
    l->mask = mask == CLR_DEFAULT ? px.empty() ? CLR_NONE : px[0] : mask;
    // Only whole cells count: a bitmap 50 wide with cx = 16 gives cells at 0, 16 and 32, and its
    // last 2 columns are dropped.
    for (int start = 0; start + l->cx <= w; start += l->cx) {
        std::vector<COLORREF> image(static_cast<size_t>(l->cx) * static_cast<size_t>(l->cy), l->mask);
        // Rows beyond cy are cut off; where the bitmap is shorter, the cell keeps its mask fill.
        for (int y = 0; y < std::min(h, l->cy); ++y) {
            for (int x = 0; x < l->cx; ++x) {
                image[static_cast<size_t>(y) * static_cast<size_t>(l->cx) + static_cast<size_t>(x)] =
                    px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(start + x)];
            }
        }
        l->images.push_back(std::move(image));
    }
    return first;
}

// The separate mask bitmap is ignored, and passing CLR_NONE turns off transparency for the entire
// list.
int ImageList_Add(HIMAGELIST list, HBITMAP bitmap, HBITMAP) {
    return ImageList_AddMasked(list, bitmap, CLR_NONE);
}

HIMAGELIST ImageList_LoadImageA(HINSTANCE instance, LPCSTR name, int cx, int grow, COLORREF mask, UINT,
                                UINT) {
    HBITMAP bitmap = LoadBitmapA(instance, name);
    if (bitmap == nullptr)
        return nullptr;
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    HIMAGELIST list =
        ImageList_Create(cx, bm.bmHeight, ILC_COLOR32 | (mask != CLR_NONE ? ILC_MASK : 0), 1, grow);
    // Fails, for example, when the bitmap is narrower than cx; the still empty list is then
    // removed.
    if (list != nullptr && ImageList_AddMasked(list, bitmap, mask) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    DeleteObject(bitmap);
    return list;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    std::lock_guard<std::mutex> lock(lists().mutex);
    ImageList* l = find(list);
    return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    std::lock_guard<std::mutex> lock(lists().mutex);
    ImageList* l = find(list);
    if (l == nullptr || cx == nullptr || cy == nullptr)
        return FALSE;
    *cx = l->cx;
    *cy = l->cy;
    return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
    std::lock_guard<std::mutex> lock(lists().mutex);
    ImageList* l = find(list);
    if (l == nullptr || info == nullptr || index < 0 || index >= static_cast<int>(l->images.size()))
        return FALSE;
    *info = IMAGEINFO{};
    // Each image is stored on its own, so the rectangle starts at 0,0 whatever the index.
    info->rcImage = RECT{0, 0, l->cx, l->cy};
    return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT) {
    std::vector<COLORREF> image;
    int cx = 0, cy = 0;
    COLORREF mask = CLR_NONE;
    {
        std::lock_guard<std::mutex> lock(lists().mutex);
        ImageList* l = find(list);
        if (l == nullptr || index < 0 || index >= static_cast<int>(l->images.size()))
            return FALSE;
        // Copied so that drawing runs without the lock and a concurrent destroy cannot pull the
        // pixels away.
        image = l->images[static_cast<size_t>(index)];
        cx = l->cx;
        cy = l->cy;
        mask = l->mask;
    }
    for (int row = 0; row < cy; ++row) {
        for (int col = 0; col < cx; ++col) {
            COLORREF c = image[static_cast<size_t>(row) * static_cast<size_t>(cx) + static_cast<size_t>(col)];
            // Only the low 24 bits of the mask hold colour, so the high byte is stripped before
            // comparing.
            if (mask != CLR_NONE && c == (mask & 0xFFFFFF))
                continue; // transparent
            SetPixel(hdc, x + col, y + row, c);
        }
    }
    return TRUE;
}

// An unknown or already destroyed handle gives FALSE.
BOOL ImageList_Destroy(HIMAGELIST list) {
    std::lock_guard<std::mutex> lock(lists().mutex);
    return lists().lists.erase(reinterpret_cast<uintptr_t>(list)) > 0 ? TRUE : FALSE;
}

} // extern "C"
