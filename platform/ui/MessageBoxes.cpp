// Message boxes: a small dialog with the text and the buttons of its type, run modally so that
// queued messages are still handled while it waits for its answer.

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/icons.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kIconId = 20; // the static that shows a box's icon

struct Button {
    int id;
    const char* text;
};

// The buttons of a box type, labelled in the UI language as the system labels them.
std::vector<Button> buttonsOf(UINT type) {
    const bool ja = sdui::japaneseUi();
    const Button ok{IDOK, "OK"};
    const Button cancel{IDCANCEL, ja ? "キャンセル" : "Cancel"};
    const Button yes{IDYES, ja ? "はい(&Y)" : "&Yes"};
    const Button no{IDNO, ja ? "いいえ(&N)" : "&No"};
    const Button abort{IDABORT, ja ? "中止(&A)" : "&Abort"};
    const Button retry{IDRETRY, ja ? "再試行(&R)" : "&Retry"};
    const Button ignore{IDIGNORE, ja ? "無視(&I)" : "&Ignore"};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
        return {abort, retry, ignore};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    default:
        return {ok};
    }
}

INT_PTR messageBoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrA(box, DWLP_USER, lParam);
        // The default button has the keyboard.
        const int id = LOWORD(static_cast<DWORD_PTR>(SendMessageA(box, DM_GETDEFID, 0, 0)));
        HWND button = GetDlgItem(box, id);
        if (button == nullptr)
            return TRUE;
        SetFocus(button);
        return FALSE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        UINT type = static_cast<UINT>(GetWindowLongPtrA(box, DWLP_USER));
        if (GetDlgItem(box, id) != nullptr) {
            EndDialog(box, id);
        } else if (id == IDCANCEL && (type & MB_TYPEMASK) == MB_OK) {
            EndDialog(box, IDOK); // Escape closes a box that has only OK
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// A box opens in the middle of its owner (of the work area without one), on the work area.
void centreOver(HWND box, HWND owner) {
    RECT area = sdui::workArea();
    if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner))
        GetWindowRect(owner, &area);
    RECT r{};
    GetWindowRect(box, &r);
    const RECT placed = sdui::keepOnWorkArea(sdui::centredIn(area, r.right - r.left, r.bottom - r.top));
    SetWindowPos(box, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The system icon a box's style asks for (MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION,
// MB_ICONASTERISK), or 0 for none.
WORD iconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return OIC_HAND;
    case MB_ICONQUESTION:
        return OIC_QUES;
    case MB_ICONEXCLAMATION:
        return OIC_BANG;
    case MB_ICONASTERISK:
        return OIC_NOTE;
    default:
        return 0;
    }
}

// The box grows to its text as the system's boxes do: as wide as its longest line, up to five
// eighths of the work area, where longer lines wrap; as tall as its lines. An icon stands at the
// left of the text, which moves right of it. The buttons sit centred below the text and the icon.
// Sizes from the template are the least the box takes.
void fitToText(HWND box, const char* text) {
    HWND label = GetDlgItem(box, 0xFFFF);
    if (label == nullptr)
        return;
    RECT units{10, 10, 8, 5}; // margin, top margin, gap above the buttons, gap between buttons
    MapDialogRect(box, &units);
    const LONG margin = units.left, top = units.top, gap = units.right, between = units.bottom;
    HWND icon = GetDlgItem(box, kIconId);
    SIZE iconSize{0, 0};
    if (icon != nullptr)
        SdGetIconSize(reinterpret_cast<HICON>(SendMessageA(icon, STM_GETICON, 0, 0)), &iconSize);
    const LONG textLeft = iconSize.cx > 0 ? margin + iconSize.cx + margin : margin;
    RECT labelRect{}, clientRect{}, outer{};
    GetWindowRect(label, &labelRect);
    GetClientRect(box, &clientRect);
    GetWindowRect(box, &outer);
    const RECT work = sdui::workArea();
    const LONG frameWidth = (outer.right - outer.left) - clientRect.right;
    const LONG frameHeight = (outer.bottom - outer.top) - clientRect.bottom;
    RECT measured{0, 0, std::max<LONG>(1, (work.right - work.left) * 5 / 8 - frameWidth - textLeft - margin),
                  0};
    HDC dc = GetDC(label);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0));
    HGDIOBJ was = font != nullptr ? SelectObject(dc, font) : nullptr;
    DrawTextA(dc, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    if (was != nullptr)
        SelectObject(dc, was);
    ReleaseDC(label, dc);
    const LONG textWidth = std::max(measured.right - measured.left, labelRect.right - labelRect.left);
    const LONG textHeight =
        std::max({measured.bottom - measured.top, labelRect.bottom - labelRect.top, iconSize.cy});

    std::vector<HWND> buttons;
    LONG buttonsWidth = 0, buttonHeight = 0;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == label || child == icon)
            continue;
        RECT r{};
        GetWindowRect(child, &r);
        buttonsWidth += (buttons.empty() ? 0 : between) + (r.right - r.left);
        buttonHeight = std::max(buttonHeight, r.bottom - r.top);
        buttons.push_back(child);
    }
    const LONG width = std::max({clientRect.right, textLeft + textWidth + margin, buttonsWidth + 2 * margin});
    const LONG buttonsTop = top + textHeight + gap;
    const LONG height = std::max(clientRect.bottom, buttonsTop + buttonHeight + gap);
    SetWindowPos(label, nullptr, textLeft, top, width - textLeft - margin, textHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (icon != nullptr)
        SetWindowPos(icon, nullptr, margin, top, iconSize.cx, iconSize.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    LONG x = (width - buttonsWidth) / 2;
    for (HWND button : buttons) {
        RECT r{};
        GetWindowRect(button, &r);
        SetWindowPos(button, nullptr, x, buttonsTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        x += (r.right - r.left) + between;
    }
    SetWindowPos(box, nullptr, 0, 0, width + frameWidth, height + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

extern "C" {

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::vector<Button> buttons = buttonsOf(type);
    size_t defaultIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);

    sdui::DialogTemplate t;
    t.caption = caption != nullptr ? caption : sdui::japaneseUi() ? "エラー" : "Error";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = static_cast<short>(std::max<size_t>(160, 50 * buttons.size() + 20));
    t.cy = 70;
    sdui::DialogItemTemplate label;
    label.id = 0xFFFF;
    label.className = "Static";
    label.text = text != nullptr ? text : "";
    label.style = WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
    label.x = 10;
    label.y = 10;
    label.cx = static_cast<short>(t.cx - 20);
    label.cy = 30;
    t.items.push_back(label);
    const WORD iconNumber = iconOf(type);
    if (iconNumber != 0) {
        sdui::DialogItemTemplate icon;
        icon.id = kIconId;
        icon.className = "Static";
        icon.style = WS_VISIBLE | SS_ICON;
        icon.x = 10;
        icon.y = 10;
        icon.cx = 20;
        icon.cy = 20;
        t.items.push_back(icon);
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        sdui::DialogItemTemplate b;
        b.id = buttons[i].id;
        b.className = "Button";
        b.text = buttons[i].text;
        b.style = WS_VISIBLE | WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        b.x = static_cast<short>(10 + 50 * i);
        b.y = 48;
        b.cx = 45;
        b.cy = 14;
        t.items.push_back(b);
    }

    sdui::TranscriptEntry entry;
    entry.kind = sdui::TranscriptEntry::Kind::MessageBox;
    entry.caption = t.caption;
    entry.text = label.text;
    entry.flags = type;
    entry.answer = -1;
    size_t index = sdui::ScriptedUser::record(entry);

    HWND ownerTop = owner != nullptr && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
    HWND box = CreateDialogIndirectParamA(nullptr, &t, ownerTop, messageBoxProc, static_cast<LPARAM>(type));
    if (box == nullptr)
        return 0;
    SendMessageA(box, DM_SETDEFID, static_cast<WPARAM>(buttons[defaultIndex].id), 0);
    if (iconNumber != 0)
        SendDlgItemMessageA(box, kIconId, STM_SETICON,
                            reinterpret_cast<WPARAM>(LoadIconA(nullptr, MAKEINTRESOURCEA(iconNumber))), 0);
    fitToText(box, label.text.c_str());
    centreOver(box, ownerTop);
    bool ownerWasEnabled = ownerTop != nullptr && IsWindowEnabled(ownerTop);
    if (ownerWasEnabled)
        EnableWindow(ownerTop, FALSE);
    ShowWindow(box, SW_SHOWNORMAL);
    INT_PTR answer = sdui::runModalLoop(box, true, type);
    if (ownerWasEnabled && IsWindow(ownerTop))
        EnableWindow(ownerTop, TRUE);
    if (IsWindow(box))
        DestroyWindow(box);
    sdui::returnToOwner(ownerTop);
    sdui::ScriptedUser::setAnswer(index, answer);
    return static_cast<int>(answer);
}

BOOL MessageBeep(UINT type) {
    sdui::TranscriptEntry entry;
    entry.kind = sdui::TranscriptEntry::Kind::Beep;
    entry.flags = type;
    sdui::ScriptedUser::record(entry);
    return TRUE;
}

} // extern "C"
