#pragma once
// The window system of the stand-in platform: windows, classes, message queues, timers,
// dialogs from templates, controls and message boxes. Windows are headless: they hold every
// state the system's code reads back (tree, styles, texts, rectangles, enabled and visible
// state, focus, capture), and the scripted user (ScriptedUser.h) stands in for the person at the
// screen. Window handles are 32-bit values.

#include "platform/base/WinError.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/MenuTemplate.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/gdi.h"
#include "platform/ui/icons.h"
#include "platform/ui/scrollbars.h"
#include "platform/ui/treeview.h"
#include "platform/ui/UiConstants.h"

typedef const sdui::DialogTemplate* LPCDLGTEMPLATEA;

constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;

// GetSystemMetrics indexes and SystemParametersInfoA actions.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYMENU = 15;
/// The client area of a full-screen window: the screen without a caption.
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYVSCROLL = 20; // the arrow buttons of a vertical bar: their height
constexpr int SM_CXHSCROLL = 21; // and of a horizontal one: their width
constexpr int SM_CYSMICON = 50;
constexpr UINT SPI_GETWORKAREA = 0x0030;

extern "C" {
// Classes.
/// Registers a window class; 0 with ERROR_CLASS_ALREADY_EXISTS when the name is taken.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
/// Removes a class registered before; FALSE with ERROR_CLASS_DOES_NOT_EXIST.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, LPWNDCLASSA windowClass);
int GetClassNameA(HWND hwnd, LPSTR className, int maxCount);

// Windows.
/// Creates a window: WM_NCCREATE, WM_CREATE (-1 fails the creation), WM_SIZE and WM_MOVE, and
/// WM_SHOWWINDOW when WS_VISIBLE is set. A child needs a parent and takes the menu argument as
/// its id; a pop-up's parent argument becomes its owner. Null on failure, with the last error.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
/// Destroys the window, its owned windows and its children (WM_DESTROY parent first,
/// WM_NCDESTROY children first), kills its timers and drops its queued messages.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
/// TRUE when the window and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);
/// Answers TRUE when the window was disabled before; sends WM_ENABLE on a change.
BOOL EnableWindow(HWND hwnd, BOOL enable);
/// Answers TRUE when the window was visible before.
BOOL ShowWindow(HWND hwnd, int command);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount);
int GetWindowTextLengthA(HWND hwnd);
/// The parent of a child window, the owner of a pop-up.
HWND GetParent(HWND hwnd);
/// Moves a child window under `newParent` (a pop-up: makes it the owner) and returns the parent
/// (owner) it had. Fails with null and ERROR_INVALID_PARAMETER, changing nothing, when `newParent`
/// is the window itself or a window under it.
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetTopWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDesktopWindow();
LONG GetWindowLongA(HWND hwnd, int index);
LONG SetWindowLongA(HWND hwnd, int index, LONG value);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
/// Calls `callback` for every top-level window, newest first, until it answers FALSE.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM param);
/// Calls `callback` for every descendant, depth first, until it answers FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC callback, LPARAM param);
/// The first top-level window whose class and text match (null arguments match anything).
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
HWND GetFocus();
/// Moves the focus (WM_KILLFOCUS, then WM_SETFOCUS); answers the window that had it.
HWND SetFocus(HWND hwnd);
HWND GetCapture();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetActiveWindow();
/// The window owned by `hwnd` (directly or through its owners) that was active last, while it is
/// still shown; `hwnd` itself when that was active last or it owns no such window. Null for no
/// window.
HWND GetLastActivePopup(HWND hwnd);
HWND SetActiveWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
/// Sends WM_PAINT when the window was invalidated.
BOOL UpdateWindow(HWND hwnd);
/// Invalidates (erasing) and paints at once; the RDW_* flags are accepted and that is what they ask here.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);

// Messages, queues, timers, hooks.
/// One number per name for the process (case-insensitive), from 0xC000 up; 0 for an empty name.
UINT RegisterWindowMessageA(LPCSTR name);
/// Calls the window's procedure and answers its result; a window of another thread handles the
/// message on its own thread while this one waits. 0 with ERROR_INVALID_WINDOW_HANDLE.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
/// Queues a message for the window's thread (null window: the calling thread).
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
/// Takes the first queued message of the window (null: any, (HWND)-1: thread messages only)
/// whose number lies in [first, last] (0, 0: any); WM_TIMER when a timer is due, WM_QUIT after
/// PostQuitMessage once nothing else is queued. Messages sent from other threads are handled first.
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT flags);
/// Waits for a message; 0 for WM_QUIT, -1 for a window that is not one.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT first, UINT last);
BOOL WaitMessage();
/// Waits until one of the objects is signalled (with `waitAll`, all of them), a message the wake
/// mask admits is in the calling thread's queue (WAIT_OBJECT_0 + count; a due timer counts) or
/// the time passes (WAIT_TIMEOUT). The display's input is taken meanwhile, so that it arrives as
/// messages. WAIT_FAILED with ERROR_INVALID_PARAMETER or ERROR_INVALID_HANDLE.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
LONG GetMessageTime();
BOOL InSendMessage();
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
/// Hooks of the calling thread: WH_CBT (HCBT_CREATEWND before WM_NCCREATE) and WH_MSGFILTER
/// (every message of a dialog box's or message box's modal loop before it is handled).
HHOOK SetWindowsHookExA(int kind, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
/// Passes a message to the thread's WH_MSGFILTER hooks; TRUE when one consumed it.
BOOL CallMsgFilterA(LPMSG msg, int code);

// Dialogs.
/// Creates a modeless dialog from a template: the dialog window (WM_CREATE), its controls, then
/// WM_INITDIALOG. Shown when the template has WS_VISIBLE. Null when a control class is unknown
/// or a handler refuses creation.
HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam);
/// As CreateDialogIndirectParamA, with the template found in the module's dialog resources.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                        LPARAM initParam);
/// Runs a modal dialog: the owner is disabled, the thread's messages are handled until
/// EndDialog, the owner enabled again. Answers the EndDialog code, -1 when creation failed.
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate, HWND parent,
                                DLGPROC dialogProc, LPARAM initParam);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC dialogProc,
                        LPARAM initParam);
/// Ends a modal dialog's loop with `result` (a modeless dialog is hidden).
BOOL EndDialog(HWND dialog, INT_PTR result);
/// Reads a dialog resource of the module into `out`; false when absent or damaged.
BOOL SdLoadDialogTemplate(HINSTANCE instance, LPCSTR templateName, sdui::DialogTemplate* out);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
/// Checks `check` and unchecks the other buttons with ids from first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL MapDialogRect(HWND dialog, LPRECT rect);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
/// Handles a message meant for the dialog or one of its controls (keyboard navigation, Enter,
/// Escape, then dispatch) and answers TRUE; FALSE for messages of other windows.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
LRESULT DefDlgProcA(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Menus and accelerators.
/// One accelerator: FVIRTKEY with FCONTROL/FSHIFT/FALT and a virtual key, or a character.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
typedef ACCEL* LPACCEL;
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
/// Builds a menu from the module's menu resource; null when absent or damaged.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT position, LPSTR text, int maxCount, UINT flags);
/// The item's MF_* flags; (UINT)-1 when there is no such item.
UINT GetMenuState(HMENU menu, UINT position, UINT flags);
UINT EnableMenuItem(HMENU menu, UINT position, UINT enable);
DWORD CheckMenuItem(HMENU menu, UINT position, UINT check);
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);
/// Lights (MF_HILITE) or puts back (MF_UNHILITE) a title of the window's menu bar, by position or
/// command, as the keyboard lights the bar before a menu opens; the bar draws a lit title in the
/// selection's colours. FALSE when the menu is not the window's bar or has no such item.
BOOL HiliteMenuItem(HWND hwnd, HMENU menu, UINT item, UINT hilite);
/// The window's system menu (made on first use for WS_SYSMENU windows); revert drops it.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
/// Screen rectangle of a menu-bar title: 7 pixels a character (14 for wide ones) and 12 of
/// margins, SM_CYMENU high, left to right above the client area.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, LPRECT rect);
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
BOOL DestroyAcceleratorTable(HACCEL accel);
/// Sends WM_COMMAND (high word 1) for a key message that matches an entry, with the modifier
/// keys as GetKeyState sees them; answers 1 then, else 0.
int TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg);
/// Bit 15 set while the key is down, as the thread's retrieved key messages left it.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// Message boxes and beeps.
/// Shows a message box and answers the button pressed (IDOK, IDYES, …). The box runs a modal
/// loop, so queued messages are still handled; the scripted user answers it (the default
/// button unless told otherwise). Every box goes into the transcript.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL MessageBeep(UINT type);
}
