// Icon and cursor files over arbitrary bytes: byte 0 picks icon or cursor and the size asked
// for; the rest is the file. A made icon is drawn (into a small surface) and destroyed.

#include <cstddef>
#include <cstdint>

#include "platform/ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool icon = (data[0] & 1) == 0;
    const int side = data[0] >> 1;
    HICON made =
        SdCreateIconFromFile(data + 1, static_cast<DWORD>(size - 1), icon ? TRUE : FALSE, side, side);
    if (made != nullptr) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DrawIconEx(dc, -2, -2, made, 12, 12, 0, nullptr, DI_NORMAL);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        DestroyIcon(made);
    }
    return 0;
}
