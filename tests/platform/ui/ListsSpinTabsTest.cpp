/*
 * Drives list boxes, a sorted combo box, up-down controls and a tab control inside real dialogs,
 * partly by raw messages and partly through ScriptedUser, and compares each control's state with
 * what its dialog was told. The dialog procedure turns notifications into short strings in a
 * shared Notes record, reached through a global pointer that the fixture sets before it creates a
 * dialog. Tests that build their own dialogs use the same procedure, so their events land in the
 * same record. Many tables are scripts rather than independent cases: a row starts from the state
 * the row before it left, so rows can't be reordered freely.
 */
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using sdui::DialogItemTemplate;
using sdui::DialogTemplate;
using sdui::ScriptedUser;

// These numbers reach the recorded strings, and some expectations spell them out, such as "command
// 2001/1" and "command 2006/512". Changing an id here means changing those literals too.
constexpr int kList = 2001;
constexpr int kBuddy = 2002;
constexpr int kSpin = 2003;
constexpr int kTab = 2004;
constexpr int kSorted = 2005;
constexpr int kFirstEdit = 2006;

// The record runs both ways: the dialog procedure appends to events, and a test raises a veto flag
// to decide how the procedure answers the next notification of that kind.
struct Notes {
    std::vector<std::string> events;
    bool vetoTabChange = false;
    bool vetoSpin = false;
};
// A dialog procedure is a plain function with no access to the fixture, so it reaches the running
// test's record through this pointer. It must be set before a command, notify or scroll message
// arrives, because the procedure uses it without a null check.
Notes* gNotes = nullptr;

INT_PTR notesProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        // TRUE asks the dialog manager to set the focus itself, which puts it on the first tab
        // stop. The focus test relies on this to find the edit focused at its start.
        return TRUE;
    case WM_COMMAND:
        // The low word is the control's id and the high word its notification code, so a selection
        // change (code 1) in list 2001 is recorded as "command 2001/1".
        gNotes->events.push_back("command " + std::to_string(LOWORD(wParam)) + "/" +
                                 std::to_string(HIWORD(wParam)));
        // What a dialog finds when it hears of a new choice: is the list still open over it?
        if (HIWORD(wParam) == CBN_SELCHANGE &&
            SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETDROPPEDSTATE, 0, 0) != 0)
            gNotes->events.push_back("list open");
        return TRUE;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == TCN_SELCHANGING) {
            gNotes->events.push_back("tab changing");
            // A dialog procedure's own return value only says that the message was handled; the
            // answer to the control travels in DWLP_MSGRESULT. TRUE there refuses the change.
            // FALSE is written out as well, so that a value left by an earlier message can't act
            // as the answer.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, gNotes->vetoTabChange ? TRUE : FALSE);
            return TRUE;
        }
        if (hdr->code == TCN_SELCHANGE)
            gNotes->events.push_back("tab changed");
        if (hdr->code == UDN_DELTAPOS) {
            auto* nm = reinterpret_cast<NMUPDOWN*>(lParam);
            // iPos is the position before the step and iDelta the change asked for, so a step down
            // from 101 reads "spin 101+-1". The delta is noted as requested, before any clamping
            // to the range.
            gNotes->events.push_back("spin " + std::to_string(nm->iPos) + "+" + std::to_string(nm->iDelta));
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, gNotes->vetoSpin ? TRUE : FALSE);
        }
        return TRUE;
    }
    case WM_VSCROLL:
        // Only the high word is kept, which holds the position for a position message. The scroll
        // code in the low word is dropped, so a message that ends the scrolling and carries no
        // position shows up as "scroll 0".
        gNotes->events.push_back("scroll " + std::to_string(HIWORD(wParam)));
        return TRUE;
    default:
        return FALSE;
    }
}

// Builds a template entry with a fixed left edge and size, in dialog units rather than pixels. A
// caller that needs another place or width changes the returned copy, as the zoom field and its
// arrows do.
DialogItemTemplate item(int id, const char* cls, DWORD style, short y) {
    DialogItemTemplate it;
    it.id = id;
    it.className = cls;
    it.style = WS_VISIBLE | style;
    it.x = 8;
    it.y = y;
    it.cx = 80;
    it.cy = 12;
    return it;
}

// GoogleTest makes a new fixture object for each test, so the events start empty and both vetoes
// start off without any clearing in SetUp.
class ListsSpinTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        // Set before the dialog is created, because controls can notify their parent while
        // creation is still under way.
        gNotes = &notes;
        DialogTemplate t;
        t.caption = "Lists";
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 200;
        t.cy = 200;
        // The order of the items is the tab order. The edit comes first and so gets the initial
        // focus, and the list box follows it, which is where the Tab key test expects the focus to
        // go. The spin has no UDS_AUTOBUDDY here, so its test names the buddy itself.
        t.items = {item(kFirstEdit, "Edit", WS_TABSTOP, 2),
                   item(kList, "ListBox", LBS_NOTIFY | WS_TABSTOP, 20),
                   item(kBuddy, "Edit", WS_TABSTOP, 50),
                   item(kSpin, UPDOWN_CLASSA, UDS_SETBUDDYINT, 50),
                   item(kTab, WC_TABCONTROLA, WS_TABSTOP, 70),
                   item(kSorted, "ComboBox", CBS_DROPDOWNLIST | CBS_SORT, 100)};
        dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, notesProc, 0);
        ASSERT_NE(dialog, nullptr);
    }
    void TearDown() override { DestroyWindow(dialog); }
    // Matches a whole string anywhere in the record and says nothing about order or repeats. Since
    // it looks at everything since the last clear, a test that wants to show an event did not
    // happen has to clear the events first.
    bool saw(const std::string& e) const {
        for (const std::string& s : notes.events) {
            if (s == e)
                return true;
        }
        return false;
    }
    HWND dialog = nullptr;
    Notes notes;
};

/// Hands the queued messages to the dialog as its loop does.
void pumpDialog(HWND dialog) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // IsDialogMessageA handles what it accepts, such as Tab moving the focus, and returns
        // nonzero. Only a message it turns down is translated and dispatched here; doing that for
        // the others too would deliver them twice.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

// Reads any window's text, not just a list's: for an edit its contents, for a drop-down list combo
// the selected entry. Text beyond 63 characters is cut to fit the buffer and its terminator.
std::string listText(HWND hwnd) {
    char buffer[64];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

TEST_F(ListsSpinTabsTest, ListBoxesAndSortedCombosKeepEntriesDataAndSelection) {
    HWND list = GetDlgItem(dialog, kList);
    for (const char* s : {"alpha", "beta", "gamma"})
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(list, LB_SETITEMDATA, 1, 77);
    // A start index of -1 searches from the first entry. The match covers the whole string but
    // ignores case, so "GAMMA" finds "gamma" at index 2.
    EXPECT_EQ(
        SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("GAMMA")),
        2);
    EXPECT_EQ(
        SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("delta")),
        LB_ERR);
    ASSERT_TRUE(ScriptedUser::choose(list, "beta"));
    EXPECT_TRUE(saw("command 2001/1")); // LBN_SELCHANGE
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 77);
    // Removing "alpha" moves "beta" from index 1 to 0. The selection has to follow the entry, not
    // stay on the number, or it would now point at "gamma".
    SendMessageA(list, LB_DELETESTRING, 0, 0); // an entry before the selection goes
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_FALSE(ScriptedUser::choose(list, 5)); // no such entry

    HWND combo = GetDlgItem(dialog, kSorted);
    struct Row {
        const char* why;
        const char* text;
        LRESULT index;
    };
    // Each index is where the entry lands among those already added. "pt" goes to 0, "inch" before
    // it to 0, "MM" between them to 1, and "Q" after "pt" to 3. An order that minded case would
    // put "MM" ahead of "inch", at 0.
    const Row rows[] = {{"first entry", "pt", 0},
                        {"sorts before pt", "inch", 0},
                        {"case-blind order", "MM", 1},
                        {"after all", "Q", 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r.text)), r.index);
    }
    // The combo holds four entries, so index 9 is out of range: the call reports an error and
    // leaves nothing selected.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // CB_SELECTSTRING matches by prefix, so "p" is enough to select "pt", which stands at 2 in
    // inch, MM, pt, Q.
    EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("p")),
              2);
    EXPECT_EQ(listText(combo), "pt");
    // This removes the selected entry itself, so unlike the list box case above no neighbour
    // inherits the selection, and the combo's text becomes empty.
    SendMessageA(combo, CB_DELETESTRING, 2, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(listText(combo), "");
}

// A list box four entries tall, worked by the mouse and the keyboard through the dialog's loop:
// each step's selection, the first entry shown, the bar beside the entries, and what the dialog
// heard (with LBS_NOTIFY only: a list box without it tells nothing).
TEST_F(ListsSpinTabsTest, AListBoxTakesClicksAndKeysAndScrollsToTheSelection) {
    constexpr int kNames = 3001;
    // Three entries start with "g", one before the first shown at the end: a typed letter goes on
    // from the selection and comes round again.
    const char* const names[] = {"apple", "banana", "gourd", "date",  "elder",
                                 "fig",   "grape",  "hazel", "guava", "juniper"};
    // Both rounds expect the same selections and scrolling. Only the told events differ, which
    // shows that LBS_NOTIFY governs the reports and not the behaviour.
    for (const bool notify : {true, false}) {
        SCOPED_TRACE(notify ? "LBS_NOTIFY" : "no LBS_NOTIFY");
        DialogTemplate t;
        t.caption = "Names";
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.cx = 160;
        t.cy = 120;
        t.items = {
            item(kFirstEdit, "Edit", WS_TABSTOP, 2),
            item(kNames, "ListBox", (notify ? LBS_NOTIFY : 0) | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 20)};
        HWND names_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, notesProc, 0);
        ASSERT_NE(names_, nullptr);
        HWND list = GetDlgItem(names_, kNames);
        // Four whole entries: the client area is four entry heights tall.
        const int rowHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
        ASSERT_GT(rowHeight, 0);
        // The extra 2 pixels are the border, one above and one below the entries.
        MoveWindow(list, 10, 30, 140, 4 * rowHeight + 2, TRUE);
        for (const char* n : names)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n));
        ASSERT_TRUE(SdIsScrollBarShown(list, SB_VERT)) << "ten entries do not fit in four rows";

        // Aims at the vertical middle of a row counted from the top of the view, not from the
        // first entry: with entry 4 on top, row 1 is entry 5. The x of 20 keeps clear of the
        // scroll bar at the right. The release is sent as well, so that the capture check after
        // each step can hold.
        auto clickEntryRow = [&](int row, UINT message) {
            const LPARAM at = MAKELPARAM(20, row * rowHeight + rowHeight / 2);
            SendMessageA(list, message, MK_LBUTTON, at);
            SendMessageA(list, WM_LBUTTONUP, 0, at);
        };
        // The inner lambda copies the window and the key, because it is stored in the step table
        // and runs after this call has returned.
        auto key = [list](UINT vk) { return [list, vk] { ScriptedUser::pressKey(list, vk); }; };
        const std::string sel = "command " + std::to_string(kNames) + "/1"; // LBN_SELCHANGE
        const std::string dbl = "command " + std::to_string(kNames) + "/2"; // LBN_DBLCLK
        // One action and the state expected after it. A selection of -1 is LB_ERR, meaning nothing
        // is chosen, and top is the index of the first entry shown.
        struct Step {
            const char* why;
            std::function<void()> act;
            int selected;
            int top;
            std::vector<std::string> told;
        };
        // With four rows in view, a page step moves three entries. Page Down from 4 reaches 7, and
        // the view scrolls just far enough to show it on the last row, so 7 - 3 = 4 is on top.
        // Moving upwards puts the selection on the first row instead. The letter g visits entries
        // 2, 6 and 8 and then wraps to 2.
        const Step steps[] = {
            {"Tab gives the list the keyboard; nothing is chosen yet",
             [&] { ScriptedUser::pressKey(GetDlgItem(names_, kFirstEdit), VK_TAB); },
             -1,
             0,
             {}},
            {"Down with nothing chosen takes the first entry", key(VK_DOWN), 0, 0, {sel}},
            {"a click on the third row chooses its entry",
             [&] { clickEntryRow(2, WM_LBUTTONDOWN); },
             2,
             0,
             {sel}},
            {"Down steps one entry", key(VK_DOWN), 3, 0, {sel}},
            {"Down past the last row shown scrolls one entry", key(VK_DOWN), 4, 1, {sel}},
            {"Page Down steps a page less one", key(VK_NEXT), 7, 4, {sel}},
            {"End goes to the last entry", key(VK_END), 9, 6, {sel}},
            {"Down on the last entry stays and tells nothing", key(VK_DOWN), 9, 6, {}},
            {"Page Up steps back a page less one", key(VK_PRIOR), 6, 6, {sel}},
            {"Up above the first row shown scrolls back", key(VK_UP), 5, 5, {sel}},
            {"Home goes to the first entry", key(VK_HOME), 0, 0, {sel}},
            {"Up on the first entry stays", key(VK_UP), 0, 0, {}},
            {"a typed letter chooses the next entry that starts with it",
             [&] { PostMessageA(list, WM_CHAR, 'g', 0); },
             2,
             0,
             {sel}},
            {"the letter again goes on to the next one after the selection",
             [&] { PostMessageA(list, WM_CHAR, 'g', 0); },
             6,
             3,
             {sel}},
            {"and on, scrolling to it", [&] { PostMessageA(list, WM_CHAR, 'G', 0); }, 8, 5, {sel}},
            {"past the last one it comes round to the first",
             [&] { PostMessageA(list, WM_CHAR, 'g', 0); },
             2,
             2,
             {sel}},
            {"and on again from there", [&] { PostMessageA(list, WM_CHAR, 'g', 0); }, 6, 3, {sel}},
            {"the bar's arrow scrolls without choosing",
             [&] { ScriptedUser::scroll(list, SB_VERT, SB_LINEDOWN); },
             6,
             4,
             {}},
            {"a double click chooses, then opens the entry",
             [&] {
                 clickEntryRow(1, WM_LBUTTONDOWN);
                 clickEntryRow(1, WM_LBUTTONDBLCLK);
             },
             5,
             4,
             {sel, dbl}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.why);
            // Cleared for each step, so that the events compared below belong to this action
            // alone.
            notes.events.clear();
            step.act();
            // Posted characters only take effect once the loop runs, so the state is read after
            // the queue has been emptied.
            pumpDialog(names_);
            EXPECT_EQ(GetFocus(), list);
            EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), step.selected);
            EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), step.top);
            EXPECT_EQ(GetScrollPos(list, SB_VERT), step.top) << "the bar follows the entries";
            std::vector<std::string> told;
            for (const std::string& e : notes.events) {
                // rfind with position 0 tests for a prefix. Every code from this list passes, not
                // just selection changes, while the edit's own notes are left out.
                if (e.rfind("command " + std::to_string(kNames) + "/", 0) == 0)
                    told.push_back(e);
            }
            EXPECT_EQ(told, notify ? step.told : std::vector<std::string>{});
            EXPECT_EQ(GetCapture(), nullptr) << "the list lets the pointer go with the button";
        }
        DestroyWindow(names_);
    }
}

// A list made with WS_VSCROLL shows its bar while its entries overflow it, whatever was in it
// before: emptied and filled again, it gets the bar back.
TEST_F(ListsSpinTabsTest, AListBoxShowsItsBarWheneverItsEntriesOverflow) {
    HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER, 10, 10, 120,
                                60, dialog, nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    // Four whole entries: the client area is four entry heights tall.
    const int rows = 4 * static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)) + 2;
    // The size is set in a second step because the entry height can only be asked of a list that
    // exists.
    MoveWindow(list, 10, 10, 120, rows, TRUE);
    // Adds to whatever the list holds, so filling with 2 and then 8 gives ten entries. The
    // temporary string lives until SendMessageA returns.
    auto fill = [list](int count) {
        for (int i = 0; i < count; ++i)
            SendMessageA(list, LB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(("entry " + std::to_string(i)).c_str()));
    };
    auto reset = [list] { SendMessageA(list, LB_RESETCONTENT, 0, 0); };
    // The rows run on one list and build on each other, so the bar has to come and go repeatedly
    // on the same window.
    const struct {
        const char* why;
        std::function<void()> act;
        bool shown;
    } steps[] = {
        {"empty", [] {}, false},
        {"ten entries in four rows", [&] { fill(10); }, true},
        {"emptied", reset, false},
        {"two entries fit", [&] { fill(2); }, false},
        {"eight more overflow again", [&] { fill(8); }, true},
        {"emptied and filled with many",
         [&] {
             reset();
             fill(50);
         },
         true},
        {"the entries deleted down to three",
         [&] {
             // The entries move up after each deletion, so index 0 is always the next one to go.
             // 50 - 47 leaves three, which fit in four rows.
             for (int i = 0; i < 47; ++i)
                 SendMessageA(list, LB_DELETESTRING, 0, 0);
         },
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.why);
        step.act();
        EXPECT_EQ(SdIsScrollBarShown(list, SB_VERT) != FALSE, step.shown);
    }
    // A list made without the style never shows a bar.
    HWND plain = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 120, rows,
                                 dialog, nullptr, nullptr, nullptr);
    for (int i = 0; i < 20; ++i)
        SendMessageA(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("entry"));
    EXPECT_FALSE(SdIsScrollBarShown(plain, SB_VERT));
    DestroyWindow(plain);
    DestroyWindow(list);
}

TEST_F(ListsSpinTabsTest, AListBoxShowsWholeEntriesUnlessItsStyleSaysOtherwise) {
    // The table below needs the height before any list exists, so it is written as a constant. The
    // assertion in the loop stops the test with a clear cause if the control's real entry height
    // differs.
    const int row = 15; // LB_GETITEMHEIGHT, checked below
    // For example, a height of 4 * 15 + 2 + 7 = 69 leaves 67 inside the border. Four entries of 15
    // fit, so the client becomes 60 and the window 62. At 5 * 15 + 1 = 76 the inside is 74, one
    // short of five entries, and again four remain.
    const struct {
        const char* why;
        DWORD style;
        int height;     // as made, then as moved to
        int clientRows; // the client height expected, in entries; 0: as made, not cut
    } cases[] = {
        {"a height of whole entries and the border stays", WS_BORDER, 4 * row + 2, 4},
        {"a half entry at the bottom is cut off", WS_BORDER, 4 * row + 2 + row / 2, 4},
        {"one pixel short of five entries", WS_BORDER, 5 * row + 1, 4},
        {"without a border", 0, 3 * row + 7, 3},
        {"lower than one entry is left as it is", WS_BORDER, row - 4, 0},
        {"the style that keeps any height", WS_BORDER | LBS_NOINTEGRALHEIGHT, 4 * row + 9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The height can be cut both when the window is made and when it is resized, so each case
        // goes through both ways.
        for (const bool moved : {false, true}) {
            SCOPED_TRACE(moved ? "moved to it" : "made so");
            // For the moved variant the list starts at 200, a height no case uses, so the later
            // move is a real change of size.
            HWND list = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | c.style, 10,
                                        10, 120, moved ? 200 : c.height, dialog, nullptr, nullptr, nullptr);
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), row);
            if (moved)
                MoveWindow(list, 10, 10, 120, c.height, TRUE);
            RECT client{}, outer{};
            GetClientRect(list, &client);
            GetWindowRect(list, &outer);
            const int border = (c.style & WS_BORDER) ? 2 : 0;
            // Zero marks the cases where nothing may be cut, so the outer height is compared with
            // the requested one directly.
            if (c.clientRows == 0) {
                EXPECT_EQ(outer.bottom - outer.top, c.height);
            } else {
                EXPECT_EQ(client.bottom, c.clientRows * row);
                EXPECT_EQ(outer.bottom - outer.top, c.clientRows * row + border);
            }
            EXPECT_EQ(outer.right - outer.left, 120) << "the width stays";
            DestroyWindow(list);
        }
    }
}

TEST_F(ListsSpinTabsTest, TheScriptedUserChoosesAComboEntryAsTheMouseDoes) {
    // The list drops, closes on the choice, and only then does the dialog hear of the new entry
    // (and finds the list closed); the entry already chosen changes nothing.
    HWND combo = GetDlgItem(dialog, kSorted);
    for (const char* text : {"inch", "mm", "pt"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The slash ends the id, so the prefix can't match a longer id that merely begins with the
    // same digits.
    const std::string id = "command " + std::to_string(kSorted) + "/";
    // Only the first row expects the focus notification, since the combo keeps the focus from then
    // on. The second row chooses index 1 again: the list still opens and closes, but no selection
    // change (code 1) follows.
    const struct {
        const char* why;
        int index;
        std::vector<std::string> told;
    } cases[] = {
        {"a new entry",
         1,
         {id + "3" /* CBN_SETFOCUS */, id + "7" /* CBN_DROPDOWN */, id + "8" /* CBN_CLOSEUP */,
          id + "9" /* CBN_SELENDOK */, id + "1" /* CBN_SELCHANGE */}},
        {"the entry already chosen", 1, {id + "7", id + "8", id + "9"}},
        {"another entry", 2, {id + "7", id + "8", id + "9", id + "1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        notes.events.clear();
        ASSERT_TRUE(ScriptedUser::choose(combo, c.index));
        std::vector<std::string> told;
        for (const std::string& e : notes.events) {
            // "list open" is let through on purpose. No row expects it, so a selection change
            // reported while the list was still down would make the comparison fail.
            if (e.rfind(id, 0) == 0 || e == "list open")
                told.push_back(e);
        }
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), c.index);
        EXPECT_EQ(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0), 0);
        EXPECT_EQ(GetFocus(), combo);
    }
}

TEST_F(ListsSpinTabsTest, SpinWritesItsBuddyAndTheParentMayRefuseAStep) {
    HWND spin = GetDlgItem(dialog, kSpin);
    HWND buddy = GetDlgItem(dialog, kBuddy);
    SendMessageA(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
    SendMessageA(spin, UDM_SETRANGE32, 1, 5);
    SendMessageA(spin, UDM_SETPOS32, 0, 4);
    EXPECT_EQ(listText(buddy), "4");
    // 4 + 3 would be 7, but the range ends at 5. The dialog is asked about the full step of 3,
    // while the position, the buddy's text and the scroll message all carry the clamped 5.
    ASSERT_TRUE(ScriptedUser::spin(spin, 3));
    EXPECT_TRUE(saw("spin 4+3"));
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 5); // clamped to the range
    EXPECT_EQ(listText(buddy), "5");
    EXPECT_TRUE(saw("scroll 5"));
    notes.vetoSpin = true;
    // Without the veto this step would reach 4, so a position still at 5 shows that the refusal
    // was obeyed.
    ScriptedUser::spin(spin, -1);
    EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), 5);
}

// A field with its spin as a dialog template makes them: the edit, then the up-down control that
// takes it as its buddy and sits at its right edge.
TEST_F(ListsSpinTabsTest, TheArrowsOfASpinStepTheNumberInItsField) {
    constexpr int kZoom = 3001, kZoomSpin = 3002;
    DialogTemplate t;
    t.caption = "Zoom";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 120;
    t.cy = 60;
    DialogItemTemplate field = item(kZoom, "Edit", WS_TABSTOP | ES_NUMBER, 10);
    field.cx = 36;
    DialogItemTemplate arrows =
        item(kZoomSpin, UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 10);
    // The template places the arrows just right of the field. UDS_ALIGNRIGHT then moves them
    // inside the field's original width and narrows the edit to make room, which the rectangles
    // below confirm.
    arrows.x = static_cast<short>(field.x + field.cx);
    arrows.cx = 10;
    t.items = {field, arrows};
    HWND zoom = CreateDialogIndirectParamA(nullptr, &t, nullptr, notesProc, 0);
    ASSERT_NE(zoom, nullptr);
    HWND edit = GetDlgItem(zoom, kZoom);
    HWND spin = GetDlgItem(zoom, kZoomSpin);

    // The buddy is taken at creation; the spin moves inside the field's place, as tall as it.
    RECT unitsField{field.x, field.y, field.x + field.cx, field.y + field.cy};
    // The template is in dialog units and the windows are measured in pixels, so the field's
    // intended place has to be converted before the two can be compared.
    MapDialogRect(zoom, &unitsField);
    RECT e{}, a{};
    GetWindowRect(edit, &e);
    GetWindowRect(spin, &a);
    // Treats the rectangle as two points and maps them from the screen to the dialog's client
    // area, the same coordinates MapDialogRect gives.
    MapWindowPoints(nullptr, zoom, reinterpret_cast<POINT*>(&e), 2);
    MapWindowPoints(nullptr, zoom, reinterpret_cast<POINT*>(&a), 2);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(spin, UDM_GETBUDDY, 0, 0)), edit);
    EXPECT_EQ(a.right, unitsField.right) << "the spin ends where the field ended";
    EXPECT_EQ(e.right, a.left) << "the field ends where the spin begins";
    EXPECT_EQ(e.left, unitsField.left);
    EXPECT_EQ(a.top, e.top);
    EXPECT_EQ(a.bottom, e.bottom);

    SendMessageA(spin, UDM_SETRANGE32, 25, 400);
    SendMessageA(spin, UDM_SETPOS32, 0, 100);
    EXPECT_EQ(listText(edit), "100") << "the position shows in the field";

    // Measures the spin afresh on each call and returns a screen point in its upper half. The
    // matching helper below stays 3 pixels above the bottom edge, which itself lies outside the
    // rectangle, and so hits the lower half.
    auto upArrow = [&] {
        RECT r{};
        GetWindowRect(spin, &r);
        return POINT{(r.left + r.right) / 2, r.top + 2};
    };
    auto downArrow = [&] {
        RECT r{};
        GetWindowRect(spin, &r);
        return POINT{(r.left + r.right) / 2, r.bottom - 3};
    };
    struct Step {
        const char* why;
        std::function<void()> act;
        int position;
        std::vector<std::string> told; // what the dialog heard, in order
    };
    // An accepted step gives three events: the question with the old position and the delta, the
    // scroll message with the new position, and a closing "scroll 0". A refused step lacks the
    // middle one. At 400 the step up is still asked and reported, but the position stays at the
    // limit.
    const Step steps[] = {
        {"a click on the up arrow steps up",
         [&] { ScriptedUser::clickAt(zoom, upArrow()); },
         101,
         {"spin 100+1", "scroll 101", "scroll 0"}},
        {"a click on the down arrow steps down",
         [&] { ScriptedUser::clickAt(zoom, downArrow()); },
         100,
         {"spin 101+-1", "scroll 100", "scroll 0"}},
        {"a number typed into the field is where the next step starts",
         [&] {
             ScriptedUser::selectAll(edit);
             ScriptedUser::type(edit, "250");
             // Drops whatever the preparation caused, so that only the click is compared. The step
             // has to start from the typed 250, not from the 100 the spin last held.
             notes.events.clear();
             ScriptedUser::clickAt(zoom, upArrow());
         },
         251,
         {"spin 250+1", "scroll 251", "scroll 0"}},
        {"Up in the field steps up",
         [&] { ScriptedUser::pressKey(edit, VK_UP); },
         252,
         {"spin 251+1", "scroll 252", "scroll 0"}},
        {"Down in the field steps down",
         [&] { ScriptedUser::pressKey(edit, VK_DOWN); },
         251,
         {"spin 252+-1", "scroll 251", "scroll 0"}},
        {"at the top of the range the up arrow stays there",
         [&] {
             SendMessageA(spin, UDM_SETPOS32, 0, 400);
             notes.events.clear();
             ScriptedUser::clickAt(zoom, upArrow());
         },
         400,
         {"spin 400+1", "scroll 400", "scroll 0"}},
        {"a step the dialog refuses leaves the number",
         [&] {
             notes.vetoSpin = true;
             ScriptedUser::clickAt(zoom, downArrow());
             // Lowered before the queue is pumped, so the dialog must be asked, and must refuse,
             // while clickAt is still running.
             notes.vetoSpin = false;
         },
         400,
         {"spin 400+-1", "scroll 0"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.why);
        notes.events.clear();
        step.act();
        pumpDialog(zoom);
        EXPECT_EQ(SendMessageA(spin, UDM_GETPOS32, 0, 0), step.position);
        EXPECT_EQ(listText(edit), std::to_string(step.position));
        std::vector<std::string> told;
        for (const std::string& e : notes.events) {
            if (e.rfind("spin ", 0) == 0 || e.rfind("scroll ", 0) == 0)
                told.push_back(e);
        }
        EXPECT_EQ(told, step.told);
        EXPECT_EQ(GetCapture(), nullptr) << "the spin lets the pointer go with the button";
    }
    DestroyWindow(zoom);
}

TEST_F(ListsSpinTabsTest, TabsSelectTheFirstPageAndTheParentMayKeepThePage) {
    HWND tab = GetDlgItem(dialog, kTab);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), -1);
    for (const char* page : {"Basic", "Quality", "Input"}) {
        TCITEMA it{};
        it.mask = TCIF_TEXT;
        // The structure's text pointer is not const because the same structure also serves for
        // reading text back. Inserting a page only reads from it.
        it.pszText = const_cast<char*>(page);
        SendMessageA(tab, TCM_INSERTITEMA, 99, reinterpret_cast<LPARAM>(&it)); // past the end: appended
    }
    EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 0);
    ASSERT_TRUE(ScriptedUser::choose(tab, "Input"));
    EXPECT_TRUE(saw("tab changing"));
    EXPECT_TRUE(saw("tab changed"));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
    // The earlier choice already recorded both tab events, and without this clear the check that
    // no "tab changed" arrived would fail.
    notes.events.clear();
    notes.vetoTabChange = true;
    ScriptedUser::choose(tab, 0);
    EXPECT_TRUE(saw("tab changing"));
    EXPECT_FALSE(saw("tab changed"));
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 2);
    RECT r{0, 0, 200, 100};
    // FALSE turns a window rectangle into the page area below the tabs, so its top moves down.
    // TRUE goes the other way, and applying it to the result has to give back the original top of
    // 0 and right edge of 200.
    SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    RECT back = r;
    SendMessageA(tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
    EXPECT_GT(r.top, 0);
    EXPECT_EQ(back.top, 0);
    EXPECT_EQ(back.right, 200);
}

TEST_F(ListsSpinTabsTest, TabKeyMovesFocusFocusAndCaptureNotify) {
    HWND first = GetDlgItem(dialog, kFirstEdit);
    HWND list = GetDlgItem(dialog, kList);
    EXPECT_EQ(GetFocus(), first); // WM_INITDIALOG answered TRUE
    // The key message is built by hand and passed straight in, so this tests the dialog's own key
    // handling without a queue or the scripted user.
    MSG msg{};
    msg.hwnd = first;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    EXPECT_TRUE(IsDialogMessageA(dialog, &msg));
    EXPECT_EQ(GetFocus(), list);
    EXPECT_TRUE(saw("command 2006/512")); // EN_KILLFOCUS of the edit

    // A message for a window outside the dialog is not the dialog's.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TestOutsider";
    RegisterClassA(&wc);
    HWND outsider =
        CreateWindowExA(0, "TestOutsider", "o", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    // The message is still the same Tab press and only its window changes, so the refusal can come
    // only from the window lying outside the dialog.
    msg.hwnd = outsider;
    EXPECT_FALSE(IsDialogMessageA(dialog, &msg));

    // SetCapture returns the previous holder, so null here also shows that nothing had captured
    // the pointer before.
    EXPECT_EQ(SetCapture(list), nullptr);
    EXPECT_EQ(GetCapture(), list);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);

    std::vector<HWND> tops;
    // A lambda without captures converts to the plain callback type, so the vector travels through
    // the LPARAM. Returning TRUE keeps the enumeration going to the next window.
    EnumWindows(
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    EXPECT_NE(std::find(tops.begin(), tops.end(), dialog), tops.end());
    EXPECT_NE(std::find(tops.begin(), tops.end(), outsider), tops.end());
    EXPECT_EQ(std::find(tops.begin(), tops.end(), list), tops.end()); // children are not top-level
    DestroyWindow(outsider);
}

} // namespace
