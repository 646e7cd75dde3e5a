#pragma once
// An About box as the programs build theirs: a picture (an owner-drawn static) over the whole dialog,
// then a version line and a legal-notice line in white over it, and an OK button that closes it.
// Shared by the window system's picture test and the display test, which check that the controls made
// after the picture show over it.

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include <cstdint>

namespace aboutbox {

inline const COLORREF kPicture = RGB(20, 40, 160);
constexpr uint32_t kPicturePixel = 0x1428A0; // kPicture as a picture's 0x00RRGGBB
constexpr int kVersion = 101;
constexpr int kLegal = 102;

inline INT_PTR CALLBACK aboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        HBRUSH brush = CreateSolidBrush(kPicture);
        FillRect(dis->hDC, &dis->rcItem, brush);
        DeleteObject(brush);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    case WM_COMMAND:
        DestroyWindow(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

/// The About box, made modeless; `style` adds to WS_POPUP | WS_CAPTION | WS_VISIBLE.
inline HWND createAboutBox(DWORD style = 0) {
    sdui::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | style;
    t.caption = "About";
    t.x = 50;
    t.y = 50;
    t.cx = 200;
    t.cy = 150;
    auto item = [&](const char* cls, const char* text, DWORD itemStyle, short x, short y, short cx, short cy,
                    int id) {
        sdui::DialogItemTemplate i;
        i.className = cls;
        i.text = text;
        i.style = WS_VISIBLE | itemStyle;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = id;
        t.items.push_back(i);
    };
    item("Static", "", SS_OWNERDRAW, 0, 0, 200, 150, 100);
    item("Static", "Version 1.0 WWWWWW", SS_LEFT, 10, 90, 120, 12, kVersion);
    item("Static", "Legal notice WWWWWW", SS_LEFT, 10, 110, 120, 12, kLegal);
    item("Button", "OK", BS_DEFPUSHBUTTON, 140, 130, 50, 14, IDOK);
    return CreateDialogIndirectParamA(nullptr, &t, nullptr, aboutProc, 0);
}

/// Pixels of `colour` inside the screen rectangle `in` of a picture whose top-left lies at `origin`
/// on the screen; white counts the light pixels of anti-aliased white text too.
inline int countColour(const sdui::WindowPicture& picture, POINT origin, RECT in, uint32_t colour) {
    int n = 0;
    for (LONG y = in.top; y < in.bottom; ++y) {
        for (LONG x = in.left; x < in.right; ++x) {
            const uint32_t v = picture.at(static_cast<int>(x - origin.x), static_cast<int>(y - origin.y));
            const bool light = ((v >> 16) & 0xFF) >= 128 && ((v >> 8) & 0xFF) >= 128; // white text, blended
            n += (colour == 0xFFFFFF ? light : v == colour) ? 1 : 0;
        }
    }
    return n;
}

} // namespace aboutbox
