// An edit as a person works it with the mouse on the display: the right button's context menu
// (its items usable as they apply, each doing what it says, Escape closing it and nothing else),
// one level of undo (Ctrl+Z, EM_UNDO and its neighbours), and the selection offered as the
// desktop's primary selection, which the middle button pastes.

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/PresenterSdl.h"
#include "platform/ui/Presenter_internal.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using sdui::DialogItemTemplate;
using sdui::DialogTemplate;
using sdui::ScriptedUser;

// These ids stay clear of IDOK (1) and IDCANCEL (2), the two that dialogProc records.
constexpr int kEdit = 1001, kOther = 1002, kReadOnly = 1003, kPassword = 1004;
// SetUp empties this once the dialog is shown, so an entry found by a test came from that test's
// own input.
std::vector<int> gAnswers; // OK and Cancel as the dialog got them

// Records an OK or Cancel but doesn't end the dialog, so a test can go on using its windows after
// a Cancel, and destroying the dialog is left to TearDown.
INT_PTR CALLBACK dialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        gAnswers.push_back(LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// Builds one row of the dialog: the column and size are the same for each control, and only the
// caller's y keeps rows apart. WS_VISIBLE is added here, so callers pass just the styles that
// matter to them.
DialogItemTemplate item(int id, const char* cls, const char* text, DWORD style, short y) {
    DialogItemTemplate i;
    i.id = id;
    i.className = cls;
    i.text = text;
    i.style = style | WS_VISIBLE;
    i.x = 10;
    i.y = y;
    i.cx = 150;
    i.cy = 14;
    return i;
}

// What the desktop's primary selection holds while a hook stands for it.
std::string gDesktopPrimary;
// The text goes out as a malloc'd copy from strdup, which desktopRelease frees; the two must stay
// a pair. An empty store is reported as null rather than as an empty string.
char* desktopGet() {
    return gDesktopPrimary.empty() ? nullptr : strdup(gDesktopPrimary.c_str());
}
void desktopRelease(char* text) {
    free(text);
}
// Keeps its own copy of the text, which must not be null since it is assigned to a std::string.
int desktopSet(const char* text) {
    gDesktopPrimary = text;
    return 1;
}

class EditMenuUndoPrimaryTest : public ::testing::Test {
protected:
    // The scripted user and both hooks are state outside the fixture, so they are reset before the
    // dialog exists and its edits can use them.
    void SetUp() override {
        ScriptedUser::reset();
        SdSetClipboardHook(nullptr);
        SdSetPrimarySelectionHook(nullptr);
        DialogTemplate t;
        t.caption = "Edits";
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        t.cx = 180;
        t.cy = 130;
        t.items = {
            item(kEdit, "Edit", "hello world", WS_TABSTOP | ES_AUTOHSCROLL, 10),
            item(kOther, "Edit", "paste:", WS_TABSTOP | ES_AUTOHSCROLL, 30),
            item(kReadOnly, "Edit", "read only", WS_TABSTOP | ES_READONLY, 50),
            item(kPassword, "Edit", "secret", WS_TABSTOP | ES_PASSWORD, 70),
            item(IDOK, "Button", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 90),
            item(IDCANCEL, "Button", "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 108),
        };
        // A modeless dialog returns at once, which leaves the message loop to the test: messages
        // posted to it are handled when pump() runs.
        dialog_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, dialogProc, 0);
        ASSERT_NE(dialog_, nullptr);
        ShowWindow(dialog_, SW_SHOW);
        SetActiveWindow(dialog_);
        gAnswers.clear();
        gDesktopPrimary.clear();
    }
    // A failed ASSERT can leave a test with its menu still open, so the menu is destroyed before
    // the dialog. The pump then drains what the two left in the queue.
    void TearDown() override {
        if (HWND open = menu())
            DestroyWindow(open);
        DestroyWindow(dialog_);
        pump();
        SdSetClipboardHook(nullptr);
        SdSetPrimarySelectionHook(nullptr);
    }

    /// The program's loop, the dialog's keys first.
    void pump() {
        // PeekMessageA doesn't wait, so this returns as soon as the queue is empty. A message that
        // IsDialogMessageA has handled must not be dispatched a second time, hence the continue.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // TearDown pumps after the dialog is destroyed, and the IsWindow check then sends what
            // remains down the plain path.
            if (IsWindow(dialog_) && IsDialogMessageA(dialog_, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Takes the event by value, so callers can alter and resend theirs. Pumping after each event
    // means its effects can be checked as soon as this returns.
    void input(SdPresenterEvent e, HWND top) {
        e.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(top));
        sdui::Presenter::input(e);
        pump();
    }
    /// A press and release of `button` (1 left, 2 middle, 3 right) at a point of `control`'s
    /// client area, on the real window of its top-level window.
    void click(HWND control, int button, POINT at, int clicks = 1) {
        // Looked up once, before the press, so the release goes to the same window even if the
        // press has closed it.
        HWND top = GetAncestor(control, GA_ROOT);
        ClientToScreen(control, &at);
        RECT outer{};
        GetWindowRect(top, &outer);
        SdPresenterEvent e{};
        // The event's position counts from the outer corner of the top-level window, frame
        // included. If the point is (125, 95) on the screen and the window starts at (100, 50),
        // the event carries (25, 45).
        e.x = at.x - outer.left;
        e.y = at.y - outer.top;
        e.button = button;
        e.clicks = clicks;
        e.kind = SD_PRESENTER_BUTTON_DOWN;
        input(e, top);
        e.kind = SD_PRESENTER_BUTTON_UP;
        input(e, top);
    }
    void rightClick(HWND control) { click(control, 3, POINT{5, 5}); }
    // Sends the key down and up to the dialog's window, also while a menu is open. Control gets
    // its own down before and up after the key; other modifiers are only flagged on the key's
    // events, so a caller who needs Shift held sends that key itself.
    void press(UINT virtualKey, unsigned modifiers = 0) {
        SdPresenterEvent e{};
        e.virtualKey = virtualKey;
        e.kind = SD_PRESENTER_KEY_DOWN;
        if (modifiers & SD_PRESENTER_CONTROL) {
            e.virtualKey = VK_CONTROL;
            e.modifiers = SD_PRESENTER_CONTROL;
            input(e, dialog_);
            // Puts back the key that the Control press overwrote in the shared event.
            e.virtualKey = virtualKey;
        }
        e.modifiers = modifiers;
        input(e, dialog_);
        e.kind = SD_PRESENTER_KEY_UP;
        input(e, dialog_);
        if (modifiers & SD_PRESENTER_CONTROL) {
            e.virtualKey = VK_CONTROL;
            e.modifiers = 0;
            input(e, dialog_);
        }
    }
    // Searched afresh on each call, so a null result means that no menu is open now.
    static HWND menu() { return FindWindowA("SdPresenterMenu", nullptr); }
    /// The open menu's items (separators left out), each with whether it can be chosen.
    static std::vector<std::pair<UINT, bool>> menuItems() {
        std::vector<std::pair<UINT, bool>> out;
        // With no menu, or no run behind it, the loop is skipped and the list comes back empty.
        const sdui::presenting::PopupRun* run = menu() != nullptr ? sdui::presenting::runOf(menu()) : nullptr;
        for (size_t i = 0; run != nullptr && i < run->items.size(); ++i) {
            if (!run->items[i].separator)
                out.emplace_back(run->items[i].id, run->items[i].usable);
        }
        return out;
    }
    HWND edit(int id) const { return GetDlgItem(dialog_, id); }
    static std::string textOf(HWND hwnd) {
        char text[256] = {};
        GetWindowTextA(hwnd, text, sizeof text);
        return text;
    }
    // Passes pointers for both ends because the packed return value of EM_GETSEL has only 16 bits
    // for each.
    static std::pair<int, int> selectionOf(HWND hwnd) {
        DWORD a = 0, b = 0;
        SendMessageA(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {static_cast<int>(a), static_cast<int>(b)};
    }

    HWND dialog_ = nullptr;
};

TEST_F(EditMenuUndoPrimaryTest, TheRightButtonOpensTheMenuWithEachItemUsableAsItApplies) {
    using Items = std::vector<std::pair<UINT, bool>>;
    // The expected items are compared in order as well as in state, so a menu with its rows
    // rearranged fails too.
    const struct {
        const char* why;
        int id;
        int selStart, selEnd;
        bool typedFirst; // a character typed before, for the undo
        const char* clipboard;
        Items expected; // undo, cut, copy, paste, delete, select all
    } cases[] = {
        {"nothing selected, nothing to undo, nothing to paste",
         kEdit,
         11,
         11,
         false,
         "",
         {{WM_UNDO, false},
          {WM_CUT, false},
          {WM_COPY, false},
          {WM_PASTE, false},
          {WM_CLEAR, false},
          {EM_SETSEL, true}}},
        {"a selection after typing, text to paste",
         kEdit,
         0,
         5,
         true,
         "x",
         {{WM_UNDO, true},
          {WM_CUT, true},
          {WM_COPY, true},
          {WM_PASTE, true},
          {WM_CLEAR, true},
          {EM_SETSEL, true}}},
        {"everything selected already",
         kEdit,
         0,
         -1,
         false,
         "",
         {{WM_UNDO, false},
          {WM_CUT, true},
          {WM_COPY, true},
          {WM_PASTE, false},
          {WM_CLEAR, true},
          {EM_SETSEL, false}}},
        {"a read-only edit only copies and selects",
         kReadOnly,
         0,
         4,
         false,
         "x",
         {{WM_UNDO, false},
          {WM_CUT, false},
          {WM_COPY, true},
          {WM_PASTE, false},
          {WM_CLEAR, false},
          {EM_SETSEL, true}}},
        {"a password edit never lets its text out",
         kPassword,
         0,
         3,
         false,
         "x",
         {{WM_UNDO, false},
          {WM_CUT, false},
          {WM_COPY, false},
          {WM_PASTE, true},
          {WM_CLEAR, true},
          {EM_SETSEL, true}}},
    };
    // The cases share one dialog and the text is not reset. The second case leaves "hello world!"
    // behind, so the third selects with an end of -1, which takes in all 12 characters where 11
    // would miss the last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        HWND e = edit(c.id);
        // Drops the change an earlier case typed, which would otherwise make Undo usable in the
        // next case on the same edit.
        SendMessageA(e, EM_EMPTYUNDOBUFFER, 0, 0);
        sdui::setClipboardText(c.clipboard);
        if (c.typedFirst) {
            SendMessageA(e, EM_SETSEL, 11, 11);
            SendMessageA(e, WM_CHAR, '!', 1);
        }
        // Set last, since typing moves the caret. The expected states also rely on the right click
        // leaving this selection alone.
        SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(c.selStart), c.selEnd);
        rightClick(e);
        ASSERT_NE(menu(), nullptr) << "no menu came";
        EXPECT_EQ(menuItems(), c.expected);
        EXPECT_EQ(GetFocus(), e) << "the edit clicked has the focus";
        press(VK_ESCAPE);
        EXPECT_EQ(menu(), nullptr);
    }
    EXPECT_TRUE(gAnswers.empty()) << "an Escape for the menu reached the dialog";
}

TEST_F(EditMenuUndoPrimaryTest, EachItemOfTheMenuDoesWhatItSays) {
    // Text and clipboard start as "hello world" and "clip" in each case, so a clipboard still at
    // "clip" shows the item didn't write to it. For T, the range 0 to 6 covers "hello " with its
    // space, leaving "world".
    const struct {
        const char* why;
        UINT key; // the item's letter; 0: the item is clicked
        int selStart, selEnd;
        std::string text;      // the edit's text after
        std::string clipboard; // after
    } cases[] = {
        {"T cuts", 'T', 0, 6, "world", "hello "},
        {"C copies", 'C', 6, 11, "hello world", "world"},
        {"P pastes over the selection", 'P', 0, 5, "clip world", "clip"},
        {"D deletes without the clipboard", 'D', 5, 11, "hello", "clip"},
        {"A selects everything", 'A', 2, 2, "hello world", "clip"},
        {"U takes back the last change", 'U', 11, 11, "hello world", "clip"},
        {"a click on Copy copies", 0, 0, 5, "hello world", "hello"},
    };
    HWND e = edit(kEdit);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        SetWindowTextA(e, "hello world");
        sdui::setClipboardText("clip");
        // Setting the text leaves nothing to undo, so this case first types a "!" for the menu to
        // take back.
        if (c.key == 'U') {
            SendMessageA(e, EM_SETSEL, 11, 11);
            SendMessageA(e, WM_CHAR, '!', 1);
            ASSERT_EQ(textOf(e), "hello world!");
        }
        SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(c.selStart), c.selEnd);
        rightClick(e);
        ASSERT_NE(menu(), nullptr);
        if (c.key != 0) {
            press(c.key);
        } else {
            // Copy is the third row: below the undo, a separator and Cut.
            const sdui::presenting::PopupRun* run = sdui::presenting::runOf(menu());
            // Index 3 counts the separator, which is an entry of its own in the run: undo 0,
            // separator 1, Cut 2, Copy 3. Half an item's height is added to hit the middle of the
            // row.
            const int y = sdui::presenting::itemTop(*run, 3) + sdui::presenting::kItemHeight / 2;
            click(menu(), 1, POINT{30, y});
        }
        EXPECT_EQ(menu(), nullptr) << "the menu closes with its choice";
        EXPECT_EQ(textOf(e), c.text);
        EXPECT_EQ(sdui::clipboardText(), c.clipboard);
        // Selecting everything changes neither text nor clipboard, so only the selection, 0 to 11,
        // can show that the item worked.
        if (c.key == 'A') {
            EXPECT_EQ(selectionOf(e), std::make_pair(0, 11));
        }
    }
    EXPECT_TRUE(gAnswers.empty());
}

TEST_F(EditMenuUndoPrimaryTest, EscapeClosesTheMenuAndLeavesTheDialogOpen) {
    HWND e = edit(kEdit);
    rightClick(e);
    ASSERT_NE(menu(), nullptr);
    // The key is sent to the dialog's window, yet it must end at the menu: the menu goes, no
    // answer is recorded and the focus stays on the edit.
    press(VK_ESCAPE);
    EXPECT_EQ(menu(), nullptr);
    EXPECT_TRUE(gAnswers.empty()) << "the menu's Escape cancelled the dialog";
    EXPECT_EQ(GetFocus(), e);
    // With no menu open, Escape is the dialog's Cancel again.
    press(VK_ESCAPE);
    // Comparing the whole list also proves that the first Escape added nothing to it.
    EXPECT_EQ(gAnswers, std::vector<int>{IDCANCEL});
}

TEST_F(EditMenuUndoPrimaryTest, OneLevelOfUndoTakesBackTheLastChangeAndAnotherRedoesIt) {
    HWND e = edit(kEdit);
    // Ctrl+Z and Delete go to whichever control has the focus, unlike the messages sent straight
    // to the edit.
    SetFocus(e);
    // The keyboard and the two messages must behave alike, so the same sequence runs once for
    // each.
    auto undoBy = [&](int how) {
        switch (how) {
        case 0:
            press('Z', SD_PRESENTER_CONTROL);
            break;
        case 1:
            SendMessageA(e, EM_UNDO, 0, 0);
            break;
        default:
            SendMessageA(e, WM_UNDO, 0, 0);
            break;
        }
    };
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how == 0 ? "Ctrl+Z" : how == 1 ? "EM_UNDO" : "WM_UNDO");
        SetWindowTextA(e, "hello world");
        EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0)) << "a text set by the program is no change to undo";
        // A run of typed characters is one change.
        SendMessageA(e, EM_SETSEL, 5, 5);
        // Six characters are typed at position 5, between "hello" and " world". The single undo
        // below must remove all six, not just the last.
        ScriptedUser::type(e, ", dear");
        ASSERT_EQ(textOf(e), "hello, dear world");
        EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
        undoBy(how);
        EXPECT_EQ(textOf(e), "hello world");
        undoBy(how);
        EXPECT_EQ(textOf(e), "hello, dear world") << "the undo of an undo redoes";
        // A paste over a selection comes back with its selection.
        sdui::setClipboardText("HELLO");
        // The redo above left "hello, dear world", so this range is "hello". The undo has to
        // restore both those letters and the range 0 to 5.
        SendMessageA(e, EM_SETSEL, 0, 5);
        SendMessageA(e, WM_PASTE, 0, 0);
        ASSERT_EQ(textOf(e), "HELLO, dear world");
        undoBy(how);
        EXPECT_EQ(textOf(e), "hello, dear world");
        EXPECT_EQ(selectionOf(e), std::make_pair(0, 5));
        // Deleting, then typing elsewhere: only the typing is taken back.
        SendMessageA(e, EM_SETSEL, 0, 0);
        press(VK_DELETE);
        // Delete has removed the "h", so position 4 lies just after "ello". The X typed there is a
        // change of its own and replaces the deletion as the one that undo knows, which is why the
        // "h" stays gone.
        SendMessageA(e, EM_SETSEL, 4, 4);
        ScriptedUser::type(e, "X");
        ASSERT_EQ(textOf(e), "elloX, dear world");
        undoBy(how);
        EXPECT_EQ(textOf(e), "ello, dear world");
        // An emptied buffer has nothing to undo.
        SendMessageA(e, EM_EMPTYUNDOBUFFER, 0, 0);
        EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
        // An undo with an empty buffer must leave the text as it is, whichever way it is asked
        // for.
        undoBy(how);
        EXPECT_EQ(textOf(e), "ello, dear world");
    }
    // A read-only edit changes by no undo.
    HWND readOnly = edit(kReadOnly);
    // ES_READONLY stops the user's typing but not this message, so the program can still change
    // the text. TRUE asks for the change to be undoable, and the undo must be refused all the
    // same.
    SendMessageA(readOnly, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("more "));
    ASSERT_EQ(textOf(readOnly), "more read only");
    EXPECT_FALSE(SendMessageA(readOnly, EM_UNDO, 0, 0));
    EXPECT_EQ(textOf(readOnly), "more read only");
    EXPECT_TRUE(gAnswers.empty());
}

TEST_F(EditMenuUndoPrimaryTest, TheSelectionIsOfferedAsThePrimarySelectionAndTheMiddleButtonPastesIt) {
    // Both passes expect the same results, first with the selection kept inside the program and
    // then with it going through the desktop hook.
    for (const bool desktop : {false, true}) {
        SCOPED_TRACE(desktop ? "the desktop's primary selection" : "the program's own");
        const SdClipboardHook hook{desktopGet, desktopRelease, desktopSet};
        SdSetPrimarySelectionHook(desktop ? &hook : nullptr);
        HWND e = edit(kEdit), other = edit(kOther), password = edit(kPassword);
        SetWindowTextA(e, "hello world");
        // Without this reset the second pass would paste after the first one's "paste:world".
        SetWindowTextA(other, "paste:");
        // A double click selects a word, which is offered.
        click(e, 1, POINT{4, 5}, 1);
        // A double click arrives as two presses, the second with a count of 2. The word taken is
        // "hello", 0 to 5, without the space after it.
        click(e, 1, POINT{4, 5}, 2);
        ASSERT_EQ(selectionOf(e), std::make_pair(0, 5));
        EXPECT_EQ(sdui::primaryText(), "hello");
        if (desktop) {
            EXPECT_EQ(gDesktopPrimary, "hello");
        }
        // Shift+End from the keyboard offers what it selects.
        SendMessageA(e, EM_SETSEL, 6, 6);
        // press() sends no key events of its own for Shift, so Shift goes down here and comes up
        // after End. From position 6, End reaches 11 and selects "world".
        SdPresenterEvent shift{};
        shift.kind = SD_PRESENTER_KEY_DOWN;
        shift.virtualKey = VK_SHIFT;
        shift.modifiers = SD_PRESENTER_SHIFT;
        input(shift, dialog_);
        press(VK_END, SD_PRESENTER_SHIFT);
        shift.kind = SD_PRESENTER_KEY_UP;
        shift.modifiers = 0;
        input(shift, dialog_);
        EXPECT_EQ(sdui::primaryText(), "world");
        // A password edit's selection is not offered.
        SetFocus(password);
        SendMessageA(password, EM_SETSEL, 0, 0);
        // Selects all six characters of "secret". The primary text must still be the "world"
        // offered by the other edit.
        press('A', SD_PRESENTER_CONTROL);
        ASSERT_EQ(selectionOf(password), std::make_pair(0, 6));
        EXPECT_EQ(sdui::primaryText(), "world");
        // The middle button pastes it where it is pressed (past the text: at its end), and the
        // edit takes the focus.
        RECT client{};
        GetClientRect(other, &client);
        // Three pixels inside the right edge lies beyond the short text, so the paste lands after
        // "paste:" and not inside it.
        click(other, 2, POINT{client.right - 3, 5});
        EXPECT_EQ(textOf(other), "paste:world");
        EXPECT_EQ(GetFocus(), other);
        // A read-only edit takes none.
        click(edit(kReadOnly), 2, POINT{3, 5});
        EXPECT_EQ(textOf(edit(kReadOnly)), "read only");
    }
    EXPECT_TRUE(gAnswers.empty());
}

} // namespace
