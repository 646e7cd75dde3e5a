#pragma once
// Icons and cursors. An icon or cursor resource (ICON, CURSOR in a resource script) is a file in
// the icon-file format (ICONDIR with 16-byte entries; type 1 icon, 2 cursor whose entries carry
// the hot spot) whose images are PNG files, as the format allows; images stored as DIBs are not
// read. An icon is drawn with its alpha. The cursor is one for the process: headless, it is state
// that the window pictures can show, nothing more.

#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"
#include "platform/ui/UiConstants.h"

// System icons and cursors: LoadIconA/LoadCursorA with no instance and MAKEINTRESOURCEA of one
// of these numbers. (The IDC_ names of the system cursors are left out: the products' own
// resource headers use them for controls.)
constexpr WORD OIC_SAMPLE = 32512; // the application icon (IDI_APPLICATION)
constexpr WORD OIC_HAND = 32513;   // the stop sign of errors (IDI_HAND, IDI_ERROR)
constexpr WORD OIC_QUES = 32514;   // the question mark (IDI_QUESTION)
constexpr WORD OIC_BANG = 32515;   // the warning sign (IDI_EXCLAMATION, IDI_WARNING)
constexpr WORD OIC_NOTE = 32516;   // the information sign (IDI_ASTERISK, IDI_INFORMATION)
constexpr WORD OCR_NORMAL = 32512; // the arrow
constexpr WORD OCR_IBEAM = 32513;
constexpr WORD OCR_WAIT = 32514;
constexpr WORD OCR_CROSS = 32515;

/// Hit-test code of WM_SETCURSOR (LOWORD of lParam): the pointer is over the client area.
constexpr UINT HTCLIENT = 1;

constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_DEFAULTSIZE = 0x0008;

constexpr DWORD ERROR_INVALID_ICON_HANDLE = 1414;
constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;

extern "C" {
/// The icon resource `name` of the module (null: a system icon), at the size of SM_CXICON; the
/// same handle each time for one resource (a shared icon, not to be destroyed). Null with
/// ERROR_RESOURCE_NAME_NOT_FOUND when absent, ERROR_RESOURCE_DATA_NOT_FOUND when unreadable.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
/// As LoadIconA for a cursor resource (or a system cursor).
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
/// Makes an icon (or cursor) from a whole icon file in memory, choosing the image nearest to
/// cx × cy (0: the first image); the caller destroys it. Null with ERROR_INVALID_DATA when the
/// bytes are no icon file of PNG images or break its bounds.
HICON SdCreateIconFromFile(const BYTE* bytes, DWORD size, BOOL icon, int cx, int cy);
/// Frees an icon made by SdCreateIconFromFile; shared icons stay (TRUE).
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
/// Draws the icon at its own size.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
/// Draws the icon stretched to cx × cy (0 with DI_DEFAULTSIZE or alone: its own size).
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flickerFree, UINT flags);
/// The size of the icon's image; false for no icon.
BOOL SdGetIconSize(HICON icon, SIZE* size);
/// The hot spot of a cursor (0, 0 for an icon); false for no icon.
BOOL SdGetCursorHotSpot(HCURSOR cursor, POINT* hotSpot);
/// The pointer's place on the screen: headless, where SetCursorPos (or the scripted user's
/// ScriptedUser::moveMouse) put it last.
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
/// Sets the process's cursor; answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
}
