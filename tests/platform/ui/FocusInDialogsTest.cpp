// The keyboard focus in dialogs: Tab and Shift+Tab through a dialog and the pages inside it, the
// focus a dialog takes first and gives back to its owner, the keyboard cues (focus frame, mnemonics)
// a dialog shows once the keyboard is used, the activation of owned windows and message boxes, and
// keys as the display hands them in. The caret of edits is in EditCaretTest.cpp, the places of
// dialogs and the window system's own texts in DialogPlacementTest.cpp.

#include "platform/ui/Presenter.h"
#include "platform/ui/PresenterSdl.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui.h"

#include "tests/platform/ui/FocusTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using sdtest::focusDialogProc;
using sdtest::FocusTest;
using sdtest::gCancelled;
using sdtest::gDisableFirst;
using sdtest::gEndAtOnce;
using sdtest::gInitFocus;
using sdtest::gInspected;
using sdtest::inspector;
using sdtest::kApply;
using sdtest::kFixed;
using sdtest::kHidden;
using sdtest::kInspect;
using sdtest::kName;
using sdtest::kNote;
using sdtest::kOff;
using sdtest::pump;
using sdui::DialogItemTemplate;
using sdui::DialogTemplate;
using sdui::ScriptedUser;

DialogItemTemplate item(int id, const char* cls, const char* text, DWORD style, short y) {
    DialogItemTemplate it;
    it.id = id;
    it.className = cls;
    it.text = text;
    it.style = style;
    it.x = 10;
    it.y = y;
    it.cx = 90;
    it.cy = 12;
    return it;
}

// ---- Focus in dialogs ----

DialogTemplate focusTemplate() {
    DialogTemplate t;
    t.caption = "Focus";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.cx = 200;
    t.cy = 120;
    t.items = {
        item(kFixed, "Static", "label", WS_VISIBLE, 4),
        item(kName, "Edit", "first name", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 16),
        item(kOff, "Button", "off", WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON, 30),
        item(kHidden, "Button", "hidden", WS_TABSTOP | BS_AUTOCHECKBOX, 44),
        item(kApply, "Button", "apply", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 58),
        item(kNote, "Edit", "a note", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 72),
        item(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 90),
    };
    return t;
}

/// Runs the thread's loop for a modeless dialog: keys go through IsDialogMessage.
void pumpDialog(HWND dialog) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST_F(FocusTest, ADialogOpenedFromTheKeyboardShowsItsFocusCuesAtOnce) {
    gInitFocus = 0;
    gEndAtOnce = false;
    HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 300, 200,
                                 nullptr, nullptr, nullptr, nullptr);
    const struct {
        const char* after;
        UINT message;
        WPARAM wParam;
        LRESULT hidden; // the cues hidden when the dialog has opened
    } cases[] = {
        {"a key (Ctrl+S, say)", WM_KEYDOWN, 'S', 0},
        {"a click", WM_LBUTTONDOWN, MK_LBUTTON, UISF_HIDEFOCUS | UISF_HIDEACCEL},
        {"a key again", WM_SYSKEYDOWN, 'F', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        PostMessageA(owner, c.message, c.wParam, 0);
        MSG msg;
        while (PeekMessageA(&msg, owner, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        DialogTemplate t = focusTemplate();
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, owner, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(SendMessageA(dialog, WM_QUERYUISTATE, 0, 0) & (UISF_HIDEFOCUS | UISF_HIDEACCEL), c.hidden);
        EXPECT_EQ(SendDlgItemMessageA(dialog, kName, WM_QUERYUISTATE, 0, 0) &
                      (UISF_HIDEFOCUS | UISF_HIDEACCEL),
                  c.hidden)
            << "its controls take its state";
        DestroyWindow(dialog);
    }
    DestroyWindow(owner);
}

TEST_F(FocusTest, TabAndShiftTabGoThroughTheTabStopsSkippingDisabledAndHiddenOnes) {
    gInitFocus = 0;
    gEndAtOnce = false;
    DialogTemplate t = focusTemplate();
    t.style |= WS_VISIBLE;
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kName)) << "the first tab stop";
    DWORD start = 9, end = 9;
    SendDlgItemMessageA(dialog, kName, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 10u) << "an edit given the focus by the dialog shows its text selected";

    struct Move {
        UINT modifiers;
        int expected;
    };
    const Move moves[] = {
        {0, kApply},        // the disabled and the hidden buttons are skipped
        {0, kNote},         //
        {0, IDCANCEL},      //
        {0, kName},         // round to the first again
        {FSHIFT, IDCANCEL}, // Shift+Tab goes back, round the end
        {FSHIFT, kNote},    //
        {FSHIFT, kApply},   //
    };
    for (const Move& m : moves) {
        ScriptedUser::pressKey(GetFocus(), VK_TAB, m.modifiers);
        pumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), m.expected) << (m.modifiers ? "Shift+Tab" : "Tab");
    }
    // Tab into an edit selects its whole text, as after a click elsewhere typing would not.
    SendDlgItemMessageA(dialog, kNote, EM_SETSEL, 1, 1);
    ScriptedUser::pressKey(GetFocus(), VK_TAB);
    pumpDialog(dialog);
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), kNote);
    SendDlgItemMessageA(dialog, kNote, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                        reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 6u);
    DestroyWindow(dialog);
}

// ---- Pages inside a dialog ----

constexpr int kClose = 201, kReset = 202, kDpi = 211, kDpiNote = 212, kHiddenOption = 221, kQuality = 231;
std::vector<int> gPageCommands; // ids of the commands the outer dialog heard

INT_PTR outerDialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        gPageCommands.push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR pageDialogProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

/// The dialog that holds the pages, with these controls of its own.
HWND makeOuter(std::vector<DialogItemTemplate> items) {
    DialogTemplate t;
    t.caption = "Pages";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 200;
    t.cy = 140;
    t.items = std::move(items);
    return CreateDialogIndirectParamA(nullptr, &t, nullptr, outerDialogProc, 0);
}

/// A page: a child dialog made to lie in another, at `y` in dialog units.
HWND makePage(HWND outer, std::vector<DialogItemTemplate> items, bool visible) {
    DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL | (visible ? WS_VISIBLE : 0);
    t.x = 10;
    t.y = 60;
    t.cx = 180;
    t.cy = 60;
    t.items = std::move(items);
    return CreateDialogIndirectParamA(nullptr, &t, outer, pageDialogProc, 0);
}

/// Runs the loop as the class library does for a dialog with pages: a key in a page goes to the
/// page's IsDialogMessage first, then the outer dialog's.
void pumpPages(HWND outer) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        HWND page = GetParent(msg.hwnd);
        if (page != nullptr && page != outer && IsChild(outer, page) && IsDialogMessageA(page, &msg))
            continue;
        if (IsDialogMessageA(outer, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

TEST_F(FocusTest, TabGoesThroughTheControlsOfPagesAndEnterPressesTheFocusedButton) {
    HWND outer = makeOuter({item(kClose, "Button", "Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 4),
                            item(kReset, "Button", "Reset", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 20),
                            item(IDOK, "Button", "Scan", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 36)});
    ASSERT_NE(outer, nullptr);
    // A page of two controls, a page not shown, and a page of one control.
    HWND page = makePage(outer,
                         {item(kDpi, "Button", "dpi", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4),
                          item(kDpiNote, "Edit", "300", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 20)},
                         true);
    HWND hidden = makePage(outer, {item(kHiddenOption, "Edit", "x", WS_VISIBLE | WS_TABSTOP, 4)}, false);
    HWND single = makePage(outer, {item(kQuality, "Edit", "high", WS_VISIBLE | WS_TABSTOP, 40)}, true);
    ASSERT_TRUE(page != nullptr && hidden != nullptr && single != nullptr);
    EXPECT_TRUE(GetWindowLongA(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) << "a page shares the keyboard";

    SetFocus(GetDlgItem(outer, kClose));
    struct Move {
        UINT modifiers;
        HWND parent;
        int expected;
    };
    const Move moves[] = {
        {0, outer, kReset},         // the outer dialog's own stops first
        {0, outer, IDOK},           //
        {0, page, kDpi},            // then into the page
        {0, page, kDpiNote},        //
        {0, single, kQuality},      // the hidden page is skipped; Tab leaves a one-control page
        {0, outer, kClose},         // round to the first
        {FSHIFT, single, kQuality}, // Shift+Tab goes back into the last page
        {FSHIFT, page, kDpiNote},   // and out of a one-control page backwards
        {FSHIFT, page, kDpi},       //
        {FSHIFT, outer, IDOK},      //
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::to_string(m.expected) + (m.modifiers ? " by Shift+Tab" : " by Tab"));
        ScriptedUser::pressKey(GetFocus(), VK_TAB, m.modifiers);
        pumpPages(outer);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), m.expected);
        EXPECT_EQ(GetParent(GetFocus()), m.parent);
    }
    EXPECT_EQ(GetNextDlgTabItem(outer, GetDlgItem(page, kDpiNote), FALSE), GetDlgItem(single, kQuality));

    // Enter presses the push button that has the focus, else the default one, from a page too.
    const struct {
        HWND parent;
        int focus;
        int pressed;
    } enters[] = {
        {outer, kReset, kReset}, // a push button with the focus is the one pressed
        {outer, kClose, kClose}, //
        {page, kDpiNote, IDOK},  // from an edit in a page, the outer dialog's default button
        {page, kDpi, IDOK},      // a check box is no push button
    };
    for (const auto& e : enters) {
        SCOPED_TRACE(e.focus);
        gPageCommands.clear();
        SetFocus(GetDlgItem(e.parent, e.focus));
        ScriptedUser::pressKey(GetFocus(), VK_RETURN);
        pumpPages(outer);
        EXPECT_EQ(gPageCommands, std::vector<int>{e.pressed});
    }
    DestroyWindow(outer);
}

// A page given the keyboard (its tab chosen, a program's SetFocus) hands it on to its first tab
// stop, where the person sees it and from where Tab goes on through the page.
TEST_F(FocusTest, APageGivenTheKeyboardHandsItToItsFirstTabStop) {
    HWND outer = makeOuter({item(kClose, "Button", "Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 4)});
    ASSERT_NE(outer, nullptr);
    const struct {
        const char* why;
        std::vector<DialogItemTemplate> items;
        bool disableFirst;
        int expected; // 0: the page keeps the keyboard
    } cases[] = {
        {"a label first, then the tab stops",
         {item(kDpiNote + 10, "Static", "dpi:", WS_VISIBLE, 4),
          item(kDpi, "Button", "dpi", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 20),
          item(kDpiNote, "Edit", "300", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 36)},
         false,
         kDpi},
        {"the first tab stop disabled",
         {item(kDpi, "Button", "dpi", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4),
          item(kDpiNote, "Edit", "300", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 20)},
         true,
         kDpiNote},
        {"no tab stop at all", {item(kDpiNote + 10, "Static", "dpi:", WS_VISIBLE, 4)}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HWND page = makePage(outer, c.items, true);
        ASSERT_NE(page, nullptr);
        if (c.disableFirst)
            EnableWindow(GetDlgItem(page, c.items.front().id), FALSE);
        SetFocus(GetDlgItem(outer, kClose));
        SetFocus(page);
        if (c.expected == 0) {
            EXPECT_EQ(GetFocus(), page);
        } else {
            EXPECT_EQ(GetParent(GetFocus()), page);
            EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
        }
        DestroyWindow(page);
    }
    DestroyWindow(outer);
}

TEST_F(FocusTest, EnterIsANewLineOnlyInAMultiLineEditThatWantsIt) {
    constexpr int kEdit = 301;
    const struct {
        const char* what;
        DWORD style;
        const char* text;          // after "ab", Enter, "cd"
        std::vector<int> commands; // the buttons Enter pressed
    } cases[] = {
        {"multi-line with ES_WANTRETURN", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, "ab\r\ncd", {}},
        {"multi-line without ES_WANTRETURN", ES_MULTILINE | ES_AUTOVSCROLL, "abcd", {IDOK}},
        {"single-line", ES_AUTOHSCROLL, "abcd", {IDOK}},
        {"single-line with ES_WANTRETURN", ES_AUTOHSCROLL | ES_WANTRETURN, "abcd", {IDOK}},
        // Nothing typed reaches it; Enter is its own key still, and adds no line either.
        {"read-only multi-line with ES_WANTRETURN",
         ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | ES_READONLY,
         "",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DialogTemplate t;
        t.caption = "Comment";
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 200;
        t.cy = 100;
        DialogItemTemplate edit = item(kEdit, "Edit", "", WS_VISIBLE | WS_TABSTOP | WS_BORDER | c.style, 4);
        edit.cy = 40;
        t.items = {edit, item(IDOK, "Button", "Save", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 60),
                   item(IDCANCEL, "Button", "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 76)};
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, outerDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        HWND box = GetDlgItem(dialog, kEdit);
        gPageCommands.clear();
        ScriptedUser::type(box, "ab");
        pumpPages(dialog);
        ScriptedUser::pressKey(GetFocus(), VK_RETURN);
        pumpPages(dialog);
        ScriptedUser::type(box, "cd");
        pumpPages(dialog);
        char text[32] = {};
        GetWindowTextA(box, text, sizeof text);
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_EQ(gPageCommands, c.commands);
        // Tab still leaves the edit for the next control.
        SetFocus(box);
        ScriptedUser::pressKey(box, VK_TAB);
        pumpPages(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDOK);
        DestroyWindow(dialog);
    }
}

TEST_F(FocusTest, TabReachesTheCheckedRadioButtonOfAGroup) {
    constexpr int kAscii = 301, kBinary = 302, kAfter = 303;
    DialogTemplate t;
    t.caption = "Radios";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 200;
    t.cy = 100;
    t.items = {item(kName, "Edit", "name", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 4),
               item(kAscii, "Button", "ASCII", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 20),
               item(kBinary, "Button", "Binary", WS_VISIBLE | BS_AUTORADIOBUTTON, 34),
               item(kAfter, "Button", "mixed", WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 48)};
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    const struct {
        const char* why;
        int checked;
    } cases[] = {{"the second button chosen", kBinary}, {"the first chosen again", kAscii}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CheckRadioButton(dialog, kAscii, kBinary, c.checked);
        SetFocus(GetDlgItem(dialog, kName));
        ScriptedUser::pressKey(GetFocus(), VK_TAB);
        pumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.checked) << "Tab lands on the chosen button";
        ScriptedUser::pressKey(GetFocus(), VK_TAB);
        pumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), kAfter) << "and the next Tab leaves the group";
    }
    DestroyWindow(dialog);
}

// ---- Keyboard cues ----

/// Black pixels of the window's own picture: the label's ink, its underlined mnemonic and the
/// dotted focus frame.
int blackPixels(HWND window) {
    sdui::WindowPicture picture;
    if (!sdui::drawWindowPicture(window, &picture))
        return -1;
    int n = 0;
    for (uint32_t v : picture.pixels)
        n += v == 0 ? 1 : 0;
    return n;
}

/// The focus frame's first dot, 3 pixels in from the button's corner, is drawn.
bool showsFocusFrame(HWND button) {
    sdui::WindowPicture picture;
    return sdui::drawWindowPicture(button, &picture) && picture.at(3, 3) == 0;
}

TEST_F(FocusTest, AComboBoxAListBoxAndATabControlShowTheFocus) {
    HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 10,
                                 10, 120, 120, window_, nullptr, nullptr, nullptr);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("300 dpi"));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    HWND tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 150, 10, 200, 80,
                                window_, nullptr, nullptr, nullptr);
    TCITEMA tab{};
    tab.mask = TCIF_TEXT;
    char first[] = "Basic", second[] = "Quality";
    tab.pszText = first;
    SendMessageA(tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&tab));
    tab.pszText = second;
    SendMessageA(tabs, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&tab));
    RECT chosen{};
    ASSERT_TRUE(SendMessageA(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&chosen)));
    // A list box with its second entry chosen: the mark goes round that entry, inside the border.
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | LBS_NOTIFY,
                                10, 140, 120, 62, window_, nullptr, nullptr, nullptr);
    for (const char* entry : {"standard", "office"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    RECT entry{};
    ASSERT_NE(SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&entry)), LB_ERR);
    // The first dot of each control's focus frame; the combo box's text area lights too.
    const struct {
        const char* what;
        HWND control;
        POINT dot;
    } controls[] = {{"combo box", combo, {2, 2}},
                    {"tab control", tabs, {chosen.left + 1, chosen.top + 1}},
                    {"list box", list, {entry.left + 1, entry.top + 1}}};
    const struct {
        const char* why;
        bool focused;
        bool cues;
        bool dotted;
    } states[] = {
        {"focused, keyboard cues shown", true, true, true},
        {"focused, cues hidden (the mouse was used)", true, false, false},
        {"not focused", false, true, false},
    };
    for (const auto& c : controls) {
        for (const auto& st : states) {
            SCOPED_TRACE(std::string(c.what) + ", " + st.why);
            SendMessageA(window_, WM_CHANGEUISTATE, MAKEWPARAM(st.cues ? UIS_CLEAR : UIS_SET, UISF_HIDEFOCUS),
                         0);
            SetFocus(st.focused ? c.control : window_);
            sdui::WindowPicture picture;
            ASSERT_TRUE(sdui::drawWindowPicture(c.control, &picture));
            EXPECT_EQ(picture.at(c.dot.x, c.dot.y) == 0, st.dotted);
            if (c.control == combo) {
                EXPECT_EQ(picture.at(1, 1) == 0x0078D7, st.focused)
                    << "the text area on the selection colour";
            }
        }
    }
}

TEST_F(FocusTest, OnlyTheChosenTabOfAFocusedTabControlShowsTheFocusFrame) {
    HWND tabs = CreateWindowExA(0, WC_TABCONTROLA, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 300, 80,
                                window_, nullptr, nullptr, nullptr);
    char names[3][16] = {"Basic", "Quality", "Input"};
    for (int i = 0; i < 3; ++i) {
        TCITEMA tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = names[i];
        SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
    }
    SendMessageA(window_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
    SetFocus(tabs);
    for (int chosen = 0; chosen < 3; ++chosen) {
        SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(chosen), 0);
        sdui::WindowPicture picture;
        ASSERT_TRUE(sdui::drawWindowPicture(tabs, &picture));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE("tab " + std::to_string(i) + " with tab " + std::to_string(chosen) + " chosen");
            RECT at{};
            ASSERT_TRUE(
                SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&at)));
            // The frame's first dot: 3 pixels inside the tab, which the chosen one widens by 2.
            const int inset = i == chosen ? 1 : 3;
            EXPECT_EQ(picture.at(at.left + inset, at.top + inset) == 0, i == chosen);
        }
    }
}

TEST_F(FocusTest, ADialogHidesItsFocusFrameAndMnemonicsUntilTheKeyboardIsUsed) {
    constexpr WORD kBoth = UISF_HIDEFOCUS | UISF_HIDEACCEL;
    struct Case {
        const char* why;
        UINT key;
        UINT modifiers;
        WORD expected; // the dialog's and its controls' flags afterwards
    } cases[] = {
        {"Tab shows the focus frame, not the mnemonics", VK_TAB, 0, UISF_HIDEACCEL},
        {"Shift+Tab too", VK_TAB, FSHIFT, UISF_HIDEACCEL},
        {"an arrow key moving in a group too", VK_DOWN, 0, UISF_HIDEACCEL},
        {"Alt with a letter shows both", 'Q', FALT, 0},
        {"Ctrl+A is no move about the dialog", 'A', FCONTROL, kBoth},
        {"a typed letter neither", 'X', 0, kBoth},
    };
    gInitFocus = kApply;
    gEndAtOnce = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        sdui::forgetLastInput(); // each dialog opened by the mouse, not after the last case's key
        DialogTemplate t = focusTemplate();
        t.style |= WS_VISIBLE;
        t.items.push_back(item(kOff + 20, "Button", "&Go", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 104));
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        HWND go = GetDlgItem(dialog, kOff + 20);
        SetFocus(go);
        EXPECT_EQ(SendMessageA(dialog, WM_QUERYUISTATE, 0, 0), kBoth) << "a dialog opens without the cues";
        EXPECT_EQ(SendMessageA(go, WM_QUERYUISTATE, 0, 0), kBoth) << "its controls take its state";
        EXPECT_FALSE(showsFocusFrame(go)) << "the focused button shows no frame yet";
        // A click leaves the cues hidden.
        ScriptedUser::click(GetDlgItem(dialog, kApply));
        pumpDialog(dialog);
        EXPECT_EQ(SendMessageA(dialog, WM_QUERYUISTATE, 0, 0), kBoth);

        SetFocus(go);
        ScriptedUser::pressKey(go, c.key, c.modifiers);
        pumpDialog(dialog);
        for (int id : {0, kApply, IDCANCEL, kOff + 20}) {
            HWND w = id == 0 ? dialog : GetDlgItem(dialog, id);
            EXPECT_EQ(SendMessageA(w, WM_QUERYUISTATE, 0, 0), c.expected) << "window #" << id;
        }
        // The push button with the focus shows its frame as the flags say.
        HWND button = GetFocus();
        char cls[16] = {};
        GetClassNameA(button, cls, sizeof cls);
        if (std::string(cls) != "Button" ||
            (GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) != BS_PUSHBUTTON) {
            button = go;
            SetFocus(go);
        }
        EXPECT_EQ(showsFocusFrame(button), (c.expected & UISF_HIDEFOCUS) == 0);
        DestroyWindow(dialog);
    }
    gInitFocus = 0;
}

TEST_F(FocusTest, UiStateChangesTravelUpToTheTopWindowAndDownToEveryControl) {
    // A plain window shows its cues; a change asked by one control reaches its siblings through
    // the top-level window, and the pictures follow.
    HWND panel = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 80, window_, nullptr,
                                 nullptr, nullptr);
    HWND go = CreateWindowExA(0, "Button", "&Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24,
                              panel, nullptr, nullptr, nullptr);
    HWND stop = CreateWindowExA(0, "Button", "&Stop", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 100, 10, 80, 24,
                                window_, nullptr, nullptr, nullptr);
    SetFocus(go);
    EXPECT_EQ(SendMessageA(go, WM_QUERYUISTATE, 0, 0), 0) << "a window not made as a dialog shows its cues";
    EXPECT_TRUE(showsFocusFrame(go));
    const int withMnemonic = blackPixels(stop);

    struct Step {
        const char* why;
        HWND asking;
        WORD action, flags;
        WORD expected;
    } steps[] = {
        {"a control hides the focus frame", go, UIS_SET, UISF_HIDEFOCUS, UISF_HIDEFOCUS},
        {"another hides the mnemonics", stop, UIS_SET, UISF_HIDEACCEL, UISF_HIDEFOCUS | UISF_HIDEACCEL},
        {"the top window shows the focus frame again", window_, UIS_CLEAR, UISF_HIDEFOCUS, UISF_HIDEACCEL},
        {"an unknown action changes nothing", go, 9, UISF_HIDEACCEL | UISF_HIDEFOCUS, UISF_HIDEACCEL},
        {"the initial state hides both", panel, UIS_INITIALIZE, UISF_HIDEFOCUS | UISF_HIDEACCEL,
         UISF_HIDEFOCUS | UISF_HIDEACCEL},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        SendMessageA(s.asking, WM_CHANGEUISTATE, MAKEWPARAM(s.action, s.flags), 0);
        for (HWND w : {window_, panel, go, stop})
            EXPECT_EQ(SendMessageA(w, WM_QUERYUISTATE, 0, 0), s.expected);
        EXPECT_EQ(showsFocusFrame(go), (s.expected & UISF_HIDEFOCUS) == 0);
    }
    // The mnemonic's underline is ink of its own.
    EXPECT_LT(blackPixels(stop), withMnemonic) << "hidden mnemonics are not underlined";
}

TEST_F(FocusTest, TheDialogProcedureDecidesTheFirstFocus) {
    gEndAtOnce = false;
    struct Case {
        const char* reason;
        int setByProcedure;
        bool disableFirst;
        int expected;
    };
    const Case cases[] = {
        {"TRUE: the first tab stop", 0, false, kName},
        {"FALSE after setting it: the procedure's choice stays", kNote, false, kNote},
        {"TRUE after disabling the first: the first that takes the keyboard now", 0, true, kApply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        gInitFocus = c.setByProcedure;
        gDisableFirst = c.disableFirst;
        DialogTemplate t = focusTemplate();
        t.style |= WS_VISIBLE;
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        pumpDialog(dialog);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), c.expected);
        DestroyWindow(dialog);
    }
    gInitFocus = 0;
    gDisableFirst = false;
}

TEST_F(FocusTest, TheOwnerHasTheKeyboardAgainWhenAModalDialogOrMessageBoxEnds) {
    gInitFocus = 0;
    DialogTemplate t = focusTemplate();
    t.style |= WS_VISIBLE;
    gEndAtOnce = false;
    HWND owner = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
    ASSERT_NE(owner, nullptr);
    HWND note = GetDlgItem(owner, kNote);
    SetFocus(note);

    // A modal dialog takes the keyboard while it runs and gives it back to the control that had it.
    HWND focusInside = nullptr;
    ScriptedUser::whenIdle([&](HWND dialog) {
        focusInside = GetFocus();
        EndDialog(dialog, IDOK);
    });
    DialogTemplate modal = focusTemplate();
    modal.caption = "Modal";
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &modal, owner, focusDialogProc, 0), IDOK);
    EXPECT_NE(focusInside, nullptr);
    EXPECT_NE(GetAncestor(focusInside, GA_ROOT), owner) << "the modal dialog had the keyboard";
    EXPECT_EQ(GetFocus(), note);
    EXPECT_EQ(GetActiveWindow(), owner);

    // A dialog that ends before it is shown leaves it where it was too.
    gEndAtOnce = true;
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &modal, owner, focusDialogProc, 0), IDOK);
    gEndAtOnce = false;
    EXPECT_EQ(GetFocus(), note);

    // So does a message box, whose default button has the keyboard while it is up.
    PostMessageA(inspector(), kInspect, 0, 0);
    EXPECT_EQ(MessageBoxA(owner, "Replace it?", "Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(gInspected.focusId, IDNO);
    EXPECT_EQ(GetFocus(), note);

    // Escape pressed at once reaches the owner's dialog: nothing else holds the keyboard.
    gCancelled = 0;
    ScriptedUser::pressKey(nullptr, VK_ESCAPE);
    pumpDialog(owner);
    EXPECT_EQ(gCancelled, 1);
    DestroyWindow(owner);
}

TEST_F(FocusTest, TheLastActivePopupIsTheOwnedWindowActiveLastWhileItShows) {
    // window_ owns a dialog, which owns a question of its own; another window owns nothing.
    auto popup = [](const char* name, HWND owner) {
        return CreateWindowExA(0, "#32770", name, WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 200, 100,
                               owner, nullptr, nullptr, nullptr);
    };
    HWND dialog = popup("Save As", window_);
    HWND question = popup("Options", dialog);
    HWND stranger = popup("Other", nullptr);
    struct Step {
        const char* why;
        std::function<void()> act;
        HWND of;
        HWND expected;
    };
    const Step steps[] = {
        {"the owner itself was active last", [&] { SetActiveWindow(window_); }, window_, window_},
        {"its dialog was", [&] { SetActiveWindow(dialog); }, window_, dialog},
        {"the dialog's own question was (owned through the dialog)", [&] { SetActiveWindow(question); },
         window_, question},
        {"the dialog asks of its own", [] {}, dialog, dialog},
        {"a window of no owner's does not count", [&] { SetActiveWindow(stranger); }, window_, question},
        {"a window that owns nothing", [] {}, stranger, stranger},
        {"the question hidden", [&] { ShowWindow(question, SW_HIDE); }, window_, window_},
        {"the question gone while active: the dialog it came from is active again",
         [&] {
             ShowWindow(question, SW_SHOW);
             SetActiveWindow(question);
             DestroyWindow(question);
         },
         window_, dialog},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        step.act();
        EXPECT_EQ(GetLastActivePopup(step.of), step.expected);
    }
    EXPECT_EQ(GetLastActivePopup(question), nullptr) << "no window";
    DestroyWindow(stranger);
    DestroyWindow(dialog);
}

// The top-level windows from the topmost down.
std::vector<HWND> zOrder(HWND any) {
    std::vector<HWND> order;
    for (HWND hwnd = GetWindow(any, GW_HWNDFIRST); hwnd != nullptr; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
        order.push_back(hwnd);
    return order;
}

// Where a window stands in a Z order, 0 the top (the order's size when it is not there).
size_t placeIn(const std::vector<HWND>& order, HWND hwnd) {
    return static_cast<size_t>(std::find(order.begin(), order.end(), hwnd) - order.begin());
}

TEST_F(FocusTest, AnActivatedWindowComesToTheTopUnderTheWindowsItOwns) {
    auto popup = [](const char* name, HWND owner, DWORD visible) {
        return CreateWindowExA(0, "#32770", name, WS_POPUP | WS_CAPTION | visible, 100, 100, 200, 100, owner,
                               nullptr, nullptr, nullptr);
    };
    HWND dialog = popup("Source", window_, WS_VISIBLE);
    HWND progress = popup("Progress", dialog, WS_VISIBLE);
    HWND other = popup("Other", nullptr, WS_VISIBLE);
    HWND later = popup("Later", nullptr, 0);
    struct Step {
        const char* why;
        std::function<void()> act;
        std::vector<HWND> top; // the windows at the top afterwards, the topmost first
    };
    const Step steps[] = {
        {"an owner activated brings what it owns above it (a hidden window opened on top)",
         [&] { SetActiveWindow(window_); },
         {progress, dialog, window_, later, other}},
        {"a window activated comes above the others", [&] { SetActiveWindow(other); }, {other, progress}},
        {"a window shown comes to the top, activated or not",
         [&] { ShowWindow(later, SW_SHOWNA); },
         {later, other}},
        {"SetWindowPos sends a window to the bottom",
         [&] { SetWindowPos(later, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {other, progress, dialog, window_}},
        {"a disabled window brought to the top comes there without the activation",
         [&] {
             EnableWindow(dialog, FALSE);
             BringWindowToTop(dialog);
         },
         {progress, dialog, other}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        step.act();
        const std::vector<HWND> order = zOrder(window_);
        ASSERT_GE(order.size(), step.top.size());
        EXPECT_EQ(std::vector<HWND>(order.begin(), order.begin() + static_cast<long>(step.top.size())),
                  step.top);
    }
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_EQ(zOrder(window_).back(), later);
    DestroyWindow(later);
    DestroyWindow(other);
    DestroyWindow(dialog);
}

// What the program does while a message box waits for its answer (from the box's own loop), and
// what it finds right after.
struct BoxHold {
    const char* caption = nullptr;   // the box's
    std::function<HWND()> bringUp;   // answers the window it brought up
    std::function<void()> meanwhile; // after that, still inside the box's loop (a box of its own)
    HWND box = nullptr;
    HWND broughtUp = nullptr;
    HWND active = nullptr;
    std::vector<HWND> order;
};
BoxHold gHold;
BoxHold gInnerHold; // the second box's, opened from the first one's loop

void lookAt(BoxHold& hold) {
    hold.box = FindWindowA(nullptr, hold.caption);
    hold.active = GetActiveWindow();
    hold.order = zOrder(hold.box);
}

LRESULT CALLBACK boxHoldProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    BoxHold* hold = msg == WM_APP ? &gHold : msg == WM_APP + 1 ? &gInnerHold : nullptr;
    if (hold == nullptr)
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    hold->broughtUp = hold->bringUp();
    lookAt(*hold);
    if (hold->meanwhile)
        hold->meanwhile();
    return 0;
}

TEST_F(FocusTest, AMessageBoxStaysActiveAndAboveTheOtherWindowsOfItsProgram) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = boxHoldProc;
    wc.lpszClassName = "BoxHoldProgram";
    RegisterClassA(&wc);
    HWND program =
        CreateWindowExA(0, "BoxHoldProgram", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(program, nullptr);
    // window_ is the program's main window; a source's dialog shows over it with its progress window.
    HWND dialog = CreateWindowExA(0, "#32770", "Source", WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60, 300, 200,
                                  window_, nullptr, nullptr, nullptr);
    HWND progress = CreateWindowExA(0, "#32770", "Progress", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 200,
                                    80, dialog, nullptr, nullptr, nullptr);
    std::vector<HWND> opened; // windows the program opened meanwhile
    auto openJob = [&opened, dialog] {
        // A window a job opens without activation as it starts.
        HWND job = CreateWindowExA(0, "#32770", "Job", WS_POPUP | WS_CAPTION, 90, 90, 200, 80, dialog,
                                   nullptr, nullptr, nullptr);
        ShowWindow(job, SW_SHOWNA);
        opened.push_back(job);
        return job;
    };
    const struct {
        const char* why;
        std::function<HWND()> bringUp;
    } cases[] = {
        {"a window opened without activation", openJob},
        {"a window brought to the top",
         [progress] {
             BringWindowToTop(progress);
             return progress;
         }},
        {"a window activated",
         [progress] {
             SetActiveWindow(progress);
             return progress;
         }},
        {"a window placed on top",
         [progress] {
             SetWindowPos(progress, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
             return progress;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        gHold = BoxHold{};
        gHold.caption = "Write failure";
        gHold.bringUp = c.bringUp;
        PostMessageA(program, WM_APP, 0, 0);
        ScriptedUser::answerNextMessageBox(IDOK);
        EXPECT_EQ(MessageBoxA(window_, "scan.tif could not be written.", gHold.caption, MB_OK), IDOK);
        ASSERT_NE(gHold.box, nullptr) << "the box was never looked at";
        EXPECT_EQ(gHold.active, gHold.box) << "the box lost the activation";
        EXPECT_EQ(placeIn(gHold.order, gHold.box), 0u) << "the box is not on top";
        EXPECT_EQ(placeIn(gHold.order, gHold.broughtUp), 1u) << "the window brought up is not right under it";
        EXPECT_EQ(GetActiveWindow(), window_) << "the owner is active again once the box is answered";
    }

    // A box opened from a box's loop goes above it and holds the activation, the innermost box
    // also against a window the program activates; the first box stays above every other window,
    // and is active again once the second one is answered.
    const struct {
        const char* why;
        std::function<HWND()> bringUp;
    } inner[] = {
        {"a window opened without activation", openJob},
        {"a window activated",
         [progress] {
             SetActiveWindow(progress);
             return progress;
         }},
    };
    for (const auto& c : inner) {
        SCOPED_TRACE(std::string("inside the second box: ") + c.why);
        gHold = BoxHold{};
        gHold.caption = "Write failure";
        gHold.bringUp = [] { return static_cast<HWND>(nullptr); };
        gInnerHold = BoxHold{};
        gInnerHold.caption = "Disk full";
        gInnerHold.bringUp = c.bringUp;
        HWND outerActiveAfter = nullptr;
        std::vector<HWND> orderAfter;
        gHold.meanwhile = [&] {
            PostMessageA(program, WM_APP + 1, 0, 0);
            MessageBoxA(gHold.box, "The disk is full.", gInnerHold.caption, MB_OK);
            outerActiveAfter = GetActiveWindow();
            orderAfter = zOrder(window_);
        };
        ScriptedUser::answerNextMessageBox(IDOK); // the second box's, the first up to take it
        ScriptedUser::answerNextMessageBox(IDOK);
        PostMessageA(program, WM_APP, 0, 0);
        EXPECT_EQ(MessageBoxA(window_, "scan.tif could not be written.", gHold.caption, MB_OK), IDOK);
        ASSERT_NE(gInnerHold.box, nullptr) << "the second box was never looked at";
        EXPECT_EQ(gInnerHold.active, gInnerHold.box) << "the second box lost the activation";
        EXPECT_EQ(placeIn(gInnerHold.order, gInnerHold.box), 0u) << "the second box is not on top";
        EXPECT_EQ(placeIn(gInnerHold.order, gHold.box), 1u) << "the first box is not right under it";
        EXPECT_EQ(outerActiveAfter, gHold.box) << "the first box is not active again";
        EXPECT_EQ(placeIn(orderAfter, gHold.box), 0u) << "the first box is not on top again";
        EXPECT_EQ(placeIn(orderAfter, gInnerHold.broughtUp), 1u);
    }

    // A dialog opened from a box's loop takes the activation from the box as its own loop begins,
    // and keeps it while it runs; the box has it back once the dialog ends.
    gHold = BoxHold{};
    gHold.caption = "Write failure";
    gHold.bringUp = [] { return static_cast<HWND>(nullptr); };
    HWND dialogRunning = nullptr, activeInDialog = nullptr, activeAfterDialog = nullptr;
    gHold.meanwhile = [&] {
        ScriptedUser::whenIdle([&](HWND dialog) {
            dialogRunning = dialog;
            activeInDialog = GetActiveWindow();
            EndDialog(dialog, IDOK);
        });
        DialogTemplate chosen = focusTemplate();
        chosen.caption = "Choose a folder";
        DialogBoxIndirectParamA(nullptr, &chosen, window_, focusDialogProc, 0);
        activeAfterDialog = GetActiveWindow();
    };
    ScriptedUser::answerNextMessageBox(IDOK);
    PostMessageA(program, WM_APP, 0, 0);
    EXPECT_EQ(MessageBoxA(window_, "scan.tif could not be written.", gHold.caption, MB_OK), IDOK);
    ASSERT_NE(dialogRunning, nullptr) << "the dialog's loop never went idle";
    EXPECT_EQ(activeInDialog, dialogRunning) << "the box kept the activation from the dialog opened over it";
    EXPECT_EQ(activeAfterDialog, gHold.box) << "the box is not active again once the dialog ended";

    for (HWND job : opened)
        DestroyWindow(job);
    DestroyWindow(dialog);
    DestroyWindow(program);
}

// A window that goes while it has the keyboard (one shown without the activation and given the
// keyboard, or a control of it) hands the keyboard on, as a window manager would: to the active
// window, else to the gone window's owner. Keys typed next reach a window.
TEST_F(FocusTest, TheKeyboardOfAWindowThatGoesPassesToTheActiveWindowOrTheOwner) {
    const struct {
        const char* why;
        bool ownerActive; // else no window is active when the window goes
    } cases[] = {
        {"the owner is active", true},
        {"no window is active", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HWND other = CreateWindowExA(0, "#32770", "Other", WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 300, 200,
                                     80, nullptr, nullptr, nullptr, nullptr);
        SetActiveWindow(c.ownerActive ? window_ : other);
        HWND popup = CreateWindowExA(0, "#32770", "Job", WS_POPUP | WS_CAPTION, 90, 90, 200, 80, window_,
                                     nullptr, nullptr, nullptr);
        HWND field = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 4, 4, 100, 20, popup,
                                     nullptr, nullptr, nullptr);
        ShowWindow(popup, SW_SHOWNA);
        if (!c.ownerActive)
            DestroyWindow(other); // the active window goes first: none is active now
        SetFocus(field);
        ASSERT_EQ(GetFocus(), field);
        DestroyWindow(popup);
        const HWND focus = GetFocus();
        ASSERT_NE(focus, nullptr) << "the keyboard went with the window";
        EXPECT_EQ(GetAncestor(focus, GA_ROOT), window_);
        if (c.ownerActive)
            DestroyWindow(other);
    }
}

// ---- Keys as the display hands them in ----

struct KeySeen {
    HWND hwnd;
    UINT msg;
    WPARAM key;
    bool operator==(const KeySeen& o) const { return hwnd == o.hwnd && msg == o.msg && key == o.key; }
};
std::vector<KeySeen> gKeysSeen;

LRESULT CALLBACK keyCountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR)
        gKeysSeen.push_back(KeySeen{hwnd, msg, wParam});
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

/// A key going down or up as the display reports it, on the real window of `named`; `repeat` for
/// the display's repeat of a key it holds down.
void keyFromDisplay(HWND named, UINT virtualKey, bool down, bool repeat = false) {
    SdPresenterEvent e{};
    e.kind = down ? SD_PRESENTER_KEY_DOWN : SD_PRESENTER_KEY_UP;
    e.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(named));
    e.virtualKey = virtualKey;
    e.repeat = repeat ? 1 : 0;
    sdui::Presenter::input(e);
}

/// A transfer window, and a save dialog owned by `owner` whose name field is a child: each counts the
/// key messages it gets in gKeysSeen.
struct KeyCountingWindows {
    HWND transfer, saveAs, name;
    explicit KeyCountingWindows(HWND owner) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = keyCountingProc;
        wc.lpszClassName = "KeyCounting";
        RegisterClassA(&wc);
        transfer = CreateWindowExA(0, "KeyCounting", "Transfer", WS_POPUP | WS_CAPTION | WS_VISIBLE, 60, 60,
                                   300, 100, nullptr, nullptr, nullptr, nullptr);
        saveAs = CreateWindowExA(0, "KeyCounting", "Save As", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 300,
                                 100, owner, nullptr, nullptr, nullptr);
        name = CreateWindowExA(0, "KeyCounting", "", WS_CHILD | WS_VISIBLE, 4, 4, 200, 20, saveAs, nullptr,
                               nullptr, nullptr);
    }
};

// The display names a key's window by where its keyboard is, or, for a key sent to a window as an
// event of its own, by the window it was sent to; a transfer window the display left the keyboard
// with while a save dialog runs over it is named so. The key is worked once, by the window with the
// focus, whichever window the display names.
TEST_F(FocusTest, AKeyIsWorkedOnceByTheWindowWithTheFocusWhicheverRealWindowTheDisplayNames) {
    const KeyCountingWindows windows(window_);
    HWND transfer = windows.transfer, saveAs = windows.saveAs, name = windows.name;
    const struct {
        const char* why;
        HWND named;
    } cases[] = {
        {"named the window with the focus", saveAs},
        {"named another window of the program", transfer},
        {"named the window that owns the one with the focus", window_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetActiveWindow(saveAs);
        SetFocus(name);
        pump();
        gKeysSeen.clear();
        keyFromDisplay(c.named, VK_RETURN, true);
        pump();
        keyFromDisplay(c.named, VK_RETURN, false);
        pump();
        const std::vector<KeySeen> expected{
            {name, WM_KEYDOWN, VK_RETURN}, {name, WM_CHAR, '\r'}, {name, WM_KEYUP, VK_RETURN}};
        EXPECT_EQ(gKeysSeen, expected) << gKeysSeen.size() << " key messages";
    }
    DestroyWindow(saveAs);
    DestroyWindow(transfer);
}

// A key held down works in the window it was pressed in, repeats included (Backspace held in a
// field), and not in a window that has the focus after the press: Return held on a save dialog
// answers it once and presses nothing in the window that comes next. A new press works there.
TEST_F(FocusTest, AKeyHeldDownRepeatsOnlyInTheWindowItWasPressedIn) {
    const KeyCountingWindows windows(window_);
    HWND transfer = windows.transfer, saveAs = windows.saveAs, name = windows.name;
    SetActiveWindow(saveAs);
    SetFocus(name);
    pump();
    gKeysSeen.clear();
    auto key = [](HWND named, UINT virtualKey, bool down, bool repeat = false) {
        keyFromDisplay(named, virtualKey, down, repeat);
        pump();
    };
    // Held in the field: the press and its repeats reach it.
    key(saveAs, VK_BACK, true);
    key(saveAs, VK_BACK, true, true);
    key(saveAs, VK_BACK, false);
    // Return answers the dialog, which goes; the keyboard moves to the transfer window while Return
    // is still held, and its repeats reach nothing, whichever window the display names.
    key(saveAs, VK_RETURN, true);
    DestroyWindow(saveAs);
    SetActiveWindow(transfer);
    SetFocus(transfer);
    pump();
    key(transfer, VK_RETURN, true, true);
    key(saveAs, VK_RETURN, true, true);
    key(transfer, VK_RETURN, false);
    // Pressed anew, it works in the transfer window, its repeats too.
    key(transfer, VK_RETURN, true);
    key(transfer, VK_RETURN, true, true);
    key(transfer, VK_RETURN, false);
    const std::vector<KeySeen> expected{{name, WM_KEYDOWN, VK_BACK},
                                        {name, WM_CHAR, '\b'},
                                        {name, WM_KEYDOWN, VK_BACK},
                                        {name, WM_CHAR, '\b'},
                                        {name, WM_KEYUP, VK_BACK},
                                        {name, WM_KEYDOWN, VK_RETURN},
                                        {name, WM_CHAR, '\r'},
                                        {transfer, WM_KEYUP, VK_RETURN},
                                        {transfer, WM_KEYDOWN, VK_RETURN},
                                        {transfer, WM_CHAR, '\r'},
                                        {transfer, WM_KEYDOWN, VK_RETURN},
                                        {transfer, WM_CHAR, '\r'},
                                        {transfer, WM_KEYUP, VK_RETURN}};
    EXPECT_EQ(gKeysSeen, expected) << gKeysSeen.size() << " key messages";
    DestroyWindow(transfer);
}

TEST_F(FocusTest, TheOwnerIsActiveAgainWhenAModelessDialogGoes) {
    // A source's dialog over the application's window: closed (destroyed or hidden) by its own
    // keys, the application's window takes the keyboard again without a click.
    gInitFocus = 0;
    gEndAtOnce = false;
    DialogTemplate t = focusTemplate();
    t.style |= WS_VISIBLE;
    for (const char* how : {"destroyed", "hidden"}) {
        SCOPED_TRACE(how);
        HWND owner = CreateDialogIndirectParamA(nullptr, &t, nullptr, focusDialogProc, 0);
        ASSERT_NE(owner, nullptr);
        HWND note = GetDlgItem(owner, kNote);
        SetFocus(note);
        DialogTemplate modeless = focusTemplate();
        modeless.caption = "Modeless";
        modeless.style |= WS_VISIBLE;
        HWND dialog = CreateDialogIndirectParamA(nullptr, &modeless, owner, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetActiveWindow(), dialog);
        EXPECT_EQ(GetAncestor(GetFocus(), GA_ROOT), dialog);
        if (std::string(how) == "destroyed")
            DestroyWindow(dialog);
        else
            ShowWindow(dialog, SW_HIDE);
        EXPECT_EQ(GetActiveWindow(), owner);
        EXPECT_EQ(GetFocus(), note);
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        DestroyWindow(owner);
    }
}

// A window brought to the top takes the keyboard only when it can: a disabled one (a progress
// dialog the program disables while it asks the person something) comes up without taking the
// activation from the window the person works; enabled again, it takes it.
TEST_F(FocusTest, ADisabledWindowBroughtToTheTopLeavesTheKeyboardWhereItIs) {
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 200, 20, window_,
                                nullptr, nullptr, nullptr);
    HWND other = CreateWindowExA(0, "#32770", "Progress", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500, 50, 200,
                                 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetActiveWindow(window_);
    SetFocus(edit);
    ASSERT_EQ(GetActiveWindow(), window_);
    EnableWindow(other, FALSE);
    BringWindowToTop(other);
    EXPECT_EQ(GetActiveWindow(), window_) << "the disabled window took the activation";
    EXPECT_EQ(GetFocus(), edit) << "the keyboard left the window the person works";
    EnableWindow(other, TRUE);
    BringWindowToTop(other);
    EXPECT_EQ(GetActiveWindow(), other);
    DestroyWindow(other);
}

} // namespace
