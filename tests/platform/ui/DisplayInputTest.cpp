// A person works dialogs of this process on a real display (an Xvfb of the test's own) with
// xdotool: the pages of a tab dialog by clicks and Ctrl+Tab, a combo box on a page by the mouse
// and by the keys, a check box, a radio group, a mnemonic, a click followed at once by typing into
// the dialog it opens, the menu bar by Alt+letter, F10 and Alt alone, an About box whose text
// and button lie over its picture, the focus frame and mnemonics a dialog shows once the keyboard
// is used, and a window's scroll bar (arrows clicked and held, the track, the thumb).

#include <gtest/gtest.h>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/AboutBoxFixture.h"
#include "tests/platform/ui/DisplayHarness.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// SDL's display libraries (D-Bus, Xlib) keep some memory to the end of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\n";
}

namespace {

using display::click;
using display::key;
using display::shell;
using display::waitFor;
using display::xWindow;

std::vector<std::string> gHeard;
std::vector<HWND> gDialogs; // modeless dialogs whose keys go through IsDialogMessage

void hear(const std::string& what) {
    gHeard.push_back(what);
}

bool heard(const std::string& what) {
    return std::find(gHeard.begin(), gHeard.end(), what) != gHeard.end();
}

/// What the test's windows heard, for a failure's message.
std::string heardAll() {
    std::string all;
    for (const std::string& h : gHeard)
        all += h + "; ";
    return all;
}

/// A message one of the test's dialogs takes as its keys.
bool dialogTakes(MSG& msg) {
    for (HWND dialog : gDialogs) {
        if (IsWindow(dialog) && IsDialogMessageA(dialog, &msg))
            return true;
    }
    return false;
}

void pump(int ms) {
    display::pump(ms, dialogTakes);
}

bool pumpUntil(const std::function<bool()>& done, int seconds = 10) {
    return display::pumpUntil(done, seconds, dialogTakes);
}

using display::centre;

POINT screenPoint(HWND window, int x, int y) {
    POINT p{x, y};
    ClientToScreen(window, &p);
    return p;
}

sdui::DialogItemTemplate item(const char* cls, const char* text, DWORD style, short x, short y, short cx,
                              short cy, int id) {
    sdui::DialogItemTemplate i;
    i.className = cls;
    i.text = text;
    i.style = WS_VISIBLE | style;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    i.id = id;
    return i;
}

class DisplayInputTest : public display::ProcessWindowsTest {
protected:
    DisplayInputTest()
        : ProcessWindowsTest((std::filesystem::temp_directory_path() / "sd-display-input-XXXXXX").string()) {}
    void SetUp() override {
        ProcessWindowsTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(sdui::Presenter::wanted());
        gHeard.clear();
        gDialogs.clear();
        display::whileTyping() = [] { pump(10); };
    }
    void TearDown() override {
        for (HWND dialog : gDialogs)
            keep(dialog);
        ProcessWindowsTest::TearDown();
    }
};

// ---- A dialog with setting pages on a tab control ----

constexpr int kTab = 100;
constexpr int kOpen = 101;
constexpr int kColour = 200;
constexpr int kMixed = 201;
constexpr int kOneSide = 202;
constexpr int kTwoSides = 203;
constexpr int kTopBottom = 204;
constexpr int kQuality = 210;
constexpr int kInput = 220;
constexpr int kTypedInto = 310;

HWND gPages[3] = {};

INT_PTR CALLBACK pageProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND) {
        hear("page " + std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)));
        return TRUE;
    }
    return FALSE;
}

// Set from another thread: the dialog's loop stops a while, as a busy program's does.
std::atomic<bool> gHoldTyped{false};

// The dialog the click on "Open" brings up: it ends itself once its edit holds three characters.
INT_PTR CALLBACK typedProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        SetTimer(dialog, 1, 50, nullptr);
        SetTimer(dialog, 2, 5000, nullptr);
        return TRUE;
    case WM_TIMER: {
        if (gHoldTyped.exchange(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(800)); // a busy moment
        char text[32] = {};
        GetDlgItemTextA(dialog, kTypedInto, text, sizeof text);
        if (std::string(text).size() >= 3 || wParam == 2) {
            hear(std::string("typed ") + text);
            EndDialog(dialog, IDOK);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK settingsProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITDIALOG: {
        HWND tab = GetDlgItem(dialog, kTab);
        const char* names[] = {"基本設定", "画質調整", "読み取り方法"};
        for (int i = 0; i < 3; ++i) {
            TCITEMA t{};
            t.mask = TCIF_TEXT;
            t.pszText = const_cast<char*>(names[i]);
            SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&t));
        }
        RECT area{};
        GetWindowRect(tab, &area);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
        SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
        // The pages are made after the tab control, over its body, as the scan dialog makes them.
        for (int i = 0; i < 3; ++i) {
            sdui::DialogTemplate t;
            t.style = WS_CHILD | DS_CONTROL;
            t.cx = 150;
            t.cy = 100;
            if (i == 0) {
                t.items.push_back(item("Static", "カラーモード：", SS_LEFT, 4, 6, 50, 10, -1));
                t.items.push_back(
                    item("ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, 56, 4, 80, 80, kColour));
                t.items.push_back(item("Button", "ミックス(&M)", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 4,
                                       24, 100, 10, kMixed));
                t.items.push_back(item("Button", "両面原稿送り：", BS_GROUPBOX, 2, 38, 140, 50, -1));
                t.items.push_back(item("Button", "片面", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 8, 50,
                                       100, 10, kOneSide));
                t.items.push_back(
                    item("Button", "両面(左右)", BS_AUTORADIOBUTTON, 8, 62, 100, 10, kTwoSides));
                t.items.push_back(
                    item("Button", "両面(上下)", BS_AUTORADIOBUTTON, 8, 74, 100, 10, kTopBottom));
            } else if (i == 1) {
                t.items.push_back(
                    item("ComboBox", "", CBS_DROPDOWNLIST | WS_TABSTOP, 56, 4, 80, 80, kQuality));
            } else {
                t.items.push_back(
                    item("Button", "自動", BS_AUTOCHECKBOX | WS_TABSTOP, 4, 4, 100, 10, kInput));
            }
            gPages[i] = CreateDialogIndirectParamA(nullptr, &t, dialog, pageProc, 0);
            SetWindowPos(gPages[i], nullptr, area.left, area.top, area.right - area.left,
                         area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE);
            ShowWindow(gPages[i], i == 0 ? SW_SHOWNA : SW_HIDE);
        }
        HWND colour = GetDlgItem(gPages[0], kColour);
        for (const char* entry : {"カラー", "グレー", "白黒"})
            SendMessageA(colour, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        SendMessageA(colour, CB_SETCURSEL, 0, 0);
        HWND quality = GetDlgItem(gPages[1], kQuality);
        for (const char* entry : {"標準", "高画質"})
            SendMessageA(quality, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        SendMessageA(quality, CB_SETCURSEL, 0, 0);
        CheckDlgButton(gPages[0], kOneSide, BST_CHECKED);
        return TRUE;
    }
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code == TCN_SELCHANGE) {
            const int chosen = static_cast<int>(SendMessageA(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
            for (int i = 0; i < 3; ++i)
                ShowWindow(gPages[i], i == chosen ? SW_SHOWNA : SW_HIDE);
            hear("tab " + std::to_string(chosen));
        }
        return TRUE;
    }
    case WM_COMMAND:
        hear("dialog " + std::to_string(LOWORD(wParam)));
        if (LOWORD(wParam) == kOpen) {
            sdui::DialogTemplate t;
            t.style = WS_POPUP | WS_CAPTION | DS_CENTER;
            t.caption = "Typed";
            t.cx = 120;
            t.cy = 40;
            t.items.push_back(item("Edit", "", WS_TABSTOP | WS_BORDER, 8, 8, 100, 12, kTypedInto));
            DialogBoxIndirectParamA(nullptr, &t, dialog, typedProc, 0);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

HWND makeSettingsDialog() {
    sdui::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t.caption = "Scan Settings";
    t.x = 40;
    t.y = 30;
    t.cx = 200;
    t.cy = 170;
    t.items.push_back(item(WC_TABCONTROLA, "", WS_TABSTOP, 6, 6, 188, 130, kTab));
    t.items.push_back(item("Button", "Open", BS_PUSHBUTTON | WS_TABSTOP, 6, 146, 50, 14, kOpen));
    t.items.push_back(item("Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 90, 146, 50, 14, IDOK));
    t.items.push_back(item("Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 144, 146, 50, 14, IDCANCEL));
    return CreateDialogIndirectParamA(nullptr, &t, nullptr, settingsProc, 0);
}

TEST_F(DisplayInputTest, ThePagesOfATabDialogTakeThePersonsMouseAndKeys) {
    HWND dialog = makeSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    gDialogs.push_back(dialog);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Scan Settings").empty(); }));
    HWND tab = GetDlgItem(dialog, kTab);
    auto selected = [&] { return static_cast<int>(SendMessageA(tab, TCM_GETCURSEL, 0, 0)); };
    auto tabCentre = [&](int index) {
        RECT r{};
        SendMessageA(tab, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return screenPoint(tab, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };

    // Each tab by a click: its page shows, the others hide.
    for (int index : {1, 2, 0}) {
        click(tabCentre(index));
        EXPECT_TRUE(pumpUntil([&] { return selected() == index && IsWindowVisible(gPages[index]); }))
            << "tab " << index;
        for (int other = 0; other < 3; ++other) {
            if (other != index) {
                EXPECT_FALSE(IsWindowVisible(gPages[other]));
            }
        }
    }

    // The combo box on the page: its list opens on a click, and a click on an entry chooses it.
    HWND colour = GetDlgItem(gPages[0], kColour);
    auto choice = [&] { return static_cast<int>(SendMessageA(colour, CB_GETCURSEL, 0, 0)); };
    auto dropped = [&] { return SendMessageA(colour, CB_GETDROPPEDSTATE, 0, 0) != 0; };
    click(screenPoint(colour, 20, 8));
    std::string list;
    ASSERT_TRUE(pumpUntil([&] { return !(list = xWindow("カラー", true)).empty(); }))
        << "the list did not open";
    EXPECT_TRUE(dropped());
    RECT listRect{};
    GetWindowRect(FindWindowA(nullptr, "カラー"), &listRect);
    click(POINT{listRect.left + 20, listRect.top + 2 + 2 * 20 + 10});
    EXPECT_TRUE(pumpUntil([&] { return choice() == 2 && !dropped() && xWindow("カラー", true).empty(); }));
    EXPECT_TRUE(heard("page 200/" + std::to_string(CBN_SELCHANGE)));
    EXPECT_TRUE(heard("page 200/" + std::to_string(CBN_SELENDOK)));
    EXPECT_EQ(GetFocus(), colour);

    // By the keys: Alt+Down opens the list, Up moves, Enter takes it (the dialog stays); F4 opens
    // it again and Escape drops what the arrows chose.
    key("alt+Down");
    EXPECT_TRUE(pumpUntil([&] { return dropped() && !xWindow("白黒", true).empty(); }));
    key("Up");
    EXPECT_TRUE(pumpUntil([&] { return choice() == 1; }));
    key("Return");
    EXPECT_TRUE(pumpUntil([&] { return !dropped(); }));
    EXPECT_EQ(choice(), 1);
    EXPECT_FALSE(heard("dialog 1")) << "Enter in the open list is no OK";
    key("F4");
    EXPECT_TRUE(pumpUntil([&] { return dropped(); }));
    key("Down");
    EXPECT_TRUE(pumpUntil([&] { return choice() == 2; }));
    key("Escape");
    EXPECT_TRUE(pumpUntil([&] { return !dropped() && choice() == 1; }));
    EXPECT_FALSE(heard("dialog 2")) << "Escape in the open list is no Cancel";
    EXPECT_TRUE(IsWindowVisible(dialog));

    // A check box and a radio button by clicks, the next radio button by an arrow, the check box
    // again by its mnemonic.
    HWND mixed = GetDlgItem(gPages[0], kMixed);
    click(centre(mixed));
    EXPECT_TRUE(pumpUntil([&] { return SendMessageA(mixed, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    click(centre(GetDlgItem(gPages[0], kTwoSides)));
    EXPECT_TRUE(pumpUntil([&] { return IsDlgButtonChecked(gPages[0], kTwoSides) == BST_CHECKED; }));
    EXPECT_EQ(IsDlgButtonChecked(gPages[0], kOneSide), BST_UNCHECKED);
    key("Down");
    EXPECT_TRUE(pumpUntil([&] { return IsDlgButtonChecked(gPages[0], kTopBottom) == BST_CHECKED; }));
    EXPECT_EQ(IsDlgButtonChecked(gPages[0], kTwoSides), BST_UNCHECKED);
    key("alt+m");
    EXPECT_TRUE(pumpUntil([&] { return SendMessageA(mixed, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));

    // Ctrl+Tab and Ctrl+Shift+Tab step the pages.
    key("ctrl+Tab");
    EXPECT_TRUE(pumpUntil([&] { return selected() == 1 && IsWindowVisible(gPages[1]); }));
    key("ctrl+shift+Tab");
    EXPECT_TRUE(pumpUntil([&] { return selected() == 0 && IsWindowVisible(gPages[0]); }));

    // A click and the typing right after it: the keys go to the dialog the click opens.
    const POINT open = centre(GetDlgItem(dialog, kOpen));
    std::vector<std::string> clickAndType{"mousemove", std::to_string(open.x), std::to_string(open.y),
                                          "click", "1"};
    for (const std::string& word : display::personsKeys("a b c"))
        clickAndType.push_back(word);
    display::xdotool(clickAndType);
    EXPECT_TRUE(pumpUntil([] {
        return std::any_of(gHeard.begin(), gHeard.end(),
                           [](const std::string& s) { return s.rfind("typed", 0) == 0; });
    }));
    EXPECT_TRUE(heard("typed abc")) << heardAll();
}

// Keys the display addresses to a window that the modal dialog in front covers are the dialog's:
// they reach its focus, and the covered window takes none. So do keys typed right after the click
// that opens the dialog, read once it is up, though the display gave them to the window that had
// its keyboard then. Here the display's keyboard is moved to the covered window while the program
// is busy, and keys are typed there before the program can move it back.
TEST_F(DisplayInputTest, KeysAddressedToAWindowUnderTheModalDialogReachTheDialog) {
    HWND dialog = makeSettingsDialog();
    ASSERT_NE(dialog, nullptr);
    gDialogs.push_back(dialog);
    std::string settingsX;
    ASSERT_TRUE(pumpUntil([&] {
        settingsX = xWindow("Scan Settings");
        return !settingsX.empty() && display::hasKeyboard(settingsX);
    }));
    // The keys are sent from a thread of their own while this one runs the dialog's loop.
    display::whileTyping() = nullptr;
    std::string failure;
    std::thread other([&] {
        std::string typedX;
        if (!waitFor(
                [&] {
                    typedX = xWindow("Typed");
                    return !typedX.empty() && display::hasKeyboard(typedX);
                },
                4)) {
            failure = "the dialog never took the keyboard";
            return;
        }
        gHoldTyped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string keys;
        for (const std::string& word : display::personsKeys("a b c"))
            keys += " " + word;
        shell("xdotool windowfocus --sync " + settingsX + keys);
    });
    PostMessageA(dialog, WM_COMMAND, kOpen, 0);
    pumpUntil([] {
        return std::any_of(gHeard.begin(), gHeard.end(),
                           [](const std::string& s) { return s.rfind("typed", 0) == 0; });
    });
    other.join();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(heard("typed abc")) << heardAll();
}

// ---- The menu bar by the keyboard ----

LRESULT CALLBACK menuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && lParam == 0) {
        hear("menu " + std::to_string(LOWORD(wParam)));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

/// A menu bar of two titles: File (Open, 401, and one more item) and View (Zoom, 403).
HMENU fileAndViewBar(UINT_PTR secondId, const char* secondItem) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 401, "開く(&O)");
    AppendMenuA(file, MF_STRING, secondId, secondItem);
    HMENU view = CreatePopupMenu();
    AppendMenuA(view, MF_STRING, 403, "拡大(&Z)");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "ファイル(&F)");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), "表示(&V)");
    return bar;
}

/// Whether the menu bar title in `title` (screen coordinates) is lit on the screen: more than a
/// few pixels of the highlight's blue; the grab is written to `file`.
bool titleLit(const RECT& title, const std::string& file) {
    const sdui::WindowPicture band = display::grab(title, file);
    return display::countPixels(band, RECT{0, 0, band.width, band.height},
                                [](uint32_t v) { return v == 0x0078D7; }) > 20;
}

TEST_F(DisplayInputTest, TheMenuBarOpensWithAltAndF10AndItsItemsAreChosenByLetter) {
    display::registerWindowClass("DisplayInputMenuWindow", menuWindowProc);
    HMENU bar = fileAndViewBar(402, "保存(&S)");
    HWND window =
        CreateWindowExA(0, "DisplayInputMenuWindow", "Menus", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                        60, 60, 360, 200, nullptr, bar, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200, 24, window,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Menus").empty(); }));
    click(centre(edit));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit; }));

    key("alt+f");
    EXPECT_TRUE(pumpUntil([] { return !xWindow("ファイル(F)", true).empty(); }))
        << "Alt+F opens the File menu";
    key("o");
    EXPECT_TRUE(pumpUntil([] { return heard("menu 401") && xWindow("ファイル(F)", true).empty(); }));
    auto heardTimes = [](const std::string& what) { return std::count(gHeard.begin(), gHeard.end(), what); };
    // Alt+F in one burst, as a program sends it, opens the menu too.
    display::keyBurst("alt+f");
    ASSERT_TRUE(pumpUntil([] { return !xWindow("ファイル(F)", true).empty(); }));
    key("Return");
    EXPECT_TRUE(pumpUntil([&] {
        return heardTimes("menu 401") == 2 && xWindow("ファイル(F)", true).empty();
    })) << "a menu opened by the keyboard lights its first item, which Enter chooses";

    // Alt or F10 alone lights the bar's first title on the screen and opens no menu; the arrows
    // move along the bar, Down opens the lit title's menu.
    RECT title{};
    ASSERT_TRUE(GetMenuItemRect(window, bar, 0, &title));
    auto firstTitleLit = [&] { return titleLit(title, dir_ + "/title.ppm"); };
    auto menuShown = [] {
        return !xWindow("ファイル(F)", true).empty() || !xWindow("表示(V)", true).empty();
    };
    EXPECT_FALSE(firstTitleLit());
    key("F10");
    EXPECT_TRUE(pumpUntil(firstTitleLit)) << "F10 lights the first title";
    pump(300);
    EXPECT_FALSE(menuShown()) << "and opens no menu";
    key("Right Down");
    EXPECT_TRUE(pumpUntil([] { return !xWindow("表示(V)", true).empty(); })) << "Right, then Down opens View";
    key("Return");
    EXPECT_TRUE(pumpUntil([] { return heard("menu 403") && xWindow("表示(V)", true).empty(); }));

    key("alt");
    EXPECT_TRUE(pumpUntil(firstTitleLit)) << "Alt alone lights the first title";
    pump(300);
    EXPECT_FALSE(menuShown()) << "and opens no menu";
    key("Escape");
    EXPECT_TRUE(pumpUntil([&] { return !firstTitleLit(); })) << "Escape leaves the bar";
    EXPECT_FALSE(menuShown());
    EXPECT_EQ(std::count_if(gHeard.begin(), gHeard.end(),
                            [](const std::string& s) { return s.rfind("menu", 0) == 0; }),
              3);
    char text[32] = {};
    GetWindowTextA(edit, text, sizeof text);
    EXPECT_EQ(std::string(text), "") << "the letters of the menu keys are not typed";
    DestroyWindow(window);
}

// Every character a person types reaches the edit, whatever key came before it: punctuation, a
// shifted symbol and a space, each first after Ctrl+A, after a menu opened and closed, and after a
// menu's item chosen by its letter. (Text that comes with no key, as an input method gives it, is
// handed in headless by MenuKeyboardTest: xdotool types such a character through a key it maps
// for the moment, which a display busy elsewhere may read by the old map.)
TEST_F(DisplayInputTest, EveryCharacterTypedReachesTheEditWhateverKeyCameBefore) {
    display::registerWindowClass("DisplayInputMenuWindow", menuWindowProc);
    HMENU bar = fileAndViewBar(402, "保存(&S)");
    HWND window = keep(CreateWindowExA(0, "DisplayInputMenuWindow", "Characters",
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 60, 60, 360, 200,
                                       nullptr, bar, nullptr, nullptr));
    ASSERT_NE(window, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10,
                                200, 24, window, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Characters").empty(); }));
    click(centre(edit));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit; }));
    auto text = [&] {
        char buffer[64] = {};
        GetWindowTextA(edit, buffer, sizeof buffer);
        return std::string(buffer);
    };
    const struct {
        const char* keys;
        const char* heard; // the menu command the keys choose, if any
    } before[] = {{"ctrl+a", nullptr}, {"alt+f Escape", nullptr}, {"alt+f o", "menu 401"}};
    const struct {
        const char* chord;
        const char* typed;
    } characters[] = {{"slash", "/"}, {"shift+slash", "?"}, {"space", " "}};
    for (const auto& b : before) {
        for (const auto& c : characters) {
            SCOPED_TRACE(std::string(b.keys) + ", then " + c.chord);
            SetWindowTextA(edit, "name");
            SendMessageA(edit, EM_SETSEL, 0, -1);
            gHeard.clear();
            key(std::string(b.keys) + " " + c.chord);
            EXPECT_TRUE(pumpUntil([&] { return text() == c.typed; }))
                << "the edit holds \"" << text() << "\"";
            if (b.heard != nullptr) {
                EXPECT_TRUE(heard(b.heard));
            }
            ASSERT_TRUE(pumpUntil([] { return xWindow("ファイル(F)", true).empty(); }));
        }
    }
}

// Characters no key of the keyboard types: xdotool types each through a spare key that it maps to
// the character for the moment and maps back right after, so the key means that character only
// while xdotool holds it. Each reaches the edit once and in order, at a short pace too, as a
// program reading the display at once (xev) receives them; the loop takes its messages meanwhile.
TEST_F(DisplayInputTest, CharactersTypedThroughARemappedKeyArriveOnceAndInOrder) {
    display::registerWindowClass("DisplayInputMenuWindow", menuWindowProc);
    HWND window = keep(CreateWindowExA(0, "DisplayInputMenuWindow", "Remapped",
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 60, 60, 460, 120,
                                       nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(window, nullptr);
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10,
                                420, 24, window, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Remapped").empty(); }));
    click(centre(edit));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit; }));
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += "日本語テスト|";
    display::xdotool({"type", "--delay", "80", text});
    auto typed = [&] {
        char buffer[256] = {};
        GetWindowTextA(edit, buffer, sizeof buffer);
        return std::string(buffer);
    };
    EXPECT_TRUE(pumpUntil([&] { return typed() == text; }, 5)) << "the edit holds \"" << typed() << "\"";
}

// ---- Keys typed at a person's pace ----

constexpr int kPreferences = 501;
constexpr int kNote = 330;

INT_PTR CALLBACK noteProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        char text[64] = {};
        GetDlgItemTextA(dialog, kNote, text, sizeof text);
        hear((LOWORD(wParam) == IDOK ? "ok " : "cancel ") + std::string(text));
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

LRESULT CALLBACK typingWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && lParam == 0 && LOWORD(wParam) == kPreferences) {
        sdui::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
        t.caption = "環境設定";
        t.cx = 160;
        t.cy = 50;
        t.items.push_back(item("Edit", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 8, 8, 144, 12, kNote));
        t.items.push_back(item("Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 48, 28, 50, 14, IDOK));
        t.items.push_back(
            item("Button", "キャンセル", BS_PUSHBUTTON | WS_TABSTOP, 102, 28, 50, 14, IDCANCEL));
        DialogBoxIndirectParamA(nullptr, &t, hwnd, noteProc, 0);
        return 0;
    }
    if (msg == WM_CHAR) {
        hear(std::string("main window ") + static_cast<char>(wParam));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A person who knows the program types on without waiting for what each key opens: Alt+F, E for
// the settings, a note and Enter, every press and release an event of its own. Each key reaches
// the window that has the keyboard when its turn comes, in order, however busy the machine: the
// menu Alt+F opens takes the E, and the dialog the E opens takes the rest, before its window is on
// the screen too. Alt pressed and let go alone still only lights the bar.
TEST_F(DisplayInputTest, EveryKeyAPersonTypesReachesTheWindowThatHasTheKeyboard) {
    display::registerWindowClass("DisplayInputTypingWindow", typingWindowProc);
    HMENU bar = fileAndViewBar(kPreferences, "環境設定(&E)...");
    HWND window = keep(CreateWindowExA(0, "DisplayInputTypingWindow", "Typing",
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 60, 60, 360, 200,
                                       nullptr, bar, nullptr, nullptr));
    ASSERT_NE(window, nullptr);
    std::string shown;
    ASSERT_TRUE(pumpUntil([&] { return !(shown = xWindow("Typing")).empty(); }));
    ASSERT_TRUE(pumpUntil([&] { return display::hasKeyboard(shown); })) << "the window has no keyboard";

    // Each round: the menu, the settings, the note and Enter in one go; the dialog is closed
    // before the next.
    for (const char* note : {"a1b2", "note", "x9"}) {
        SCOPED_TRACE(note);
        std::string keys = "alt+f e";
        for (const char* c = note; *c != 0; ++c)
            keys += std::string(" ") + *c;
        key(keys + " Return");
        EXPECT_TRUE(pumpUntil([&] { return heard(std::string("ok ") + note); }, 30)) << "heard:" << [] {
            std::string all;
            for (const std::string& h : gHeard)
                all += " [" + h + "]";
            return all;
        }();
        ASSERT_TRUE(
            pumpUntil([] { return xWindow("環境設定").empty() && xWindow("ファイル(F)", true).empty(); }));
    }
    EXPECT_EQ(std::count_if(gHeard.begin(), gHeard.end(),
                            [](const std::string& h) { return h.rfind("main window", 0) == 0; }),
              0)
        << "a key went to the main window";

    // Alt alone, then Escape: the bar lights and goes out, and no menu opens.
    RECT title{};
    ASSERT_TRUE(GetMenuItemRect(window, bar, 0, &title));
    auto firstTitleLit = [&] { return titleLit(title, dir_ + "/title.ppm"); };
    key("alt");
    EXPECT_TRUE(pumpUntil(firstTitleLit)) << "Alt alone lights the first title";
    EXPECT_TRUE(xWindow("ファイル(F)", true).empty()) << "Alt alone opened a menu";
    key("Escape");
    EXPECT_TRUE(pumpUntil([&] { return !firstTitleLit(); })) << "Escape leaves the bar";
}

// ---- A window whose picture is slow ----

int gSlowPaints = 0;

LRESULT CALLBACK slowWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT && gSlowPaints++ == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2000)); // as the first loads its fonts
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// One slow picture (the first, say) must not hold back the next window the person waits for: the
// menu a click opens goes to the display in the same turn of the loop that opened it, not after a
// pause that the slow picture's cost sets. The loop is stopped as soon as the menu is in the
// window system; only what that turn did can show on the display then.
TEST_F(DisplayInputTest, AMenuOpensAtOnceAfterASlowPicture) {
    display::registerWindowClass("DisplayInputSlowWindow", slowWindowProc);
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 401, "開く(&O)");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "ファイル(&F)");
    gSlowPaints = 0;
    HWND window =
        CreateWindowExA(0, "DisplayInputSlowWindow", "Slow", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                        60, 60, 360, 200, nullptr, bar, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Slow").empty(); }));
    ASSERT_GE(gSlowPaints, 1);
    RECT title{};
    ASSERT_TRUE(GetMenuItemRect(window, bar, 0, &title));
    click((title.left + title.right) / 2, (title.top + title.bottom) / 2);
    // The loop takes turns until the click has opened the menu in the window system, then stops.
    MSG msg;
    ASSERT_TRUE(waitFor(
        [&] {
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else {
                WaitMessage();
            }
            return FindWindowA("SdPresenterMenu", nullptr) != nullptr;
        },
        30))
        << "the click never opened the menu";
    EXPECT_TRUE(waitFor([] { return !xWindow("ファイル(F)", true).empty(); }, 30))
        << "the menu was left for a later turn of the loop";
    key("Escape");
    EXPECT_TRUE(pumpUntil([] { return xWindow("ファイル(F)", true).empty(); }));
    DestroyWindow(window);
}

// ---- An About box ----

TEST_F(DisplayInputTest, AnAboutBoxShowsItsLinesAndButtonOverItsPicture) {
    HWND about = aboutbox::createAboutBox(WS_SYSMENU);
    ASSERT_NE(about, nullptr);
    gDialogs.push_back(about);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("About").empty(); }));
    RECT frame{}, version{}, legal{}, ok{};
    GetWindowRect(about, &frame);
    GetWindowRect(GetDlgItem(about, aboutbox::kVersion), &version);
    GetWindowRect(GetDlgItem(about, aboutbox::kLegal), &legal);
    GetWindowRect(GetDlgItem(about, IDOK), &ok);
    const uint32_t blue = aboutbox::kPicturePixel, white = 0xFFFFFF;
    const POINT origin{frame.left, frame.top};
    int versionWhite = 0, legalWhite = 0, okBlue = -1, okFace = 0;
    pumpUntil([&] {
        const sdui::WindowPicture shot = display::grab(frame, dir_ + "/about.ppm");
        if (shot.width != frame.right - frame.left)
            return false;
        versionWhite = aboutbox::countColour(shot, origin, version, white);
        legalWhite = aboutbox::countColour(shot, origin, legal, white);
        okBlue = aboutbox::countColour(shot, origin, ok, blue);
        okFace = aboutbox::countColour(shot, origin, ok, 0xF0F0F0);
        return versionWhite > 20 && legalWhite > 20 && okBlue == 0 && okFace > 100;
    });
    EXPECT_GT(versionWhite, 20) << "the version line shows in white over the picture";
    EXPECT_GT(legalWhite, 20) << "the legal line shows in white over the picture";
    EXPECT_EQ(okBlue, 0) << "the OK button covers the picture";
    EXPECT_GT(okFace, 100);
    click(centre(GetDlgItem(about, IDOK)));
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(about); })) << "the OK button takes the click";
}

// ---- Keyboard cues ----

INT_PTR CALLBACK cuesProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(DisplayInputTest, ADialogShowsItsFocusFrameAndMnemonicsOnceTheKeyboardIsUsed) {
    sdui::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.caption = "Cues";
    t.x = 40;
    t.y = 40;
    t.cx = 160;
    t.cy = 60;
    t.items.push_back(item("Button", "&First", WS_TABSTOP | BS_PUSHBUTTON, 10, 10, 60, 16, 1));
    t.items.push_back(item("Button", "&Second", WS_TABSTOP | BS_PUSHBUTTON, 80, 10, 60, 16, 2));
    sdui::forgetLastInput(); // opened as by the mouse, not after another case's keys
    HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, cuesProc, 0);
    ASSERT_NE(dialog, nullptr);
    gDialogs.push_back(dialog);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Cues").empty(); }));
    // What the screen shows of a button: its focus frame's first dot, and its black pixels (the
    // label's ink, the underline of its mnemonic and the frame's dots).
    struct Seen {
        bool dot = false;
        int black = 0;
    };
    auto seen = [&](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog, id), &r);
        const sdui::WindowPicture shot = display::grab(r, dir_ + "/button.ppm");
        Seen s;
        if (shot.width != r.right - r.left)
            return s;
        s.dot = shot.at(3, 3) == 0;
        s.black = static_cast<int>(std::count(shot.pixels.begin(), shot.pixels.end(), 0u));
        return s;
    };
    ASSERT_EQ(GetDlgCtrlID(GetFocus()), 1);
    Seen first;
    ASSERT_TRUE(pumpUntil([&] { return (first = seen(1)).black > 0; }));
    EXPECT_FALSE(first.dot) << "opened with the mouse: no focus frame";
    const Seen secondBefore = seen(2);

    key("Tab");
    EXPECT_TRUE(pumpUntil([&] { return GetDlgCtrlID(GetFocus()) == 2 && seen(2).dot; }))
        << "Tab shows the focus frame on the button it reaches";
    EXPECT_FALSE(seen(1).dot);
    const int framed = seen(2).black;
    key("alt");
    EXPECT_TRUE(pumpUntil([&] { return seen(2).black > framed; })) << "Alt underlines the mnemonics";
    EXPECT_GT(seen(1).black, first.black);
    EXPECT_GT(secondBefore.black, 0);
}

// ---- A window of its own: clicks, the wheel, its scroll bar ----

namespace view {

bool down = false;
int presses = 0;
int wheel = 0;
std::vector<int> scrolls; // SB_* codes heard, in order
int lastThumb = -1;
int releaseAfter = 0; // the held button is let go once this many SB_LINEDOWN steps came (0: never)

LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        down = true;
        ++presses;
        SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP:
        down = false;
        ReleaseCapture();
        return 0;
    case WM_MOUSEWHEEL:
        wheel += static_cast<short>(HIWORD(wParam));
        return 0;
    case WM_VSCROLL: {
        const int code = LOWORD(wParam);
        scrolls.push_back(code);
        int pos = GetScrollPos(hwnd, SB_VERT);
        if (code == SB_PAGEDOWN)
            pos += 10;
        if (code == SB_LINEDOWN)
            pos += 1;
        if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)
            pos = lastThumb = HIWORD(wParam);
        SetScrollPos(hwnd, SB_VERT, pos, TRUE);
        if (code == SB_LINEDOWN && releaseAfter > 0 &&
            std::count(scrolls.begin(), scrolls.end(), SB_LINEDOWN) == releaseAfter)
            display::shell("xdotool mouseup 1"); // the person lets go once the steps repeat
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace view

TEST_F(DisplayInputTest, AWindowOfItsOwnTakesClicksTheWheelAndItsScrollBar) {
    display::registerWindowClass("DisplayInputView", view::proc);
    HWND top = CreateWindowExA(0, "Static", "Viewer", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80, 400, 300,
                               nullptr, nullptr, nullptr, nullptr);
    // A label made later over the view's corner lets the clicks through to it.
    HWND pane = CreateWindowExA(0, "DisplayInputView", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 300,
                                240, top, nullptr, nullptr, nullptr);
    CreateWindowExA(0, "Static", "label", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, top, nullptr, nullptr,
                    nullptr);
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
    SetScrollInfo(pane, SB_VERT, &info, TRUE);
    ShowScrollBar(pane, SB_VERT, TRUE);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Viewer").empty(); }));

    // A click and the wheel reach the view through the label over its corner.
    const POINT from = screenPoint(pane, 5, 5); // under the label
    click(from);
    EXPECT_TRUE(pumpUntil([] { return view::presses == 1 && !view::down; }));
    shell("xdotool mousemove " + std::to_string(from.x) + " " + std::to_string(from.y) + " click 5");
    EXPECT_TRUE(pumpUntil([] { return view::wheel == -120; }));

    // The bar's parts: an arrow at each end, the track between them (206 pixels here) and the thumb,
    // a tenth of the track, in it.
    RECT client{};
    GetClientRect(pane, &client);
    const int thickness = GetSystemMetrics(SM_CXVSCROLL);
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    const int track = client.bottom - 2 * arrow, thumb = track * 10 / 100;
    const int middle = client.right + thickness / 2;
    auto countOf = [](int code) { return std::count(view::scrolls.begin(), view::scrolls.end(), code); };

    // The down arrow steps a line.
    click(screenPoint(pane, middle, client.bottom - arrow / 2));
    EXPECT_TRUE(pumpUntil([] { return !view::scrolls.empty() && view::scrolls.back() == SB_ENDSCROLL; }));
    ASSERT_FALSE(view::scrolls.empty());
    EXPECT_EQ(view::scrolls.front(), SB_LINEDOWN);
    EXPECT_EQ(countOf(SB_LINEDOWN) + 1, static_cast<long>(view::scrolls.size())) << "steps, then the end";
    const int stepped = GetScrollPos(pane, SB_VERT);
    EXPECT_GE(stepped, 1);

    // Held down, it steps again and again until it is let go: the button goes up once four steps
    // came, however long the busy machine took for them, and the steps end with it.
    view::scrolls.clear();
    view::releaseAfter = 4;
    const POINT downArrow = screenPoint(pane, middle, client.bottom - arrow / 2);
    shell("xdotool mousemove " + std::to_string(downArrow.x) + " " + std::to_string(downArrow.y) +
          " mousedown 1");
    EXPECT_TRUE(pumpUntil([] { return !view::scrolls.empty() && view::scrolls.back() == SB_ENDSCROLL; }))
        << "the held button stepped " << countOf(SB_LINEDOWN) << " times and never ended";
    view::releaseAfter = 0;
    EXPECT_GE(countOf(SB_LINEDOWN), 4) << "the held button did not repeat its step";
    EXPECT_EQ(view::scrolls.front(), SB_LINEDOWN);
    EXPECT_EQ(countOf(SB_ENDSCROLL), 1);
    const long heldSteps = countOf(SB_LINEDOWN);
    pump(300);
    EXPECT_EQ(countOf(SB_LINEDOWN), heldSteps) << "it stepped on after it was let go";
    EXPECT_EQ(GetScrollPos(pane, SB_VERT), stepped + heldSteps);
    SetScrollPos(pane, SB_VERT, 0, TRUE);

    // The track below the thumb pages; the thumb dragged to the end sets the last place.
    view::scrolls.clear();
    click(screenPoint(pane, middle, client.bottom - arrow - 4));
    EXPECT_TRUE(pumpUntil([] { return !view::scrolls.empty() && view::scrolls.back() == SB_ENDSCROLL; }));
    ASSERT_FALSE(view::scrolls.empty());
    EXPECT_EQ(view::scrolls.front(), SB_PAGEDOWN);
    EXPECT_EQ(GetScrollPos(pane, SB_VERT), 10);
    const int thumbTop = arrow + (track - thumb) * 10 / 90; // the thumb's place for position 10 of 0 .. 90
    const POINT grip = screenPoint(pane, middle, thumbTop + 5);
    const POINT end = screenPoint(pane, middle, client.bottom + 40);
    shell("xdotool mousemove " + std::to_string(grip.x) + " " + std::to_string(grip.y) +
          " mousedown 1 mousemove " + std::to_string(grip.x) + " " + std::to_string(grip.y + 30) +
          " mousemove " + std::to_string(end.x) + " " + std::to_string(end.y) + " mouseup 1");
    EXPECT_TRUE(pumpUntil([] {
        return std::find(view::scrolls.begin(), view::scrolls.end(), SB_THUMBPOSITION) != view::scrolls.end();
    }));
    EXPECT_NE(std::find(view::scrolls.begin(), view::scrolls.end(), SB_THUMBTRACK), view::scrolls.end());
    EXPECT_EQ(view::lastThumb, 90) << "the thumb stops at the range's end (max - page + 1)";
    EXPECT_EQ(view::scrolls.back(), SB_ENDSCROLL);
    EXPECT_EQ(GetScrollPos(pane, SB_VERT), 90);
    DestroyWindow(top);
}

// ---- The desktop's clipboard ----

// Text copied in another program of the desktop (xclip) is pasted into an edit, and text copied or
// cut in the edit is pasted in the other program, by the keys a person uses.
TEST_F(DisplayInputTest, TextMovesBetweenAnEditAndAnotherProgramThroughTheClipboard) {
    display::registerWindowClass("DisplayInputClipboard", DefWindowProcA);
    HWND window = keep(CreateWindowExA(0, "DisplayInputClipboard", "Clipboard",
                                       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 60, 60, 420, 160,
                                       nullptr, nullptr, nullptr, nullptr));
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10,
                                380, 24, window, nullptr, nullptr, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Clipboard").empty(); }));
    click(centre(edit));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == edit; }));
    auto text = [&] {
        char buffer[256] = {};
        GetWindowTextA(edit, buffer, sizeof buffer);
        return std::string(buffer);
    };
    const std::string pasted = dir_ + "/pasted";
    // What the other program pastes: it asks while this program's loop runs, which answers it.
    auto otherPastes = [&] {
        std::filesystem::remove(pasted);
        shell("(xclip -selection clipboard -o > '" + pasted + ".part' && mv '" + pasted + ".part' '" +
              pasted + "') > /dev/null 2>&1 &");
        std::string got;
        pumpUntil([&] {
            std::ifstream in(pasted);
            if (!in)
                return false;
            got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return true;
        });
        return got;
    };
    auto otherCopies = [&](const std::string& copied) {
        std::ofstream(dir_ + "/copied") << copied;
        // xclip stays to serve the text until another program takes the clipboard.
        shell("xclip -selection clipboard -i '" + dir_ + "/copied' > /dev/null 2>&1");
    };

    const struct {
        const char* why;
        const char* copied; // by the other program first, or null
        const char* before; // the edit's text, all of it selected
        const char* keys;
        const char* after;
        const char* pastedThere; // what the other program then pastes, or null
    } steps[] = {
        {"Ctrl+V pastes the other program's text", "スキャン 127.0.0.10", "", "ctrl+v", "スキャン 127.0.0.10",
         nullptr},
        {"Shift+Insert too, the first line of several", "/home/scans\nsecond line", "old", "shift+Insert",
         "/home/scans", nullptr},
        {"Ctrl+C copies for the other program", nullptr, "copied here", "ctrl+c", "copied here",
         "copied here"},
        {"Ctrl+X cuts for it", nullptr, "cut here", "ctrl+x", "", "cut here"},
        {"Ctrl+Insert copies", nullptr, "inserted", "ctrl+Insert", "inserted", "inserted"},
        {"Shift+Delete cuts", nullptr, "deleted", "shift+Delete", "", "deleted"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.why);
        if (s.copied != nullptr)
            otherCopies(s.copied);
        SetWindowTextA(edit, s.before);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        key(s.keys);
        EXPECT_TRUE(pumpUntil([&] { return text() == s.after; })) << "the edit holds \"" << text() << "\"";
        if (s.pastedThere != nullptr)
            EXPECT_EQ(otherPastes(), s.pastedThere);
    }
}

// ---- A key held through the end of the dialog it answered ----

namespace held {

int answered = 0; // the first dialog's OK
int behind = 0;   // the OK of the dialog that comes to the front after it

INT_PTR CALLBACK proc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_COMMAND || LOWORD(wParam) != IDOK)
        return FALSE;
    if (GetWindowLongPtrA(dialog, GWLP_USERDATA) == 1) {
        ++answered;
        DestroyWindow(dialog);
    } else {
        ++behind;
    }
    return TRUE;
}

} // namespace held

// Return held on a dialog answers it once. The display then repeats the key to the dialog that has
// the keyboard next while the program is busy, and the person lets go before the program reads
// those repeats: read late, they are still the display's repeats of the press that answered the
// first dialog, and press nothing in the second.
TEST_F(DisplayInputTest, RepeatsOfAHeldKeyReadAfterItsReleaseAreNotPressesOfTheirOwn) {
    auto makeDialog = [](const char* caption, short x, LONG_PTR which, HWND owner) {
        sdui::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.caption = caption;
        t.x = x;
        t.y = 40;
        t.cx = 120;
        t.cy = 50;
        t.items.push_back(item("Button", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 30, 15, 60, 16, IDOK));
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, owner, held::proc, 0);
        if (dialog != nullptr) {
            SetWindowLongPtrA(dialog, GWLP_USERDATA, which);
            gDialogs.push_back(dialog);
        }
        return dialog;
    };
    held::answered = held::behind = 0;
    // The second owns the first, as a source's dialog owns the save dialog it opens: it has the
    // keyboard again once the first has gone.
    HWND behind = makeDialog("Held behind", 10, 2, nullptr);
    ASSERT_NE(behind, nullptr);
    ASSERT_TRUE(pumpUntil([] { return !xWindow("Held behind").empty(); }));
    ASSERT_NE(makeDialog("Held first", 90, 1, behind), nullptr);
    std::string first;
    ASSERT_TRUE(pumpUntil([&] {
        return !(first = xWindow("Held first")).empty() && display::hasKeyboard(first);
    })) << "the first dialog has no keyboard";

    const display::HeldKeysRepeat repeat("Return");
    ASSERT_TRUE(repeat.on());
    shell("xdotool keydown Return");
    const std::string second = xWindow("Held behind");
    ASSERT_TRUE(pumpUntil([&] { return held::answered == 1 && display::hasKeyboard(second); }))
        << "Return did not answer the first dialog (" << held::answered << "), or the second has no keyboard";
    pump(800); // the display's repeats begin, read as they come
    // Busy: the display repeats the key meanwhile, and the person lets go before the program reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    shell("xdotool keyup Return");
    pump(1000);
    EXPECT_EQ(held::answered, 1);
    EXPECT_EQ(held::behind, 0) << "a repeat read after the release pressed the second dialog's OK";
}

namespace sent {

int saved = 0; // the name dialog's default button

INT_PTR CALLBACK proc(HWND, UINT msg, WPARAM wParam, LPARAM) {
    if (msg != WM_COMMAND || LOWORD(wParam) != IDOK)
        return FALSE;
    ++saved;
    return TRUE;
}

} // namespace sent

// A message box over a dialog is closed by a Return another program sends to it, as automation
// tools and on-screen keyboards do: the box goes on the key's press, so the tool sends the release
// to a window that has gone, and the display would keep Return held and drop the person's next
// press of it. The person's one Return then presses the dialog's default button at once.
TEST_F(DisplayInputTest, APressSentToAMessageBoxThatGoesDoesNotCostThePersonsNextPress) {
    for (const display::Manager manager :
         {display::Manager::Bare, display::Manager::Openbox, display::Manager::Fluxbox}) {
        SCOPED_TRACE(display::nameOf(manager));
        display::WindowManager wm(manager);
        ASSERT_TRUE(wm.start(dir_)) << wm.failure();
        sdui::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
        t.caption = "Save name";
        t.x = 40;
        t.y = 40;
        t.cx = 160;
        t.cy = 60;
        t.items.push_back(item("Edit", "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 140, 14, 100));
        t.items.push_back(item("Button", "Save", WS_TABSTOP | BS_DEFPUSHBUTTON, 50, 35, 60, 16, IDOK));
        HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, sent::proc, 0);
        ASSERT_NE(dialog, nullptr);
        gDialogs.push_back(dialog);
        sent::saved = 0;
        std::string dialogX;
        ASSERT_TRUE(pumpUntil([&] {
            return !(dialogX = xWindow("Save name")).empty() && display::hasKeyboard(dialogX);
        })) << "the dialog has no keyboard";

        std::string failure;
        std::thread other([&] {
            std::string boxX;
            if (!waitFor(
                    [&] { return !(boxX = xWindow("Name too long")).empty() && display::hasKeyboard(boxX); },
                    4))
                failure = "the message box never took the keyboard";
            if (!boxX.empty()) // closed even without the keyboard: the box's loop ends either way
                display::sendKeys(boxX, "Return");
        });
        EXPECT_EQ(MessageBoxA(dialog, "The name is too long.", "Name too long", MB_OK), IDOK);
        other.join();
        ASSERT_EQ(failure, "");
        ASSERT_TRUE(pumpUntil([&] { return display::hasKeyboard(dialogX); }))
            << "the dialog has no keyboard again";
        EXPECT_EQ(sent::saved, 0);

        key("Return");
        EXPECT_TRUE(pumpUntil([] { return sent::saved == 1; }))
            << "the person's Return did not press the dialog's default button";
        DestroyWindow(dialog);
        gDialogs.clear();
        pump(100);
    }
}

// A window's name is in UTF-8 for a window manager that reads WM_NAME as well as for one that
// reads _NET_WM_NAME.
TEST_F(DisplayInputTest, AWindowsNameIsTypedAsUtf8) {
    display::registerWindowClass("DisplayInputClipboard", DefWindowProcA);
    HWND window =
        keep(CreateWindowExA(0, "DisplayInputClipboard", "スキャン設定", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                             60, 60, 300, 100, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(pumpUntil([] { return !xWindow("スキャン設定").empty(); }));
    SetWindowTextA(window, "保存 – 名前");
    ASSERT_TRUE(pumpUntil([] { return !xWindow("保存 – 名前").empty(); }))
        << shell("for w in $(xdotool search --name '.*'); do xprop -id $w WM_NAME _NET_WM_NAME; done");
    const std::string id = xWindow("保存 – 名前");
    const std::string names =
        shell("xprop -id " + id + " WM_NAME WM_ICON_NAME _NET_WM_NAME _NET_WM_ICON_NAME");
    EXPECT_NE(names.find("WM_NAME(UTF8_STRING) = \"保存 – 名前\""), std::string::npos) << names;
    EXPECT_NE(names.find("WM_ICON_NAME(UTF8_STRING) = \"保存 – 名前\""), std::string::npos) << names;
    EXPECT_NE(names.find("_NET_WM_NAME(UTF8_STRING) = \"保存 – 名前\""), std::string::npos) << names;
    EXPECT_NE(names.find("_NET_WM_ICON_NAME(UTF8_STRING) = \"保存 – 名前\""), std::string::npos) << names;
}

// ---- Keys typed faster than the display's clock ----

// An automation tool types one letter many times, its release and next press a millisecond apart
// and now and then stamped in the same millisecond: each press types its letter, as the display
// repeats no key it holds (its repeat is told apart by the display itself, not by the stamps).
TEST_F(DisplayInputTest, TheSameLetterTypedFasterThanTheDisplaysClockIsTypedEveryTime) {
    HWND window = keep(CreateWindowExA(0, "Static", "Typed fast", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100,
                                       100, 600, 100, nullptr, nullptr, nullptr, nullptr));
    HWND field = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 20,
                                 560, 24, window, nullptr, nullptr, nullptr);
    ASSERT_NE(field, nullptr);
    std::string shown;
    ASSERT_TRUE(pumpUntil([&] { return !(shown = xWindow("Typed fast")).empty(); }));
    click(centre(field));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == field && display::hasKeyboard(shown); }));
    const std::string letters(200, 'a');
    display::xdotool({"type", "--delay", "2", letters});
    auto text = [&] {
        char buffer[512] = {};
        GetWindowTextA(field, buffer, sizeof buffer);
        return std::string(buffer);
    };
    pumpUntil([&] { return text().size() >= letters.size(); }, 5);
    pump(200);
    EXPECT_EQ(text().size(), letters.size()) << "letters lost or doubled";
}

// The program is busy while the person comes back to its window, clicks into a name, presses End
// and holds Shift for the "_" typed behind it. Read late, the keyboard's return must not hold
// Shift before the click and the End: a Shift+click and a Shift+End would select the whole name,
// and the "_" would replace it.
TEST_F(DisplayInputTest, AShiftPressedAfterAClickIsNotHeldForTheClickWhenTheProgramReadsLate) {
    HWND window = keep(CreateWindowExA(0, "Static", "Name", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 400,
                                       100, nullptr, nullptr, nullptr, nullptr));
    HWND field = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "abcdef", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                                 10, 20, 360, 24, window, nullptr, nullptr, nullptr);
    HWND other = keep(CreateWindowExA(0, "Static", "Elsewhere", WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 300,
                                      200, 80, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(other, nullptr);
    std::string shown, elsewhere;
    ASSERT_TRUE(pumpUntil([&] {
        shown = xWindow("Name");
        elsewhere = xWindow("Elsewhere");
        return !shown.empty() && !elsewhere.empty();
    }));
    click(centre(field));
    ASSERT_TRUE(pumpUntil([&] { return GetFocus() == field && display::hasKeyboard(shown); }));
    SendMessageA(field, EM_SETSEL, 0, -1);
    // Nothing is read while this runs: the program is busy.
    const POINT middle = screenPoint(field, 60, 12);
    shell("xdotool windowfocus --sync " + elsewhere + " windowfocus --sync " + shown + " mousemove " +
          std::to_string(middle.x) + " " + std::to_string(middle.y) +
          " click 1 sleep 0.1 keydown End sleep 0.1 keyup End sleep 0.1 keydown shift sleep 0.1");
    display::xdotool({"sleep", "0.3", "keydown", "minus", "sleep", "0.1", "keyup", "minus", "sleep", "0.1",
                      "keyup", "shift"});
    auto text = [&] {
        char buffer[64] = {};
        GetWindowTextA(field, buffer, sizeof buffer);
        return std::string(buffer);
    };
    EXPECT_TRUE(pumpUntil([&] { return text() == "abcdef_"; }, 5)) << "the name reads \"" << text() << "\"";
}

} // namespace
