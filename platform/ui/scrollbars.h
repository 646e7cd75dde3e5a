#pragma once
// The standard scroll bars of a window (SB_HORZ, SB_VERT). Each keeps its range, page, position
// and thumb-track position. A bar is shown when its range grows wider than its page (or by
// ShowScrollBar) and then takes its room from the client area at the right or the bottom; it
// goes again when the range fits the page, unless SIF_DISABLENOSCROLL keeps it, disabled. The
// WS_HSCROLL and WS_VSCROLL styles follow the bars shown. A window created with those styles
// shows no bar until the scroll-bar calls show one (as a list box shows its bar only when needed).
// Each bar has an arrow button at both ends (SM_CYVSCROLL long on a vertical bar, SM_CXHSCROLL
// on a horizontal one) and its track between them. A press of the left button on a window's bar
// (WM_NCLBUTTONDOWN with HTHSCROLL or HTVSCROLL) works it as a person does until the release.
// A script scrolls through ScriptedUser::scroll, which sends WM_HSCROLL or WM_VSCROLL.

#include "platform/base/WinTypes.h"
#include "platform/ui/UiConstants.h"

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_CTL = 2;
constexpr int SB_BOTH = 3;

// Scroll request codes (LOWORD of WM_HSCROLL and WM_VSCROLL's wParam).
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// The scroll-bar control ("ScrollBar"): a bar of its own whose requests its parent hears as
// WM_HSCROLL or WM_VSCROLL with the control in lParam; the scroll-bar calls take it as SB_CTL.
constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;
constexpr UINT SBM_SETPOS = 0x00E0; // wParam the position; answers the previous one
constexpr UINT SBM_GETPOS = 0x00E1;
constexpr UINT SBM_SETRANGE = 0x00E2;      // wParam min, lParam max; answers the previous position
constexpr UINT SBM_GETRANGE = 0x00E3;      // wParam, lParam: LPINT min and max
constexpr UINT SBM_ENABLE_ARROWS = 0x00E4; // ESB_ENABLE_BOTH or ESB_DISABLE_BOTH
constexpr UINT SBM_SETRANGEREDRAW = 0x00E6;
constexpr UINT SBM_SETSCROLLINFO = 0x00E9; // lParam LPCSCROLLINFO; answers the position
constexpr UINT SBM_GETSCROLLINFO = 0x00EA; // lParam LPSCROLLINFO

constexpr UINT ESB_ENABLE_BOTH = 0x0000;
constexpr UINT ESB_DISABLE_BOTH = 0x0003;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

extern "C" {
/// Sets what fMask names of the bar: the page is cut to the range's size, the position to
/// min .. max - page + 1. Answers the new position; 0 for a bad window or bar.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
/// Fills what fMask names; FALSE for a bad window or bar, or a size field that is not the record's.
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
/// Answers the previous position.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
/// Shows or hides SB_HORZ, SB_VERT or SB_BOTH.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
/// ESB_ENABLE_BOTH or ESB_DISABLE_BOTH for SB_HORZ, SB_VERT or SB_BOTH; FALSE when nothing changed.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
/// Moves the window's drawing by dx, dy (headless: the window is marked for repainting).
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip);
/// Whether the bar is shown and whether it takes input, for pictures and the scripted user.
BOOL SdIsScrollBarShown(HWND hwnd, int bar);
BOOL SdIsScrollBarEnabled(HWND hwnd, int bar);
}
