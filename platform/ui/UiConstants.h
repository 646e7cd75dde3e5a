/*
 * Supplies the shared vocabulary of the window system: message numbers, option bits, control
 * notifications, the records that messages point to, and the callback types that receive them. A
 * window procedure gets a message number with wParam and lParam, and for some messages lParam is
 * the address of a record declared here, such as NMHDR or DRAWITEMSTRUCT. Controls report back
 * through WM_COMMAND codes or WM_NOTIFY records. The numbers are a contract with stored data and
 * with the Windows API, so neither a value nor the order of a record's fields can change freely.
 * Nothing here holds mutable state.
 */
#pragma once
// Message numbers, styles, notification codes and records of the window system, with the
// values of the Windows API so that numbers stored by system code (control ids, registered
// messages, WM_COMMAND codes) mean what they meant there.

#include "platform/base/WinTypes.h"
#include "platform/modules/modules.h"

// Window messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
// Which part of a window is under a screen point (lParam); HTTRANSPARENT passes the point on to
// the window below among its siblings.
constexpr UINT WM_NCHITTEST = 0x0084;
// Negative, so a hit-test answer has to stay in a signed LRESULT; narrowed to an unsigned type it
// no longer compares equal.
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_GETICON = 0x007F;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
// The numbers do not give the order of delivery: in the Windows API WM_NCCREATE comes before
// WM_CREATE although its number is higher, and WM_NCDESTROY comes after WM_DESTROY.
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_GETDLGCODE = 0x0087;
// Lower end of the keyboard range and the same number as WM_KEYDOWN, so the two cannot both be
// case labels in one switch.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
// The range runs past WM_SYSCHAR (0x0106), so a test from WM_KEYFIRST to WM_KEYLAST also accepts
// 0x0107 to 0x0109, which have no name here.
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
// Lower end of the mouse range, equal to WM_MOUSEMOVE. The range up to WM_MOUSELAST takes in the
// wheel as well as the buttons, and also 0x020B to 0x020E.
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_ENTERIDLE = 0x0121;
// The keyboard cues of a window (UI state): whether the focus frame (UISF_HIDEFOCUS) and the
// underlined mnemonics (UISF_HIDEACCEL) are hidden. WM_CHANGEUISTATE travels up to the top-level
// window, which hands the change down to every window inside with WM_UPDATEUISTATE;
// WM_QUERYUISTATE answers a window's flags. wParam: MAKEWPARAM(action, flags).
constexpr UINT WM_CHANGEUISTATE = 0x0127;
constexpr UINT WM_UPDATEUISTATE = 0x0128;
constexpr UINT WM_QUERYUISTATE = 0x0129;
// The UIS_ actions are plain numbers to be compared for equality: UIS_INITIALIZE (3) has the bits
// of both UIS_SET and UIS_CLEAR. The UISF_ values are bits and combine. Clearing both cues is
// MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), which is 0x00030002.
constexpr WORD UIS_SET = 1;
constexpr WORD UIS_CLEAR = 2;
constexpr WORD UIS_INITIALIZE = 3; // as after the mouse: the cues are hidden
constexpr WORD UISF_HIDEFOCUS = 0x1;
constexpr WORD UISF_HIDEACCEL = 0x2;
constexpr WORD UISF_ACTIVE = 0x4;
// The press of the left button on a window's frame: wParam the part (HT…), lParam the screen point.
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
// The menu of a window's context (a right click, or the menu key): wParam the window, lParam the
// screen point, or -1 from the keyboard.
constexpr UINT WM_CONTEXTMENU = 0x007B;
// Start of the numbers whose meaning depends on the receiving window's class. WM_USER + 1 is
// PBM_SETRANGE to a progress control but DM_SETDEFID to a dialog, so such a message must not be
// sent to a window of unknown class.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Messages the class library reflects back to the control that notified its parent.
constexpr UINT WM_REFLECT_BASE = 0xBC00;

// Show commands.
constexpr int SW_HIDE = 0;
// Show commands are an enumeration, not bits: 3 is SW_SHOWMAXIMIZED, not a mix of 1 and 2.
// SW_SHOWNORMAL and SW_NORMAL share a value, as do SW_SHOWMAXIMIZED and SW_MAXIMIZE.
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;

// SetWindowPos flags and insert-after values.
// RedrawWindow flags.
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_UPDATENOW = 0x0100;

// The SWP_NO flags switch parts off, so flags of 0 ask for a move, a resize and a new stacking
// place together. A call that changes just the frame passes SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER
// | SWP_FRAMECHANGED, 0x0027.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
// These handles are markers, not windows, and must be tested for before a handle is looked up.
// They are inline const because reinterpret_cast is not allowed in a constant expression. HWND_TOP
// is null, so a null insert-after means the top of the stack unless SWP_NOZORDER is set.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
inline HWND const HWND_DESKTOP = nullptr;
// Used as a parent at creation, not as an insert-after value: it asks for a window that exists
// just to receive messages.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
// WS_OVERLAPPED is 0 and cannot be tested as a bit; an overlapped window is one with neither
// WS_POPUP nor WS_CHILD. WS_POPUP is the top bit, so a style held in a signed LONG, as in
// CREATESTRUCTA, turns negative. Test it with a mask.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER | WS_DLGFRAME. A nonzero result of style & WS_CAPTION may come from a border
// alone; a title bar needs (style & WS_CAPTION) == WS_CAPTION.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
// WS_GROUP and WS_TABSTOP are the same bits as WS_MINIMIZEBOX and WS_MAXIMIZEBOX. The kind of
// window decides the reading: controls in a dialog use them for keyboard navigation, framed
// windows for title bar buttons.
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
// The smallest int, -2147483648, which no real coordinate is expected to use. Check for it before
// doing arithmetic on a position or size, since subtracting from it overflows.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_SYSMODAL = 0x02;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
// A pair of bits, 0x48. DS_SETFONT alone also gives a nonzero result when masked with it, so
// compare with the whole value.
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Button styles, messages, states and notifications.
constexpr DWORD BS_PUSHBUTTON = 0x0;
// The button kind is a number in the low four bits, not a set of flags. Mask with BS_TYPEMASK and
// compare: BS_OWNERDRAW (0xB) contains all the bits of BS_AUTOCHECKBOX (0x3), so a bit test would
// confuse them. Values from BS_LEFTTEXT up are true flags.
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_LEFTTEXT = 0x20;
constexpr DWORD BS_BITMAP = 0x80;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr WPARAM BST_INDETERMINATE = 2;
// The check state takes the low two bits as a number; BST_PUSHED and BST_FOCUS are bits beside it.
// A BM_GETSTATE answer of 9 means checked with the focus, so mask with 3 before comparing with
// BST_CHECKED.
constexpr WPARAM BST_PUSHED = 4;
constexpr WPARAM BST_FOCUS = 8;
// Zero is also the code of a menu command in WM_COMMAND. A handler that must tell them apart looks
// at lParam, which holds the control's window for a notification and is 0 for a menu.
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr WORD BN_SETFOCUS = 6;
constexpr WORD BN_KILLFOCUS = 7;

// Edit styles, messages and notifications.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
// Same number as EM_LIMITTEXT, so one handler serves both names.
constexpr UINT EM_SETLIMITTEXT = 0x00C5;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_MAXTEXT = 0x0501;

// Static styles, messages and notifications.
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_NOPREFIX = 0x80; // "&" is a plain character
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_ICON = 0x03;
constexpr DWORD SS_BLACKFRAME = 0x07;
constexpr DWORD SS_BITMAP = 0x0E;
constexpr DWORD SS_OWNERDRAW = 0x0D;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDVERT = 0x11;
constexpr DWORD SS_ETCHEDFRAME = 0x12;
// As with buttons, the kind is a number under this mask: SS_ETCHEDFRAME (0x12) contains the bit of
// SS_RIGHT (0x02). SS_NOPREFIX, SS_NOTIFY, SS_CENTERIMAGE and SS_SUNKEN lie outside the mask and
// combine with a kind.
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOTIFY = 0x100;
constexpr DWORD SS_CENTERIMAGE = 0x200;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;
constexpr WORD STN_CLICKED = 0;
constexpr WORD STN_DBLCLK = 1;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;

// Combo box styles, messages and notifications. A drop-down combo box's own box is
// kComboBoxHeight pixels high whatever its window's height; its list opens below it.
constexpr int kComboBoxHeight = 21;
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
// Equal to CBS_SIMPLE | CBS_DROPDOWN, so a test of the CBS_DROPDOWN bit also matches a drop-down
// list. Compare the low two bits as a number when the edit field matters.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr LRESULT CB_OKAY = 0;
// Shares its value with a legitimate item data of -1, so a CB_GETITEMDATA answer of -1 does not
// prove failure by itself. The same holds for LB_ERR and LB_GETITEMDATA.
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
// The cast makes this 0xFFFF, the form a 16-bit code has in the high word of wParam. A plain int
// -1 would not match, because a WORD of 0xFFFF promotes to 65535.
constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1);
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_EDITUPDATE = 6;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
constexpr WORD CBN_SELENDOK = 9;
constexpr WORD CBN_SELENDCANCEL = 10;

// List box styles, messages and notifications.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
// LBS_NOTIFY | LBS_SORT together with the window styles WS_VSCROLL (0x00200000) and WS_BORDER
// (0x00800000), which is why it reaches outside the list box's own low bits.
constexpr DWORD LBS_STANDARD = 0x00A00003;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
// Notification codes are unique just within one kind of control: 1 is also CBN_SELCHANGE and
// STN_DBLCLK. The control id or window must be checked before the code is interpreted.
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// Common controls: class names, up-down, progress and tab controls.
#define UPDOWN_CLASSA "msctls_updown32"
#define PROGRESS_CLASSA "msctls_progress32"
#define WC_TABCONTROLA "SysTabControl32"
constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
constexpr UINT UDM_SETRANGE = WM_USER + 101;
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;
// In the Windows API the older UDM_SETRANGE packs both limits into lParam as 16-bit values, while
// this form passes them whole in wParam and lParam. Limits beyond 32767 need this one.
constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
constexpr UINT UDM_SETPOS32 = WM_USER + 113;
constexpr UINT UDM_GETPOS32 = WM_USER + 114;
// Common control codes are negative numbers kept in an unsigned UINT: 0u - 721u wraps, by defined
// arithmetic, to 0xFFFFFD2F. Codes count downward from the base, so UDN_DELTAPOS is 0xFFFFFD2E.
// Compare them as UINT, as NMHDR::code holds them.
constexpr UINT UDN_FIRST = 0u - 721u;
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;
constexpr UINT PBM_SETRANGE = WM_USER + 1;
constexpr UINT PBM_SETPOS = WM_USER + 2;
constexpr UINT PBM_DELTAPOS = WM_USER + 3;
constexpr UINT PBM_SETSTEP = WM_USER + 4;
constexpr UINT PBM_STEPIT = WM_USER + 5;
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
constexpr UINT PBM_GETRANGE = WM_USER + 7;
constexpr UINT PBM_GETPOS = WM_USER + 8;
// Tab messages have a base of their own above the small WM_USER offsets, so they do not collide
// with the up-down, progress or dialog messages. TCM_GETITEMA, for instance, is 0x1305.
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_GETITEMA = TCM_FIRST + 5;
constexpr UINT TCM_SETITEMA = TCM_FIRST + 6;
constexpr UINT TCM_INSERTITEMA = TCM_FIRST + 7;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
// Converts between the control's whole rectangle and the area left for page contents; wParam gives
// the direction, so passing the wrong one grows the rectangle instead of shrinking it.
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;
constexpr UINT TCM_SETCURFOCUS = TCM_FIRST + 48;
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_IMAGE = 0x0002;
constexpr UINT TCIF_PARAM = 0x0008;
constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
// Comes before the selection changes, and a nonzero answer refuses the change; TCN_SELCHANGE
// follows once the new tab is current.
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;
constexpr UINT NM_CLICK = 0u - 2u;

/// Header of every WM_NOTIFY record.
struct NMHDR {
    // lParam of WM_NOTIFY points to this header. A handler reads code first and then casts the
    // same address to the larger record belonging to that code.
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

/// UDN_DELTAPOS: the position before the change and the proposed change.
struct NMUPDOWN {
    // Has to stay the first member: the NMHDR address received with WM_NOTIFY is cast to NMUPDOWN,
    // which works because both begin at the same address.
    NMHDR hdr;
    int iPos;
    // Signed step. The handler may alter it before the control applies it, or return nonzero to
    // stop the change. At iPos 10 with iDelta -1 the proposed position is 9.
    int iDelta;
};
typedef NMUPDOWN* LPNMUPDOWN;

// Carries one tab's attributes in both directions. The TCIF_ bits in mask select which of pszText,
// iImage and lParam take part; a field whose bit is missing must not be relied on.
struct TCITEMA {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    // When setting, the text to read; when getting, a buffer supplied by the caller whose
    // capacity, including the terminating zero, is cchTextMax.
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
typedef TCITEMA* LPTCITEMA;

// Filled in for PBM_GETRANGE when the caller wants both limits, since the message's own return
// value carries just one of them.
struct PBRANGE {
    int iLow;
    int iHigh;
};

// Dialog messages, control ids and codes.
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
// Goes in the high word of the DM_GETDEFID answer, with the button's id in the low word: a default
// of IDOK gives 0x534B0001. The marker lets a caller tell a dialog without a default button, which
// answers 0, from one that has one.
constexpr WORD DC_HASDEFID = 0x534B;
// These ids serve both as button ids and as message box results. In dialogs Enter without a
// default button and Escape arrive as IDOK and IDCANCEL, even when no control has that id.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
// Shared by controls that need no id, so it cannot find a particular one. In a 16-bit word it
// becomes 0xFFFF, which does not equal this int without a cast.
constexpr int IDC_STATIC = -1;
// The DLGC_ values are bits that a control combines in its WM_GETDLGCODE answer. They tell the
// dialog's keyboard handling which keys to leave to the control and how to treat it as a button.
constexpr LONG DLGC_WANTARROWS = 0x0001;
constexpr LONG DLGC_WANTTAB = 0x0002;
constexpr LONG DLGC_WANTALLKEYS = 0x0004;
constexpr LONG DLGC_WANTCHARS = 0x0080;
constexpr LONG DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LONG DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LONG DLGC_HASSETSEL = 0x0008;
constexpr LONG DLGC_BUTTON = 0x2000;
constexpr LONG DLGC_RADIOBUTTON = 0x0040;
constexpr LONG DLGC_STATIC = 0x0100;

// Message boxes.
constexpr UINT MB_OK = 0x0000;
// A message box type packs several numbered fields, each read through its mask. MB_YESNO |
// MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124: MB_TYPEMASK gives 4, MB_ICONMASK 0x20 and MB_DEFMASK
// 0x100. Bit tests mislead, as MB_YESNOCANCEL (3) contains MB_OKCANCEL (1).
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_RETRYCANCEL = 0x0005;
constexpr UINT MB_TYPEMASK = 0x000F;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
// Equals MB_ICONHAND | MB_ICONQUESTION, so the icon too must be compared after masking. The icon
// names come in groups with equal values, and a switch can hold one label from each group.
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_ICONMASK = 0x00F0;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_DEFBUTTON3 = 0x0200;
constexpr UINT MB_DEFMASK = 0x0F00;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

// PeekMessage flags, queue hooks and timers.
constexpr UINT PM_NOREMOVE = 0x0000;
// Set, the message leaves the queue; PM_NOREMOVE is 0, so peeking without removal is the absence
// of this bit and cannot be tested as a flag.
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;
// Wake masks of MsgWaitForMultipleObjects.
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_INPUT = QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON;
// Comes to 0xBF, everything named above except sent messages and QS_ALLPOSTMESSAGE. QS_ALLINPUT
// adds QS_SENDMESSAGE and is 0xFF; a wait without that bit is not woken by a message sent from
// another thread.
constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;
// Negative, so a hook table indexed by kind needs an offset of one or more.
constexpr int WH_MSGFILTER = -1;
constexpr int WH_CBT = 5;
constexpr int HCBT_CREATEWND = 3;
constexpr int MSGF_DIALOGBOX = 0;
constexpr int MSGF_MESSAGEBOX = 1;
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;

// Window data slots.
constexpr int GWL_STYLE = -16;
// The named slots are negative so that they cannot clash with offsets into a window's own extra
// bytes, which start at 0.
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_ID = -12;
constexpr int GWL_USERDATA = -21;
constexpr int DWLP_MSGRESULT = 0;
// The DWLP_ values are byte offsets into a dialog's extra bytes. 0, 8 and 16 assume 8-byte results
// and pointers: the message result fills bytes 0 to 7 and the dialog procedure 8 to 15.
constexpr int DWLP_DLGPROC = 8;
constexpr int DWLP_USER = 16;

// GetWindow relations.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
// The GA_ values belong to GetAncestor and overlap the GW_ ones: GA_PARENT is 1, as is
// GW_HWNDLAST. Passing one to the other call compiles and walks the wrong relation.
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// Virtual keys the dialogs and the source's event filter use.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
// The Alt key; the key that opens a context menu is VK_APPS.
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_PAUSE = 0x13;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
// Page Up, and VK_NEXT is Page Down.
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_INSERT = 0x2D;
// Key codes and characters are separate sets: 0x2E here is Delete in WM_KEYDOWN, but in WM_CHAR
// 0x2E is a full stop. Check the message before comparing wParam.
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70; // VK_F1 + n - 1 is Fn, up to F12
constexpr UINT VK_F4 = 0x73;
// In the Windows API F10 pressed alone arrives as WM_SYSKEYDOWN, since it activates the menu, so a
// handler of WM_KEYDOWN does not see it.
constexpr UINT VK_F10 = 0x79;
constexpr UINT VK_APPS = 0x5D; // the menu key beside the right Ctrl
// The keypad's digits and signs, and the punctuation keys, named by what they type on a US keyboard.
constexpr UINT VK_NUMPAD0 = 0x60; // VK_NUMPAD0 + n is the keypad's digit n
constexpr UINT VK_MULTIPLY = 0x6A;
constexpr UINT VK_ADD = 0x6B;
// The signs are not consecutive: 0x6C, between VK_ADD and this key, is skipped, so a loop over the
// keypad must not assume a dense range.
constexpr UINT VK_SUBTRACT = 0x6D;
constexpr UINT VK_DECIMAL = 0x6E;
constexpr UINT VK_DIVIDE = 0x6F;
constexpr UINT VK_OEM_1 = 0xBA;      // ; :
constexpr UINT VK_OEM_PLUS = 0xBB;   // = +
constexpr UINT VK_OEM_COMMA = 0xBC;  // , <
constexpr UINT VK_OEM_MINUS = 0xBD;  // - _
constexpr UINT VK_OEM_PERIOD = 0xBE; // . >
constexpr UINT VK_OEM_2 = 0xBF;      // / ?
constexpr UINT VK_OEM_3 = 0xC0;      // ` ~
constexpr UINT VK_OEM_4 = 0xDB;      // [ {
constexpr UINT VK_OEM_5 = 0xDC;      // \ |
constexpr UINT VK_OEM_6 = 0xDD;      // ] }
constexpr UINT VK_OEM_7 = 0xDE;      // ' "
constexpr UINT VK_OEM_102 = 0xE2;    // the key beside the left Shift of European keyboards

// WM_ACTIVATE states, WM_SIZE kinds, system commands.
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
// Activation by a mouse click. Code that asks just whether the window became active should compare
// with WA_INACTIVE, since both other states count.
constexpr WORD WA_CLICKACTIVE = 2;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
// The low four bits of wParam in WM_SYSCOMMAND are used by the system, so mask with 0xFFF0 before
// comparing: 0xF063 & 0xFFF0 is 0xF060.
constexpr UINT SC_CLOSE = 0xF060;

// Mouse-key flags of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
// The distance is the signed high word of wParam in WM_MOUSEWHEEL. Fine wheels may report less
// than a notch, so dividing each message by 120 loses movement: two steps of 60 give 0 each, but
// one notch when summed first.
constexpr int WHEEL_DELTA = 120; // one notch of the mouse wheel

// The return value is the answer to the message and its meaning depends on the message number.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Unlike a window procedure, it returns whether it handled the message. For most messages the
// actual answer is stored in the DWLP_MSGRESULT slot before returning nonzero.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// Called once per window; returning FALSE ends the enumeration early, so a callback that forgets
// to return TRUE sees just the first window.
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
// Exists to give hook handles a pointer type of their own, so that the compiler rejects another
// kind of handle in their place.
struct HHOOK__ {
    int unused;
};
typedef HHOOK__* HHOOK;

// Class styles.
constexpr UINT CS_DBLCLKS = 0x0008; // the class's windows hear double clicks

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Extra bytes reserved in each window of the class and reached by offsets from 0; cbClsExtra
    // is reserved once for the class.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
typedef WNDCLASSA* LPWNDCLASSA;

// lParam of WM_NCCREATE and WM_CREATE points to this record. Height stands before width and y
// before x, so an initializer written in the usual x, y, cx, cy order would swap them silently.
struct CREATESTRUCTA {
    // The creator's own pointer, handed through unchanged. It is the usual way to give a window
    // procedure its object, which it then keeps in GWLP_USERDATA for later messages.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    // For a WS_CHILD window this holds the control id cast to a handle, not a menu.
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTA* LPCREATESTRUCTA;
typedef CREATESTRUCTA CREATESTRUCT;
typedef CREATESTRUCTA* LPCREATESTRUCT;

/// HCBT_CREATEWND record: the creation parameters; the hook may change hwndInsertAfter.
struct CBT_CREATEWNDA {
    CREATESTRUCTA* lpcs;
    HWND hwndInsertAfter;
};

// Passed with WM_GETMINMAXINFO already filled with defaults, so a handler overwrites just the
// limits it wants to change.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    // The track sizes bound what the user can reach by dragging the frame; ptMaxSize and
    // ptMaxPosition describe the maximized window.
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
typedef MINMAXINFO* LPMINMAXINFO;

// Owner-drawn controls.
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_FOCUS = 0x0010;
constexpr UINT ODS_NOACCEL = 0x0100;     // the keyboard cues are hidden: no underlined mnemonic
constexpr UINT ODS_NOFOCUSRECT = 0x0200; // nor a focus frame

// Passed with WM_DRAWITEM to the control's parent, which does the drawing. itemAction holds ODA_
// bits for why a redraw is needed, itemState holds ODS_ bits for how the control should look
// afterwards.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    // Lent for the duration of the message: put back the objects selected into it before
    // returning.
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// Goes with WM_WINDOWPOSCHANGING, where changes made to it alter the move, and with
// WM_WINDOWPOSCHANGED, where it reports the outcome.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    // SWP_ bits. Check SWP_NOMOVE before using x and y, and SWP_NOSIZE before using cx and cy,
    // because the fields that a flag switches off need not hold meaningful values.
    UINT flags;
};
