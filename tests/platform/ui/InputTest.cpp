// A person's mouse and keyboard on dialogs: which window a click at a screen point reaches, and
// how tab controls, combo boxes, buttons, radio groups and mnemonics answer clicks and keys; and
// how the pictures of such dialogs look (Z order, radio buttons, combo arrows, group boxes).

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/AboutBoxFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using sdui::ScriptedUser;

std::vector<std::string> gEvents;
bool gKeepTab = false;
bool gAskOnChoice = false;  // the next list choice is asked about in a message box, answered Yes
HWND gPageToHide = nullptr; // hidden when the tab control turns its page

INT_PTR CALLBACK recordingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        gEvents.push_back("command " + std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)));
        if (gAskOnChoice && HIWORD(wParam) == CBN_SELCHANGE) {
            gAskOnChoice = false;
            ScriptedUser::answerNextMessageBox(IDYES);
            MessageBoxA(dialog, "The preview goes. Go on?", nullptr, MB_YESNO | MB_SYSTEMMODAL);
            gEvents.push_back("asked");
        }
        return TRUE;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == TCN_SELCHANGING) {
            gEvents.push_back("tab changing");
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, gKeepTab ? TRUE : FALSE);
            return TRUE;
        }
        if (hdr->code == TCN_SELCHANGE) {
            gEvents.push_back("tab changed");
            if (gPageToHide != nullptr)
                ShowWindow(gPageToHide, SW_HIDE);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// A window of its own that takes every click (a preview).
LRESULT CALLBACK plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN)
        gEvents.push_back("plain down");
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void registerPlain() {
    static bool done = false;
    if (done)
        return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.lpszClassName = "InputTestPlain";
    done = RegisterClassA(&wc) != 0;
}

HWND child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy,
           int id) {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

POINT screenOf(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
}

POINT centreOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Takes the thread's messages as a modeless dialog's loop does.
void pump(HWND dialog) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (dialog != nullptr && IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

HWND emptyDialog(DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE) {
    sdui::DialogTemplate t;
    t.style = style;
    t.cx = 300;
    t.cy = 200;
    return CreateDialogIndirectParamA(nullptr, &t, nullptr, recordingProc, 0);
}

HWND childDialog(HWND parent, int x, int y, int cx, int cy) {
    sdui::DialogTemplate t;
    t.style = WS_CHILD | DS_CONTROL;
    t.cx = 10;
    t.cy = 10;
    HWND page = CreateDialogIndirectParamA(nullptr, &t, parent, recordingProc, 0);
    SetWindowPos(page, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(page, SW_SHOWNA);
    return page;
}

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerPlain();
        gEvents.clear();
        gKeepTab = false;
        dialog_ = emptyDialog();
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(dialog_);
        pump(nullptr);
    }
    HWND dialog_ = nullptr;
};

// ---- Which window a click reaches ----

TEST_F(InputTest, AClickReachesTheTopmostChildThatTakesTheMouse) {
    // A tab control first (topmost), its page made later over its body, a combo box on the page.
    HWND tab = child(dialog_, WC_TABCONTROLA, "", WS_TABSTOP, 10, 10, 260, 200, 1);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<char*>("First");
    SendMessageA(tab, TCM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    HWND page = childDialog(dialog_, 14, 36, 250, 170);
    HWND combo = child(page, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 120, 150, 2);
    HWND label = child(page, "Static", "Label", SS_LEFT, 10, 60, 120, 20, 3);
    HWND notifying = child(page, "Static", "Link", SS_LEFT | SS_NOTIFY, 10, 90, 120, 20, 4);
    HWND group = child(page, "Button", "Group", BS_GROUPBOX, 140, 10, 100, 100, 5);
    HWND box = child(page, "Button", "Box", BS_AUTOCHECKBOX, 150, 30, 80, 20, 6);
    HWND hidden = child(page, "Button", "Hidden", BS_PUSHBUTTON, 150, 60, 80, 20, 7);
    ShowWindow(hidden, SW_HIDE);
    HWND disabled = child(page, "Button", "Off", BS_PUSHBUTTON | WS_DISABLED, 10, 120, 80, 20, 8);
    HWND preview = child(page, "InputTestPlain", "", 0, 150, 120, 90, 40, 9);
    HWND over = child(page, "Button", "Over", BS_PUSHBUTTON, 150, 125, 40, 20, 10);
    RECT first{};
    SendMessageA(tab, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));

    struct Case {
        const char* what;
        POINT at;
        HWND expected;
    };
    const Case cases[] = {
        {"a tab of the tab control",
         screenOf(tab, (first.left + first.right) / 2, (first.top + first.bottom) / 2), tab},
        {"the combo box on the page over the tab control's body", screenOf(combo, 20, 8), combo},
        {"below a combo box's box: its closed list is no part of it", screenOf(combo, 20, 60), page},
        {"a label lets the click through", screenOf(label, 5, 5), page},
        {"a static that notifies takes it", screenOf(notifying, 5, 5), notifying},
        {"a check box inside a group box (made before it)", screenOf(box, 5, 5), box},
        {"a group box's frame lets the click through", screenOf(group, 2, 50), page},
        {"a hidden button is passed over", screenOf(hidden, 5, 5), page},
        {"a disabled button is passed over", screenOf(disabled, 5, 5), page},
        {"a window of its own", screenOf(preview, 70, 30), preview},
        {"the topmost of two overlapping siblings", screenOf(over, 5, 5), preview},
        {"outside every child", screenOf(dialog_, 290, 250), dialog_},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptedUser::windowAt(dialog_, c.at), c.expected) << c.what;

    // Brought to the top, the button made later takes the clicks over the window below it.
    SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(ScriptedUser::windowAt(dialog_, screenOf(over, 5, 5)), over);
}

// ---- Tab controls ----

class TabTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        tab_ = child(dialog_, WC_TABCONTROLA, "", WS_TABSTOP, 10, 10, 260, 150, 1);
        for (const char* text : {"基本設定", "画質調整", "読み取り方法"}) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(text);
            SendMessageA(tab_, TCM_INSERTITEMA, SendMessageA(tab_, TCM_GETITEMCOUNT, 0, 0),
                         reinterpret_cast<LPARAM>(&item));
        }
        edit_ = child(dialog_, "Edit", "", WS_TABSTOP | WS_BORDER, 10, 170, 100, 20, 2);
    }
    POINT tabCentre(int index) {
        RECT r{};
        EXPECT_TRUE(SendMessageA(tab_, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&r)));
        return screenOf(tab_, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    int selected() { return static_cast<int>(SendMessageA(tab_, TCM_GETCURSEL, 0, 0)); }
    HWND tab_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(TabTest, TabsAreLaidOutSideBySideAsWideAsTheirTexts) {
    RECT a{}, b{}, c{};
    SendMessageA(tab_, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&a));
    SendMessageA(tab_, TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&b));
    SendMessageA(tab_, TCM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&c));
    EXPECT_EQ(a.right, b.left);
    EXPECT_EQ(b.right, c.left);
    EXPECT_GT(c.right - c.left, b.right - b.left) << "six characters take more room than four";
}

TEST_F(TabTest, AClickOnATabSwitchesToItWithItsNotifications) {
    ASSERT_TRUE(ScriptedUser::clickAt(dialog_, tabCentre(2)));
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"tab changing", "tab changed"}));
    EXPECT_EQ(GetFocus(), tab_);

    // The parent may keep its page.
    gEvents.clear();
    gKeepTab = true;
    ScriptedUser::clickAt(dialog_, tabCentre(0));
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"tab changing"}));

    // A click on the chosen tab tells nothing.
    gEvents.clear();
    gKeepTab = false;
    ScriptedUser::clickAt(dialog_, tabCentre(2));
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(TabTest, KeysStepThroughTheTabs) {
    struct Step {
        UINT key;
        UINT modifiers;
        HWND target; // null: the window with the focus
        int expected;
    };
    SetFocus(tab_);
    const Step steps[] = {
        {VK_RIGHT, 0, nullptr, 1}, // the arrows on the focused tab control
        {VK_RIGHT, 0, nullptr, 2},
        {VK_RIGHT, 0, nullptr, 2}, // no further than the last
        {VK_LEFT, 0, nullptr, 1},
        {VK_TAB, FCONTROL, edit_, 2},          // Ctrl+Tab anywhere in the dialog
        {VK_TAB, FCONTROL, edit_, 0},          // round to the first
        {VK_TAB, FCONTROL | FSHIFT, edit_, 2}, // Ctrl+Shift+Tab goes back, round
    };
    for (const Step& s : steps) {
        if (s.target != nullptr)
            SetFocus(s.target);
        ASSERT_TRUE(ScriptedUser::pressKey(s.target, s.key, s.modifiers));
        pump(dialog_);
        EXPECT_EQ(selected(), s.expected) << "key " << s.key << " with " << s.modifiers;
    }
    EXPECT_EQ(GetFocus(), edit_) << "Ctrl+Tab leaves the focus where it was";
    const auto changes = std::count(gEvents.begin(), gEvents.end(), std::string("tab changed"));
    EXPECT_EQ(changes, 6);
}

// A page of the tab control is a dialog of its own inside the dialog, and a modeless page offers
// the keys to its own dialog navigation first (as the class library does): Ctrl+Tab there still
// turns the pages of the dialog holding the tab control, and moves no focus inside the page.
TEST_F(TabTest, CtrlTabInsideAPageTurnsThePagesOfTheDialog) {
    HWND page = childDialog(dialog_, 12, 40, 250, 110);
    HWND first = child(page, "Button", "地色除去", BS_AUTOCHECKBOX | WS_TABSTOP, 5, 5, 120, 20, 41);
    child(page, "Button", "裏写り防止", BS_AUTOCHECKBOX | WS_TABSTOP, 5, 30, 120, 20, 42);
    SetFocus(first);
    gEvents.clear();
    struct Step {
        UINT modifiers;
        int expected;
    } const steps[] = {
        {FCONTROL, 1},
        {FCONTROL, 2},
        {FCONTROL | FSHIFT, 1},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(ScriptedUser::pressKey(first, VK_TAB, s.modifiers));
        pump(page);
        EXPECT_EQ(selected(), s.expected) << "modifiers " << s.modifiers;
        EXPECT_EQ(GetFocus(), first) << "the focus stays on the page's control";
    }
    EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), std::string("tab changed")), 3);

    // A plain Tab still goes to the page's next control.
    ASSERT_TRUE(ScriptedUser::pressKey(first, VK_TAB, 0));
    pump(page);
    EXPECT_EQ(GetFocus(), GetDlgItem(page, 42));
    EXPECT_EQ(selected(), 1);

    // When the page goes with its turn, the focus it held goes to the tab control, which shows it.
    gPageToHide = page;
    ASSERT_TRUE(ScriptedUser::pressKey(GetFocus(), VK_TAB, FCONTROL));
    pump(page);
    gPageToHide = nullptr;
    EXPECT_EQ(selected(), 2);
    EXPECT_FALSE(IsWindowVisible(page));
    EXPECT_EQ(GetFocus(), tab_);
}

// ---- Alt+F4 ----

// Alt+F4 typed anywhere in a top-level window with a system menu closes it as the menu's Close does:
// a dialog hears Cancel, a plain window goes; a window without the menu, or F4 without Alt, stays.
TEST_F(InputTest, AltF4ClosesTheWindowItIsTypedInWhenItHasASystemMenu) {
    const struct {
        const char* why;
        DWORD style;
        const char* keyIn; // the child class the key is typed in, or null for the window itself
        UINT modifiers;
        bool closes;
    } cases[] = {
        {"a dialog with a system menu, typed in its edit", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
         "Edit", FALT, true},
        {"typed in its combo box, which does not drop its list",
         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, "ComboBox", FALT, true},
        {"typed in the dialog itself", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, nullptr, FALT, true},
        {"a dialog without a system menu", WS_POPUP | WS_CAPTION | WS_VISIBLE, "Edit", FALT, false},
        {"F4 alone", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, "Edit", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        gEvents.clear();
        HWND dialog = emptyDialog(c.style);
        ASSERT_NE(dialog, nullptr);
        HWND target = dialog;
        if (c.keyIn != nullptr) {
            target = child(dialog, c.keyIn, "", WS_TABSTOP | CBS_DROPDOWNLIST, 10, 10, 150, 100, 31);
            ASSERT_NE(target, nullptr);
        }
        SetFocus(target);
        ASSERT_TRUE(ScriptedUser::pressKey(target, 0x73 /* F4 */, c.modifiers));
        pump(dialog);
        const bool cancelled = std::find(gEvents.begin(), gEvents.end(),
                                         "command " + std::to_string(IDCANCEL) + "/0") != gEvents.end();
        EXPECT_EQ(cancelled, c.closes);
        if (std::string(c.keyIn != nullptr ? c.keyIn : "") == "ComboBox")
            EXPECT_FALSE(SendMessageA(target, CB_GETDROPPEDSTATE, 0, 0));
        DestroyWindow(dialog);
    }
    // A plain window with a system menu goes.
    registerPlain();
    HWND plain = CreateWindowExA(0, "InputTestPlain", "Plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    SetFocus(plain);
    ASSERT_TRUE(ScriptedUser::pressKey(plain, 0x73, FALT));
    pump(nullptr);
    EXPECT_FALSE(IsWindow(plain));
    if (IsWindow(plain))
        DestroyWindow(plain);
}

// ---- Combo boxes ----

class ComboTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ok_ = child(dialog_, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 200, 150, 60, 24, IDOK);
        combo_ = child(dialog_, "ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, 10, 10, 150, 120, 30);
        for (const char* text : {"カラー", "グレー", "白黒"})
            SendMessageA(combo_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendMessageA(combo_, CB_SETCURSEL, 0, 0);
        SetFocus(combo_);
        gEvents.clear();
    }
    bool dropped() { return SendMessageA(combo_, CB_GETDROPPEDSTATE, 0, 0) != 0; }
    int selected() { return static_cast<int>(SendMessageA(combo_, CB_GETCURSEL, 0, 0)); }
    void press(UINT key, UINT modifiers = 0) {
        ASSERT_TRUE(ScriptedUser::pressKey(combo_, key, modifiers));
        pump(dialog_);
    }
    std::string note(WORD code) { return "command 30/" + std::to_string(code); }
    HWND combo_ = nullptr;
    HWND ok_ = nullptr;
};

TEST_F(ComboTest, AClickOpensTheListAndASecondClosesIt) {
    ASSERT_TRUE(ScriptedUser::clickAt(dialog_, screenOf(combo_, 30, 8)));
    EXPECT_TRUE(dropped());
    EXPECT_EQ(gEvents, (std::vector<std::string>{note(CBN_DROPDOWN)}));
    gEvents.clear();
    ScriptedUser::clickAt(dialog_, screenOf(combo_, 30, 8));
    EXPECT_FALSE(dropped());
    EXPECT_EQ(gEvents, (std::vector<std::string>{note(CBN_CLOSEUP), note(CBN_SELENDOK)}));
}

TEST_F(ComboTest, F4AndAltWithAnArrowOpenAndCloseTheList) {
    press(0x73); // F4
    EXPECT_TRUE(dropped());
    press(0x73);
    EXPECT_FALSE(dropped());
    press(VK_DOWN, FALT);
    EXPECT_TRUE(dropped());
    press(VK_UP, FALT);
    EXPECT_FALSE(dropped());
    EXPECT_EQ(selected(), 0) << "opening and closing chooses nothing";
}

TEST_F(ComboTest, ArrowsChooseAndEnterTakesTheChoiceWithoutEndingTheDialog) {
    press(VK_DOWN);
    EXPECT_EQ(selected(), 1);
    EXPECT_FALSE(dropped());
    EXPECT_EQ(gEvents, (std::vector<std::string>{note(CBN_SELCHANGE)}));
    gEvents.clear();
    press(0x73);
    press(VK_DOWN);
    EXPECT_EQ(selected(), 2);
    press(VK_DOWN);
    EXPECT_EQ(selected(), 2) << "no further than the last";
    press(VK_RETURN);
    EXPECT_FALSE(dropped());
    EXPECT_EQ(selected(), 2);
    EXPECT_EQ(gEvents, (std::vector<std::string>{note(CBN_DROPDOWN), note(CBN_SELCHANGE), note(CBN_CLOSEUP),
                                                 note(CBN_SELENDOK)}))
        << "Enter closes the list: the dialog's default button is not pressed";
}

// Home, End and the page keys step the selection within the list, eight entries a page; with
// nothing chosen any of them takes the first entry, End the last.
TEST_F(ComboTest, HomeEndAndThePageKeysStepWithinTheList) {
    SendMessageA(combo_, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < 12; ++i)
        SendMessageA(combo_, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(("entry " + std::to_string(i)).c_str()));
    const struct {
        int from;
        UINT key;
        int to;
    } steps[] = {
        {0, VK_NEXT, 8},  {8, VK_NEXT, 11}, {11, VK_PRIOR, 3}, {3, VK_PRIOR, 0},
        {5, VK_END, 11},  {5, VK_HOME, 0},  {-1, VK_NEXT, 0},  {-1, VK_PRIOR, 0},
        {-1, VK_END, 11}, {-1, VK_DOWN, 0}, {-1, VK_UP, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.from) + " key " + std::to_string(step.key));
        SendMessageA(combo_, CB_SETCURSEL, static_cast<WPARAM>(step.from), 0);
        gEvents.clear();
        press(step.key);
        EXPECT_EQ(selected(), step.to);
        EXPECT_EQ(gEvents, (std::vector<std::string>{note(CBN_SELCHANGE)}));
    }
}

TEST_F(ComboTest, EscapeDropsTheChoiceOfTheOpenListWithoutCancellingTheDialog) {
    press(VK_DOWN, FALT);
    press(VK_DOWN);
    press(VK_DOWN);
    EXPECT_EQ(selected(), 2);
    gEvents.clear();
    press(VK_ESCAPE);
    EXPECT_FALSE(dropped());
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{note(CBN_SELCHANGE), note(CBN_CLOSEUP), note(CBN_SELENDCANCEL)}));
    EXPECT_TRUE(IsWindow(dialog_));
}

TEST_F(ComboTest, AChoiceTheDialogAsksAboutStaysChosen) {
    // The dialog asks in a message box when it hears of the choice; the box takes the keyboard
    // from the combo box, whose list must not take the choice back behind the dialog's back.
    struct Case {
        const char* how;
        std::function<void()> choose;
        int chosen;
    };
    const Case cases[] = {
        {"a click on an entry of the open list", [&] { sdui::chooseFromComboList(combo_, 2); }, 2},
        {"an arrow in the open list", [&] { press(VK_DOWN); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SendMessageA(combo_, CB_SETCURSEL, 0, 0);
        SetFocus(combo_);
        press(0x73); // F4
        ASSERT_TRUE(dropped());
        gEvents.clear();
        gAskOnChoice = true;
        c.choose();
        pump(dialog_);
        EXPECT_FALSE(gAskOnChoice) << "the dialog was not told of the choice";
        EXPECT_EQ(selected(), c.chosen);
        EXPECT_FALSE(dropped());
        EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), note(CBN_SELCHANGE)), 1)
            << "the choice was reported, then taken back";
        EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), note(CBN_SELENDCANCEL)), 0);
    }
}

TEST_F(ComboTest, TheListClosesWhenTheBoxLosesTheFocus) {
    press(0x73);
    ASSERT_TRUE(dropped());
    SetFocus(ok_);
    EXPECT_FALSE(dropped());
}

// ---- Buttons, radio groups, mnemonics ----

TEST_F(InputTest, SpaceAndClicksWorkCheckBoxesAndArrowsMoveInARadioGroup) {
    HWND box = child(dialog_, "Button", "&Mixed sizes", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 10, 10, 150,
                     20, 40);
    HWND one =
        child(dialog_, "Button", "One side", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 10, 40, 150, 20, 41);
    HWND two = child(dialog_, "Button", "Two sides", BS_AUTORADIOBUTTON, 10, 60, 150, 20, 42);
    HWND three = child(dialog_, "Button", "Top and bottom", BS_AUTORADIOBUTTON, 10, 80, 150, 20, 43);
    HWND after =
        child(dialog_, "Button", "&Apply", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 10, 110, 80, 24, 44);
    SendMessageA(one, BM_SETCHECK, BST_CHECKED, 0);

    ScriptedUser::clickAt(dialog_, centreOf(box));
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    ScriptedUser::pressKey(box, VK_SPACE);
    pump(dialog_);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    SetFocus(one);
    struct Step {
        UINT key;
        HWND expected;
    };
    const Step steps[] = {{VK_DOWN, two}, {VK_RIGHT, three}, {VK_DOWN, one}, {VK_UP, three}, {VK_LEFT, two}};
    for (const Step& s : steps) {
        ScriptedUser::pressKey(nullptr, s.key);
        pump(dialog_);
        EXPECT_EQ(GetFocus(), s.expected) << "key " << s.key;
        for (HWND radio : {one, two, three})
            EXPECT_EQ(SendMessageA(radio, BM_GETCHECK, 0, 0),
                      radio == s.expected ? BST_CHECKED : BST_UNCHECKED);
    }
    EXPECT_EQ(std::count(gEvents.begin(), gEvents.end(), "command 42/0"), 2) << "each choice is a click";
    (void)after;
}

TEST_F(InputTest, MnemonicsWorkTheControlTheyMark) {
    HWND label = child(dialog_, "Static", "File &name:", SS_LEFT, 10, 10, 80, 20, 50);
    HWND edit = child(dialog_, "Edit", "scan", WS_TABSTOP | WS_BORDER, 100, 10, 100, 20, 51);
    HWND box = child(dialog_, "Button", "&Mixed", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 40, 100, 20, 52);
    HWND yes = child(dialog_, "Button", "はい(&Y)", BS_PUSHBUTTON | WS_TABSTOP, 10, 70, 80, 24, IDYES);
    HWND no = child(dialog_, "Button", "いいえ(&N)", BS_PUSHBUTTON | WS_TABSTOP, 100, 70, 80, 24, IDNO);
    (void)label;
    (void)yes;

    SetFocus(box);
    ScriptedUser::pressKey(nullptr, 'N', FALT);
    pump(dialog_);
    EXPECT_EQ(GetFocus(), edit) << "a label's mnemonic goes to the control after it";

    ScriptedUser::pressKey(nullptr, 'M', FALT);
    pump(dialog_);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(GetFocus(), box);

    // On a button the plain letter is enough; in an edit it is typed.
    gEvents.clear();
    SetFocus(no);
    PostMessageA(no, WM_CHAR, 'y', 1);
    pump(dialog_);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"command " + std::to_string(IDYES) + "/0"}));
    gEvents.clear();
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 4, 4);
    PostMessageA(edit, WM_CHAR, 'y', 1);
    pump(dialog_);
    char text[32] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::string(text), "scany");
    EXPECT_TRUE(gEvents.empty() || gEvents.front().rfind("command 51/", 0) == 0);
}

// ---- Pictures ----

// Counts the pixels of a colour inside a window's place in its top-level window's picture.
int countIn(const sdui::WindowPicture& picture, HWND top, HWND window, uint32_t colour) {
    RECT outer{}, r{};
    GetWindowRect(top, &outer);
    GetWindowRect(window, &r);
    return aboutbox::countColour(picture, POINT{outer.left, outer.top}, r, colour);
}

TEST(InputPictureTest, ControlsMadeAfterAPictureShowOverIt) {
    HWND about = aboutbox::createAboutBox();
    ASSERT_NE(about, nullptr);
    sdui::WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(about, &picture));
    const uint32_t blue = aboutbox::kPicturePixel, white = 0xFFFFFF;
    HWND line = GetDlgItem(about, aboutbox::kVersion);
    HWND ok = GetDlgItem(about, IDOK);
    EXPECT_GT(countIn(picture, about, line, white), 20) << "the line's text, white on the picture";
    EXPECT_GT(countIn(picture, about, line, blue), 20) << "the picture shows around the text";
    EXPECT_EQ(countIn(picture, about, ok, blue), 0) << "the button covers the picture";
    // The button takes the clicks: the picture and the line let them through.
    EXPECT_EQ(ScriptedUser::windowAt(about, centreOf(ok)), ok);
    DestroyWindow(about);
}

TEST(InputPictureTest, RadioButtonsAreRoundComboArrowsPointDownGroupTitlesCutTheFrame) {
    HWND dialog = emptyDialog();
    HWND radio = child(dialog, "Button", "Radio", BS_AUTORADIOBUTTON, 10, 10, 100, 13, 1);
    HWND combo = child(dialog, "ComboBox", "", CBS_DROPDOWNLIST, 10, 40, 120, 100, 2);
    HWND group = child(dialog, "Button", "WWWWWW", BS_GROUPBOX, 10, 80, 200, 60, 3);
    sdui::WindowPicture picture;
    ASSERT_TRUE(sdui::drawWindowPicture(dialog, &picture));
    RECT outer{};
    GetWindowRect(dialog, &outer);
    auto at = [&](HWND w, int x, int y) {
        POINT p = screenOf(w, x, y);
        return picture.at(p.x - outer.left, p.y - outer.top);
    };
    const uint32_t face = 0xF0F0F0, dark = 0x404040, shadow = 0xA0A0A0, black = 0x000000;
    // The radio's mark: its corner is the dialog's face, its edge at the middle is the dark ring.
    EXPECT_EQ(at(radio, 0, 0), face);
    EXPECT_EQ(at(radio, 0, 6), dark);

    // The arrow of the combo box: a triangle, wide at the top and one pixel at its tip.
    int top = -1, widest = 0, tip = 0;
    for (int y = 0; y < 21; ++y) {
        int n = 0;
        for (int x = 120 - 21; x < 120; ++x)
            n += at(combo, x, y) == black ? 1 : 0;
        if (n > 0 && top < 0) {
            top = y;
            widest = n;
        }
        if (n > 0)
            tip = n;
    }
    EXPECT_GE(widest, 7);
    EXPECT_EQ(tip, 1);

    // The frame's top line runs left of the title and after it, never under it.
    EXPECT_EQ(at(group, 2, 6), shadow);
    EXPECT_EQ(at(group, 190, 6), shadow);
    int underTitle = 0;
    for (int x = 10; x < 40; ++x)
        underTitle += at(group, x, 6) == shadow ? 1 : 0;
    EXPECT_EQ(underTitle, 0);
    DestroyWindow(dialog);
}

} // namespace
