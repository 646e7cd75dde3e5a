#pragma once
// The fixture and helpers of the focus suite, whose cases are in three files: a captioned window of
// the dialog class to put controls in, put back after each case with whatever the case changed (the
// scripted user, the screen's size, the UI language); the pump the cases run between their steps; the
// inspector that reads a modal window from inside its loop; and the procedure of the test's dialogs.

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include "platform/base/SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace sdtest {

/// Handles what is queued for this thread, as a message loop would.
inline void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = CreateWindowExA(0, "#32770", "Editing", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 400,
                                  120, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        pump();
        sdui::ScriptedUser::reset();
        sdui::setScreenSize(0, 0);
        SdSetUILanguage(0);
    }
    HWND window_ = nullptr;
};

/// What a window showing modally looked like, read from inside its loop: a message posted to the
/// inspector before the window opens is handled once it is up.
struct Inspected {
    HWND window = nullptr;
    RECT rect{};
    int focusId = -1;
    DWORD selStart = 99, selEnd = 99; // of the focused control, when an edit
    std::string cancel, no;           // texts of the IDCANCEL and IDNO buttons
    // Of a message box: the room its text needs at the width of its label, the label's client
    // area, and the lowest bottom of the label and the highest top of the buttons, in the box.
    RECT textNeeds{}, label{};
    LONG labelBottom = 0, buttonsTop = std::numeric_limits<LONG>::max(), buttonsRight = 0;
    LONG buttonsLeft = std::numeric_limits<LONG>::max();
    RECT client{};
};
inline Inspected gInspected;
inline constexpr UINT kInspect = WM_APP + 9;

inline LRESULT CALLBACK inspectorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kInspect)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    Inspected& i = gInspected;
    i = Inspected{};
    i.window = GetActiveWindow();
    GetWindowRect(i.window, &i.rect);
    HWND focus = GetFocus();
    i.focusId = focus != nullptr ? GetDlgCtrlID(focus) : 0;
    if (focus != nullptr)
        SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&i.selStart),
                     reinterpret_cast<LPARAM>(&i.selEnd));
    char text[64] = {};
    GetDlgItemTextA(i.window, IDCANCEL, text, sizeof text);
    i.cancel = text;
    text[0] = '\0';
    GetDlgItemTextA(i.window, IDNO, text, sizeof text);
    i.no = text;
    GetClientRect(i.window, &i.client);
    if (HWND label = GetDlgItem(i.window, 0xFFFF); label != nullptr) {
        GetClientRect(label, &i.label);
        char all[1024] = {};
        GetWindowTextA(label, all, sizeof all);
        i.textNeeds = RECT{0, 0, i.label.right, 0};
        HDC dc = GetDC(label);
        HGDIOBJ was = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
        DrawTextA(dc, all, -1, &i.textNeeds, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, was);
        ReleaseDC(label, dc);
        for (HWND c = GetWindow(i.window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT r{};
            GetWindowRect(c, &r);
            MapWindowPoints(nullptr, i.window, reinterpret_cast<POINT*>(&r), 2);
            if (c == label) {
                i.labelBottom = r.bottom;
            } else {
                i.buttonsTop = std::min(i.buttonsTop, r.top);
                i.buttonsRight = std::max(i.buttonsRight, r.right);
                i.buttonsLeft = std::min(i.buttonsLeft, r.left);
            }
        }
    }
    return 0;
}

/// A hidden window that inspects the active window when asked.
inline HWND inspector() {
    static HWND window = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = inspectorProc;
        wc.lpszClassName = "FocusTestInspector";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "FocusTestInspector", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
    }();
    return window;
}

// The controls of the dialogs the focus cases open, and what their procedure does.
inline constexpr int kName = 101, kOff = 102, kHidden = 103, kApply = 104, kNote = 105, kFixed = 106;

inline int gInitFocus = 0;         // WM_INITDIALOG: 0 answers TRUE; an id: focus it and answer FALSE
inline bool gDisableFirst = false; // WM_INITDIALOG disables the first tab stop
inline int gCancelled = 0;         // IDCANCEL commands heard
inline bool gEndAtOnce = false;    // ends the dialog from its first posted message
inline constexpr UINT kEnd = WM_APP + 3;

inline INT_PTR focusDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        if (gEndAtOnce)
            PostMessageA(dialog, kEnd, 0, 0);
        if (gDisableFirst)
            EnableWindow(GetDlgItem(dialog, kName), FALSE);
        if (gInitFocus == 0)
            return TRUE;
        SetFocus(GetDlgItem(dialog, gInitFocus));
        return FALSE;
    case kEnd:
        EndDialog(dialog, IDOK);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            ++gCancelled;
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace sdtest
