// Where dialogs and message boxes open, and the texts of the window system's own dialogs in the UI language.

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/icons.h"
#include "platform/ui/ui.h"

#include "platform/base/SystemInfo.h"

#include "tests/platform/ui/FocusTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using sdtest::focusDialogProc;
using sdtest::FocusTest;
using sdtest::gEndAtOnce;
using sdtest::gInitFocus;
using sdtest::gInspected;
using sdtest::Inspected;
using sdtest::inspector;
using sdtest::kEnd;
using sdtest::kInspect;
using sdui::DialogTemplate;
using sdui::ScriptedUser;

// ---- Places of dialogs ----

TEST_F(FocusTest, DialogsOpenWhereTheirStyleSaysAndAlwaysOnTheWorkArea) {
    // One modeless dialog per case, measured right after its creation. Sizes are in dialog units,
    // which depend on the font, so the checks work from the window's real rectangle and not from
    // the template's numbers.
    struct Case {
        const char* reason;
        SIZE screen;
        DWORD style;
        RECT owner;         // empty: no owner
        short x, y, cx, cy; // template, dialog units
        POINT cursor;
        // Any other value, such as "fits", asks only that the whole dialog lies on the work area.
        const char* expect; // "centre", "owner", "cursor" or "corner"
    };
    const DWORD popup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const Case cases[] = {
        {"DS_CENTER: the middle of the work area",
         {1280, 1024},
         popup | DS_CENTER,
         {},
         0,
         0,
         200,
         100,
         {},
         "centre"},
        {"DS_CENTER on a small screen",
         {800, 600},
         popup | DS_CENTER,
         {100, 100, 500, 400},
         0,
         0,
         200,
         100,
         {},
         "centre"},
        {"no centring: from the owner's client corner",
         {1280, 1024},
         popup,
         {100, 80, 600, 500},
         10,
         6,
         120,
         80,
         {},
         "owner"},
        {"an owner near the corner: moved back onto the work area",
         {1280, 1024},
         popup,
         {1000, 800, 1270, 1000},
         0,
         0,
         200,
         120,
         {},
         "fits"},
        {"an owner off the screen",
         {1280, 1024},
         popup,
         {2000, 1500, 2400, 1800},
         0,
         0,
         200,
         120,
         {},
         "fits"},
        {"DS_CENTERMOUSE: on the pointer",
         {1280, 1024},
         popup | DS_CENTERMOUSE,
         {},
         0,
         0,
         100,
         60,
         {640, 500},
         "cursor"},
        {"DS_CENTERMOUSE at the screen's corner",
         {1280, 1024},
         popup | DS_CENTERMOUSE,
         {},
         0,
         0,
         100,
         60,
         {2, 2},
         "fits"},
        {"larger than the screen: its corner at the work area's",
         {640, 480},
         popup,
         {},
         0,
         0,
         600,
         500,
         {},
         "corner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // The screen size is shared by the whole process, so each case sets its own before
        // anything is created.
        sdui::setScreenSize(c.screen.cx, c.screen.cy);
        const RECT work = sdui::workArea();
        // The work area is as wide as the screen. Its height is not compared, so the centre is
        // computed from the work area below.
        ASSERT_EQ(work.right, c.screen.cx);
        HWND owner = nullptr;
        // An empty rectangle has right equal to left, and the dialog is then made without an
        // owner.
        if (c.owner.right > c.owner.left)
            owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION, c.owner.left, c.owner.top,
                                    c.owner.right - c.owner.left, c.owner.bottom - c.owner.top, nullptr,
                                    nullptr, nullptr, nullptr);
        // Set in every case, also where the pointer should not matter, so that no case sees the
        // position an earlier one left.
        SetCursorPos(c.cursor.x, c.cursor.y);
        DialogTemplate t;
        t.caption = "Placed";
        t.style = c.style;
        t.x = c.x;
        t.y = c.y;
        t.cx = c.cx;
        t.cy = c.cy;
        // Globals shared with the other focus tests, set here so that the values an earlier test
        // left do not count.
        gInitFocus = 0;
        gEndAtOnce = false;
        // Returns as soon as the dialog is made, so it can be measured here without running a
        // message loop.
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, owner, focusDialogProc, 0);
        ASSERT_NE(dialog, nullptr);
        RECT r{};
        GetWindowRect(dialog, &r);
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        // A std::string, so that the comparisons below look at the text and not at pointers.
        const std::string expect = c.expect;
        // A dialog larger than the screen cannot keep its right and bottom edges on the work area,
        // so only its top left corner is checked.
        if (expect == "corner") {
            EXPECT_EQ(r.left, work.left);
            EXPECT_EQ(r.top, work.top);
        } else {
            EXPECT_GE(r.left, work.left);
            EXPECT_GE(r.top, work.top);
            EXPECT_LE(r.right, work.right);
            EXPECT_LE(r.bottom, work.bottom);
        }
        if (expect == "centre") {
            // Takes the work area to start at 0, 0. A dialog 400 pixels wide on a 1280 pixel
            // screen has its left edge at 440.
            EXPECT_EQ(r.left, (work.right - w) / 2);
            EXPECT_EQ(r.top, (work.bottom - h) / 2);
        } else if (expect == "owner") {
            // The template's place counts from the owner's client area, below its caption, so the
            // expected corner is that origin plus the template's x and y in pixels. MapDialogRect
            // converts them with the dialog's own font, which is why the dialog must still exist
            // here. With base units of 8 by 16, for instance, 10 and 6 units become 20 and 12
            // pixels.
            POINT origin{0, 0};
            ClientToScreen(owner, &origin);
            RECT units{c.x, c.y, c.x, c.y};
            MapDialogRect(dialog, &units);
            EXPECT_EQ(r.left, origin.x + units.left);
            EXPECT_EQ(r.top, origin.y + units.top);
        } else if (expect == "cursor") {
            // Half the size is rounded down before it is subtracted, so an odd width puts the
            // extra pixel right of the pointer.
            EXPECT_EQ(r.left, c.cursor.x - w / 2);
            EXPECT_EQ(r.top, c.cursor.y - h / 2);
        }
        // The dialog goes first: destroying an owner also destroys the windows it owns, and this
        // handle would then be stale.
        DestroyWindow(dialog);
        if (owner != nullptr)
            DestroyWindow(owner);
    }
}

// Where placedDialogProc found its dialog. A modal dialog is gone by the time its call returns, so
// the rectangle has to be kept outside it.
RECT gPlacedAt{};

// Notes the dialog's place during WM_INITDIALOG, then closes it with IDOK through a posted
// message. The place has to be settled before WM_INITDIALOG is sent, or the noted rectangle would
// not be the one the test means.
INT_PTR placedDialogProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) {
        GetWindowRect(dialog, &gPlacedAt);
        // Posted, so the dialog finishes its creation and enters its message loop before it ends.
        PostMessageA(dialog, kEnd, 0, 0);
        return TRUE;
    }
    if (msg == kEnd) {
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    return FALSE;
}

/// Grows its dialog by one row while it initialises, as the scanner's dialog does to lay out its
/// preview.
INT_PTR CALLBACK growingDialogProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG)
        return FALSE;
    RECT r{};
    GetWindowRect(dialog, &r);
    // The position stays, so the extra row goes to the bottom: a dialog that ended exactly at the
    // work area's edge would now reach one pixel past it.
    SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + 1,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

// A dialog that grows while it initialises, placed at the edge of the work area (over an owner in
// the corner of an 800 x 600 screen), is still wholly on the work area once it is made.
TEST_F(FocusTest, ADialogThatGrowsWhileItInitialisesStaysOnTheWorkArea) {
    sdui::setScreenSize(800, 600);
    const RECT work = sdui::workArea();
    // Spans 500 to 800 across and 400 to 560 down, so a dialog placed from it or centred over it
    // runs into the screen's edges.
    HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 500, 400, 300, 160,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    // Both ways of making a dialog are covered, because placing it and showing it happen at
    // different points in each.
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "modal" : "modeless");
        DialogTemplate t;
        t.caption = "Scan";
        // The modeless dialog is made visible by its style; the modal one is left to
        // DialogBoxIndirectParamA to show.
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | (modal ? 0 : WS_VISIBLE);
        // The modeless dialog gives a place of its own, near the corner; the modal one gives none
        // and is centred over the owner.
        t.x = modal ? 0 : 60;
        t.y = modal ? 0 : 60;
        t.cx = 200;
        t.cy = 150;
        RECT placed{};
        if (modal) {
            // Set up before the call, which returns only after the dialog has ended. The dialog is
            // measured once it is idle, so after it has grown, and is then closed. The reference
            // to placed stays valid because the modal call ends within this block.
            ScriptedUser::whenIdle([&placed](HWND dialog) {
                GetWindowRect(dialog, &placed);
                EndDialog(dialog, IDOK);
            });
            EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, owner, growingDialogProc, 0), IDOK);
        } else {
            HWND dialog = CreateDialogIndirectParamA(nullptr, &t, owner, growingDialogProc, 0);
            ASSERT_NE(dialog, nullptr);
            GetWindowRect(dialog, &placed);
            DestroyWindow(dialog);
        }
        // An untouched, all-zero rectangle would pass the four bounds below, so this shows that
        // the dialog was really measured.
        EXPECT_GT(placed.bottom - placed.top, 0);
        EXPECT_LE(placed.bottom, work.bottom) << "the bottom border on the work area";
        EXPECT_LE(placed.right, work.right);
        EXPECT_GE(placed.top, work.top);
        EXPECT_GE(placed.left, work.left);
    }
    DestroyWindow(owner);
    sdui::setScreenSize(0, 0);
}

// A modal dialog whose template gives it no place (a property sheet, a program's settings
// dialog) opens centred over its owner, wherever the owner is, and stays on the work area; one
// that gives a place keeps it.
TEST_F(FocusTest, AModalDialogWithoutAPlaceOpensCentredOverItsOwner) {
    sdui::setScreenSize(1280, 1024);
    const RECT work = sdui::workArea();
    const DWORD popup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // Modal dialogs only. Here DS_CENTER means over the owner, while the modeless dialogs above
    // with the same style open in the middle of the work area even when they have an owner.
    const struct {
        const char* reason;
        DWORD style;
        RECT owner;
        short x, y;
        // "fits" adds nothing to the bounds checks that every case goes through.
        const char* expect; // "over owner", "owner corner" or "fits"
    } cases[] = {
        {"no place, owner at the top left", popup, {0, 0, 700, 500}, 0, 0, "over owner"},
        {"no place, owner in the middle", popup, {300, 200, 1000, 800}, 0, 0, "over owner"},
        {"DS_CENTER, as a property sheet's template",
         popup | DS_CENTER,
         {0, 0, 700, 500},
         0,
         0,
         "over owner"},
        {"no place, owner near the corner: back onto the work area",
         popup,
         {1100, 900, 1280, 1000},
         0,
         0,
         "fits"},
        {"a place of its own counts from the owner's client corner",
         popup,
         {100, 80, 700, 500},
         10,
         6,
         "owner corner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, c.owner.left,
                                     c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner, nullptr);
        DialogTemplate t;
        t.caption = "Settings";
        t.style = c.style;
        t.x = c.x;
        t.y = c.y;
        t.cx = 200;
        t.cy = 120;
        // Cleared for each case, so that a dialog that never initialised shows up as a zero width
        // and not as the previous case's place.
        gPlacedAt = RECT{};
        ASSERT_EQ(DialogBoxIndirectParamA(nullptr, &t, owner, placedDialogProc, 0), IDOK);
        const RECT r = gPlacedAt;
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        ASSERT_GT(w, 0);
        EXPECT_GE(r.left, work.left);
        EXPECT_GE(r.top, work.top);
        EXPECT_LE(r.right, work.right);
        EXPECT_LE(r.bottom, work.bottom);
        const std::string expect = c.expect;
        if (expect == "over owner") {
            // An owner from 300 to 1000 and a dialog 400 wide give 300 + (700 - 400) / 2 = 450.
            // The owner's window rectangle counts here, caption included, not its client area.
            EXPECT_EQ(r.left, c.owner.left + (c.owner.right - c.owner.left - w) / 2);
            EXPECT_EQ(r.top, c.owner.top + (c.owner.bottom - c.owner.top - h) / 2);
        } else if (expect == "owner corner") {
            POINT origin{0, 0};
            ClientToScreen(owner, &origin);
            // The dialog is gone, so MapDialogRect can no longer convert its 10 and 6 units. The
            // check settles for an offset above 0 and below 40 pixels.
            EXPECT_GT(r.left, origin.x);
            EXPECT_GT(r.top, origin.y);
            EXPECT_LT(r.left, origin.x + 40);
            EXPECT_LT(r.top, origin.y + 40);
        }
        DestroyWindow(owner);
    }
}

TEST_F(FocusTest, AMessageBoxOpensInTheMiddleOfItsOwnerOnTheWorkArea) {
    sdui::setScreenSize(1280, 1024);
    struct Case {
        const char* reason;
        RECT owner;
        // The second owner has its middle at 1350, beyond the 1280 pixel screen, so a box centred
        // on it could not stay on the work area.
        bool centred; // else only kept on the work area
    };
    const Case cases[] = {
        {"over an owner in the middle", {300, 200, 900, 700}, true},
        {"over an owner at the right edge: moved in", {1100, 300, 1600, 700}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        HWND owner = CreateWindowExA(0, "#32770", "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, c.owner.left,
                                     c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                                     nullptr, nullptr, nullptr, nullptr);
        // Posted before the call because MessageBoxA returns only when the box has closed. The
        // box's own message loop delivers it, and the findings are read from gInspected
        // afterwards.
        PostMessageA(inspector(), kInspect, 0, 0);
        MessageBoxA(owner, "Saved.", "Scan", MB_OK);
        const RECT box = gInspected.rect;
        // Makes sure the rectangle is the box's, not that of the owner, which would pass the
        // checks of the middle.
        EXPECT_NE(gInspected.window, owner);
        const RECT work = sdui::workArea();
        EXPECT_GE(box.left, work.left);
        EXPECT_LE(box.right, work.right);
        EXPECT_GE(box.top, work.top);
        EXPECT_LE(box.bottom, work.bottom);
        if (c.centred) {
            // The middles may differ by one pixel, as the halves are rounded when a size is odd.
            EXPECT_NEAR((box.left + box.right) / 2, (c.owner.left + c.owner.right) / 2, 1);
            EXPECT_NEAR((box.top + box.bottom) / 2, (c.owner.top + c.owner.bottom) / 2, 1);
        }
        DestroyWindow(owner);
    }
}

TEST_F(FocusTest, AMessageBoxGrowsToShowItsWholeText) {
    sdui::setScreenSize(1280, 1024);
    const std::string longLine = "もう一度プレスキャンを行う必要がありますがよろしいですか？";
    // The texts go from one that fits the smallest box to one that has to wrap, so the box must
    // grow first in width and then in height.
    const struct {
        const char* reason;
        std::string text;
    } cases[] = {
        {"one short line", "Saved."},
        {"a line wider than the least box",
         "この変更を実行するとプレビュー画像が削除されます。\n" + longLine},
        {"three lines",
         "指定した登録を削除します。\nいったん削除されたデータは元に戻すことはできません。\n" + longLine},
        {"a line wider than the screen allows: it wraps", longLine + longLine + longLine + longLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        PostMessageA(inspector(), kInspect, 0, 0);
        // Two buttons, so that the row has a left and a right end to compare the margins of.
        MessageBoxA(nullptr, c.text.c_str(), "Scan", MB_YESNO);
        const Inspected& i = gInspected;
        // Without this, a label and a text both measured as zero would pass the next two checks.
        EXPECT_GT(i.label.right, 0);
        EXPECT_LE(i.textNeeds.right, i.label.right) << "the text is wider than its label";
        EXPECT_LE(i.textNeeds.bottom, i.label.bottom) << "the text is taller than its label";
        // Text and buttons must not overlap even when wrapping makes the label taller.
        EXPECT_LE(i.labelBottom, i.buttonsTop) << "the buttons lie over the text";
        EXPECT_LE(i.buttonsRight, i.client.right);
        // The row of buttons in the middle: equal margins either side, give or take the odd pixel.
        EXPECT_LE(std::abs(i.buttonsLeft - (i.client.right - i.buttonsRight)), 1)
            << "left margin " << i.buttonsLeft << ", right margin " << i.client.right - i.buttonsRight;
        const RECT work = sdui::workArea();
        EXPECT_GE(i.rect.left, work.left);
        EXPECT_LE(i.rect.right, work.right);
        // On a 1280 pixel wide work area this allows 800 + 40 = 840 pixels, so the longest text
        // cannot be shown by widening the box alone.
        EXPECT_LE(i.rect.right - i.rect.left, (work.right - work.left) * 5 / 8 + 40);
    }
}

// ---- Texts of the window system in the UI language ----

TEST_F(FocusTest, MessageBoxesAndFileDialogsSpeakTheUiLanguage) {
    struct Case {
        // 0x0409 is English (United States), 0x0411 is Japanese.
        LANGID language;
        const char* errorCaption;
        const char* cancel;
        const char* no;
        const char* saveTitle;
        const char* nameLabel;
        const char* saveButton;
    };
    const Case cases[] = {
        {0x0409, "Error", "Cancel", "&No", "Save As", "File &name:", "&Save"},
        {0x0411, "エラー", "キャンセル", "いいえ(&N)", "名前を付けて保存", "ファイル名(&N):", "保存(&S)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveTitle);
        SdSetUILanguage(c.language);
        PostMessageA(inspector(), kInspect, 0, 0);
        // A null caption asks for the default one, the word for an error in the UI language. The
        // three buttons include both texts compared below, Cancel and No.
        MessageBoxA(nullptr, "The file cannot be written.", nullptr, MB_YESNOCANCEL);
        const std::vector<sdui::TranscriptEntry> tr = ScriptedUser::transcript();
        ASSERT_FALSE(tr.empty());
        EXPECT_EQ(tr.back().caption, c.errorCaption);
        EXPECT_EQ(gInspected.cancel, c.cancel);
        EXPECT_EQ(gInspected.no, c.no);

        // The save dialog opens with its name selected and holding the keyboard: typing replaces it.
        PostMessageA(inspector(), kInspect, 0, 0);

        std::string title, label, button, cancelButton;
        sdui::FileDialogAnswer answer;
        answer.cancel = false;
        answer.path = "x.pdf";
        // Reads the texts while the save dialog is open, as its controls are gone once
        // GetSaveFileNameA returns. stc3 is the label in front of the name field, edt1 the field
        // itself.
        answer.whenFilled = [&](HWND dialog) {
            char text[64] = {};
            GetWindowTextA(dialog, text, sizeof text);
            title = text;
            GetDlgItemTextA(dialog, stc3, text, sizeof text);
            label = text;
            GetDlgItemTextA(dialog, IDOK, text, sizeof text);
            button = text;
            GetDlgItemTextA(dialog, IDCANCEL, text, sizeof text);
            cancelButton = text;
            return false;
        };
        // Has to be in place before GetSaveFileNameA, which does not return until the dialog is
        // answered.
        ScriptedUser::answerNextFileDialog(answer);
        // Serves both ways: it holds the name proposed at the start and receives the chosen path,
        // hence more room than the name needs.
        char file[260] = "20261213_042042.pdf";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        // Pairs of a description and a pattern, each ended by a null, with one more null to end
        // the list.
        ofn.lpstrFilter = "PDF\0*.PDF\0\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        GetSaveFileNameA(&ofn);
        EXPECT_EQ(title, c.saveTitle);
        EXPECT_EQ(label, c.nameLabel);
        EXPECT_EQ(button, c.saveButton);
        EXPECT_EQ(cancelButton, c.cancel);
        EXPECT_EQ(gInspected.focusId, edt1) << "the name has the keyboard";
        EXPECT_EQ(gInspected.selStart, 0u);
        // The proposed name is 8 + 1 + 6 characters and ".pdf", 19 in all, so the extension is
        // selected too.
        EXPECT_EQ(gInspected.selEnd, 19u);
        // Clears the scripted user's state, so the next language starts afresh.
        ScriptedUser::reset();
    }
}

} // namespace
