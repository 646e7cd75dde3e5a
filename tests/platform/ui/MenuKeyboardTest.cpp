// The menu bar and the accelerators of a window worked from the keyboard, with the person's keys
// handed in as the display reports them: a menu opened by Alt and a letter and closed again must
// leave the accelerators working, Alt or F10 alone lights the bar without opening a menu, and the
// lit bar is walked by the arrows.

#include "platform/ui/Presenter.h"
#include "platform/ui/PresenterSdl.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr UINT kScan = 100, kQuit = 101, kAbout = 102;
constexpr UINT kVkF10 = 0x79, kVkF4 = 0x73;
std::vector<UINT> gCommands;

LRESULT CALLBACK mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND) {
        gCommands.push_back(LOWORD(wParam));
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MenuKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = mainProc;
            wc.lpszClassName = "MenuKeyboardMain";
            registered = RegisterClassA(&wc) != 0;
        }
        HMENU file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, kScan, "&Scan...\tCtrl+S");
        AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(file, MF_STRING, kQuit, "E&xit\tCtrl+Q");
        HMENU help = CreatePopupMenu();
        AppendMenuA(help, MF_STRING, kAbout, "&About");
        HMENU bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
        window_ = CreateWindowExA(0, "MenuKeyboardMain", "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                  400, 300, nullptr, bar, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        SetActiveWindow(window_);
        SetFocus(window_);
        const ACCEL table[] = {{FVIRTKEY | FCONTROL, 'S', static_cast<WORD>(kScan)},
                               {FVIRTKEY | FCONTROL, 'Q', static_cast<WORD>(kQuit)}};
        accel_ = CreateAcceleratorTableA(table, 2);
        gCommands.clear();
    }
    void TearDown() override {
        DestroyWindow(window_);
        DestroyAcceleratorTable(accel_);
        pump();
    }

    /// The program's loop: accelerators first.
    void pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (IsWindow(window_) && TranslateAcceleratorA(window_, accel_, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    /// A key going down or up on the real window, with the modifiers the display reports then;
    /// the loop takes what it leads to before the next, as it does on a display.
    void key(UINT virtualKey, bool down, unsigned modifiers = 0) {
        SdPresenterEvent e{};
        e.kind = down ? SD_PRESENTER_KEY_DOWN : SD_PRESENTER_KEY_UP;
        e.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_));
        e.virtualKey = virtualKey;
        e.modifiers = modifiers;
        sdui::Presenter::input(e);
        pump();
    }
    /// Presses and lets go of a key, holding the modifiers around it.
    void press(UINT virtualKey, unsigned modifiers = 0) {
        const struct {
            unsigned bit;
            UINT key;
        } held[] = {{SD_PRESENTER_CONTROL, VK_CONTROL}, {SD_PRESENTER_ALT, VK_MENU}};
        unsigned down = 0;
        for (const auto& h : held) {
            if (modifiers & h.bit) {
                down |= h.bit;
                key(h.key, true, down);
            }
        }
        key(virtualKey, true, modifiers);
        key(virtualKey, false, modifiers);
        for (const auto& h : held) {
            if (modifiers & h.bit) {
                down &= ~h.bit;
                key(h.key, false, down);
            }
        }
    }

    bool menuOpen() const { return FindWindowA("SdPresenterMenu", nullptr) != nullptr; }
    bool lit(int title) const {
        return (GetMenuState(GetMenu(window_), static_cast<UINT>(title), MF_BYPOSITION) & MF_HILITE) != 0;
    }

    HWND window_ = nullptr;
    HACCEL accel_ = nullptr;
};

TEST_F(MenuKeyboardTest, AcceleratorsWorkAfterTheMenuBarWasUsedFromTheKeyboard) {
    struct Step {
        UINT key;
        unsigned modifiers;
    };
    const struct {
        const char* why;
        std::vector<Step> keys;
        std::vector<UINT> commands; // what those keys chose
    } cases[] = {
        {"Alt+F opens File, Escape closes it", {{'F', SD_PRESENTER_ALT}, {VK_ESCAPE, 0}}, {}},
        {"Alt alone lights the bar, Escape leaves it", {{VK_MENU, 0}, {VK_ESCAPE, 0}}, {}},
        {"Alt alone twice", {{VK_MENU, 0}, {VK_MENU, 0}}, {}},
        {"F10 lights the bar, Down opens File, Escape", {{kVkF10, 0}, {VK_DOWN, 0}, {VK_ESCAPE, 0}}, {}},
        {"Alt+F then X chooses Exit", {{'F', SD_PRESENTER_ALT}, {'X', 0}}, {kQuit}},
        {"Alt alone, Right to Help, Enter opens it, A chooses About",
         {{VK_MENU, 0}, {VK_RIGHT, 0}, {VK_RETURN, 0}, {'A', 0}},
         {kAbout}},
        {"Alt+F, Right to Help, Escape", {{'F', SD_PRESENTER_ALT}, {VK_RIGHT, 0}, {VK_ESCAPE, 0}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        gCommands.clear();
        for (const Step& s : c.keys)
            press(s.key, s.modifiers);
        EXPECT_EQ(gCommands, c.commands);
        EXPECT_FALSE(menuOpen());
        EXPECT_FALSE(lit(0) || lit(1)) << "the bar is left";
        EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0) << "Alt is up again";
        gCommands.clear();
        press('S', SD_PRESENTER_CONTROL);
        press('Q', SD_PRESENTER_CONTROL);
        EXPECT_EQ(gCommands, (std::vector<UINT>{kScan, kQuit})) << "Ctrl+S and Ctrl+Q afterwards";
    }
}

TEST_F(MenuKeyboardTest, AKeyLetGoOnAWindowThatWentIsUpAgain) {
    // Alt+F4 on a dialog: the dialog goes on the press, the display reports Alt let go on it.
    HWND dialog = CreateWindowExA(0, "MenuKeyboardMain", "Dialog", WS_POPUP | WS_CAPTION | WS_VISIBLE, 80, 80,
                                  200, 100, window_, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog, nullptr);
    SetActiveWindow(dialog);
    SetFocus(dialog);
    auto onDialog = [&](UINT virtualKey, bool down, unsigned modifiers) {
        SdPresenterEvent e{};
        e.kind = down ? SD_PRESENTER_KEY_DOWN : SD_PRESENTER_KEY_UP;
        e.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dialog));
        e.virtualKey = virtualKey;
        e.modifiers = modifiers;
        sdui::Presenter::input(e);
        pump();
    };
    onDialog(VK_MENU, true, SD_PRESENTER_ALT);
    onDialog(kVkF4, true, SD_PRESENTER_ALT);
    DestroyWindow(dialog);
    onDialog(kVkF4, false, SD_PRESENTER_ALT);
    onDialog(VK_MENU, false, 0);
    EXPECT_EQ(GetKeyState(VK_MENU) & 0x8000, 0) << "Alt is up again";
    SetActiveWindow(window_);
    SetFocus(window_);
    gCommands.clear();
    press('Q', SD_PRESENTER_CONTROL);
    EXPECT_EQ(gCommands, std::vector<UINT>{kQuit}) << "Ctrl+Q reaches the main window";
}

/// Pixels of the selection's colour in the window's menu bar.
int litPixels(HWND window) {
    sdui::WindowPicture picture;
    if (!sdui::drawWindowPicture(window, &picture))
        return -1;
    RECT outer{}, title{};
    GetWindowRect(window, &outer);
    GetMenuItemRect(window, GetMenu(window), 0, &title);
    int n = 0;
    for (LONG y = title.top - outer.top; y < title.bottom - outer.top; ++y) {
        for (int x = 0; x < picture.width; ++x)
            n += picture.at(x, static_cast<int>(y)) == 0x0078D7 ? 1 : 0;
    }
    return n;
}

/// The pixels of the first title of the window's menu bar, row by row.
std::vector<uint32_t> firstTitlePixels(HWND window) {
    sdui::WindowPicture picture;
    std::vector<uint32_t> out;
    RECT outer{}, title{};
    if (!sdui::drawWindowPicture(window, &picture) || !GetWindowRect(window, &outer) ||
        !GetMenuItemRect(window, GetMenu(window), 0, &title))
        return out;
    for (LONG y = title.top - outer.top; y < title.bottom - outer.top; ++y) {
        for (LONG x = title.left - outer.left; x < title.right - outer.left; ++x)
            out.push_back(picture.at(static_cast<int>(x), static_cast<int>(y)));
    }
    return out;
}

// The titles of the bar underline their mnemonics while Alt is held and while Alt alone keeps a
// title lit, as the items of the menus do; the mouse's bar shows none.
TEST_F(MenuKeyboardTest, TheMenuBarUnderlinesItsMnemonicsWithAlt) {
    const std::vector<uint32_t> plain = firstTitlePixels(window_);
    ASSERT_FALSE(plain.empty());
    key(VK_MENU, true, SD_PRESENTER_ALT);
    const std::vector<uint32_t> held = firstTitlePixels(window_);
    ASSERT_EQ(held.size(), plain.size());
    // The underline: pixels that turn dark while Alt is held.
    std::vector<size_t> underline;
    for (size_t i = 0; i < plain.size(); ++i) {
        if (held[i] != plain[i])
            underline.push_back(i);
    }
    EXPECT_GE(underline.size(), 3u) << "Alt held shows no underline under F";
    key(VK_MENU, false, 0);
    ASSERT_TRUE(lit(0));
    const std::vector<uint32_t> litTitle = firstTitlePixels(window_);
    ASSERT_EQ(litTitle.size(), plain.size());
    size_t white = 0;
    for (size_t i : underline)
        white += litTitle[i] == 0xFFFFFF ? 1 : 0;
    EXPECT_EQ(white, underline.size()) << "the lit title shows its underline in the selection's text colour";
    press(VK_ESCAPE);
    EXPECT_EQ(firstTitlePixels(window_), plain) << "the bar left, the underline goes";
}

// A menu the keyboard opened keeps the bar's underlines after Alt is let go, as long as it is open;
// the same menu opened by a click shows none.
TEST_F(MenuKeyboardTest, AMenuOpenedFromTheKeyboardKeepsTheBarsUnderlines) {
    RECT outer{}, title{};
    ASSERT_TRUE(GetWindowRect(window_, &outer));
    ASSERT_TRUE(GetMenuItemRect(window_, GetMenu(window_), 0, &title));
    SdPresenterEvent click{};
    click.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_));
    click.x = (title.left + title.right) / 2 - outer.left;
    click.y = (title.top + title.bottom) / 2 - outer.top;
    click.button = 1;
    click.clicks = 1;
    for (int kind : {SD_PRESENTER_BUTTON_DOWN, SD_PRESENTER_BUTTON_UP}) {
        click.kind = kind;
        sdui::Presenter::input(click);
        pump();
    }
    ASSERT_TRUE(menuOpen()) << "the click opened File";
    const std::vector<uint32_t> byMouse = firstTitlePixels(window_);
    ASSERT_FALSE(byMouse.empty());
    press(VK_ESCAPE);
    ASSERT_FALSE(menuOpen());

    key(VK_MENU, true, SD_PRESENTER_ALT);
    key('F', true, SD_PRESENTER_ALT);
    ASSERT_TRUE(menuOpen()) << "Alt+F opened File";
    const std::vector<uint32_t> altHeld = firstTitlePixels(window_);
    key('F', false, SD_PRESENTER_ALT);
    key(VK_MENU, false, 0);
    ASSERT_TRUE(menuOpen());
    const std::vector<uint32_t> altLetGo = firstTitlePixels(window_);
    ASSERT_EQ(altHeld.size(), byMouse.size());
    size_t underline = 0;
    for (size_t i = 0; i < byMouse.size(); ++i)
        underline += altHeld[i] != byMouse[i] ? 1 : 0;
    EXPECT_GE(underline, 3u) << "the pressed title underlines F while Alt is held";
    EXPECT_EQ(altLetGo, altHeld) << "and still once Alt is let go";
    press(VK_ESCAPE);
    EXPECT_FALSE(menuOpen());
    EXPECT_NE(firstTitlePixels(window_), altHeld) << "the menu closed, the title is no longer pressed";
}

TEST_F(MenuKeyboardTest, AltAloneLightsTheBarWithoutOpeningAMenu) {
    EXPECT_EQ(litPixels(window_), 0);
    press(VK_MENU);
    EXPECT_FALSE(menuOpen()) << "no menu opens";
    EXPECT_TRUE(lit(0));
    EXPECT_GT(litPixels(window_), 0) << "the lit title shows";
    press(VK_RIGHT);
    EXPECT_TRUE(lit(1));
    EXPECT_FALSE(lit(0));
    press(VK_RIGHT);
    EXPECT_TRUE(lit(0)) << "round the end";
    press(VK_LEFT);
    EXPECT_TRUE(lit(1));
    // Typing while the bar is lit types nothing and sends no key to the window.
    gCommands.clear();
    press('S', SD_PRESENTER_CONTROL);
    EXPECT_TRUE(gCommands.empty()) << "the bar has the keyboard";
    EXPECT_TRUE(lit(1)) << "a letter that marks no title leaves the bar lit";
    press(VK_TAB);
    EXPECT_FALSE(lit(1)) << "a key the bar does not use leaves it";
    // The bar lit, a letter opens the menu it marks, lit item first.
    press(kVkF10);
    EXPECT_TRUE(lit(0));
    press('H');
    EXPECT_TRUE(menuOpen());
    EXPECT_FALSE(lit(0) || lit(1));
    press(VK_RETURN);
    EXPECT_EQ(gCommands, std::vector<UINT>{kAbout});
    // A key typed in another window (the person went to it) leaves the bar and reaches that window.
    press(VK_MENU);
    ASSERT_TRUE(lit(0));
    HWND other = CreateWindowExA(0, "MenuKeyboardMain", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500, 40,
                                 200, 100, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(other);
    SetFocus(other);
    HWND main = window_;
    window_ = other;
    gCommands.clear();
    press('S', SD_PRESENTER_CONTROL);
    window_ = main;
    EXPECT_FALSE(lit(0)) << "the bar of a window the keys left";
    EXPECT_EQ(gCommands, std::vector<UINT>{kScan}) << "Ctrl+S reached the other window's loop";
    DestroyWindow(other);
    SetActiveWindow(window_);
    SetFocus(window_);
    // A click leaves the lit bar.
    press(VK_MENU);
    ASSERT_TRUE(lit(0));
    SdPresenterEvent click{};
    click.kind = SD_PRESENTER_BUTTON_DOWN;
    click.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_));
    click.x = 200;
    click.y = 200;
    click.button = 1;
    click.clicks = 1;
    sdui::Presenter::input(click);
    click.kind = SD_PRESENTER_BUTTON_UP;
    sdui::Presenter::input(click);
    pump();
    EXPECT_FALSE(lit(0));
    EXPECT_FALSE(menuOpen());
}

// What a person types reaches the edit whatever key came before it: a command's key (Ctrl+A), a
// menu opened and closed (Alt+F, Escape) or a menu's item chosen by its letter. The display
// hands each key's text over after the key goes down; an input method hands over text with no
// key of its own.
TEST_F(MenuKeyboardTest, EveryCharacterTypedReachesTheEditWhateverKeyCameBefore) {
    HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10,
                                200, 24, window_, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    struct Typed {
        UINT key; // 0: text given with no key
        unsigned modifiers;
        const char* text; // what the display hands over while the key is down
    };
    // A key as the display reports it: Shift held around it when the modifiers say so, the key's
    // text between its press and its release.
    auto typeKey = [&](const Typed& t) {
        const struct {
            unsigned bit;
            UINT key;
        } held[] = {
            {SD_PRESENTER_SHIFT, VK_SHIFT}, {SD_PRESENTER_CONTROL, VK_CONTROL}, {SD_PRESENTER_ALT, VK_MENU}};
        for (const auto& h : held) {
            if (t.modifiers & h.bit)
                key(h.key, true, t.modifiers);
        }
        if (t.key != 0)
            key(t.key, true, t.modifiers);
        if (*t.text != 0) {
            SdPresenterEvent e{};
            e.kind = SD_PRESENTER_TEXT;
            e.window = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_));
            std::snprintf(e.text, sizeof e.text, "%s", t.text);
            sdui::Presenter::input(e);
            pump();
        }
        if (t.key != 0)
            key(t.key, false, t.modifiers);
        for (const auto& h : held) {
            if (t.modifiers & h.bit)
                key(h.key, false, 0);
        }
    };
    const struct {
        const char* why;
        std::vector<Typed> keys;
        std::vector<UINT> commands;
    } before[] = {
        {"Ctrl+A selects all", {{'A', SD_PRESENTER_CONTROL, ""}}, {}},
        {"Alt+F opens File, Escape closes it", {{'F', SD_PRESENTER_ALT, "f"}, {VK_ESCAPE, 0, ""}}, {}},
        {"Alt+F, then S chooses Scan", {{'F', SD_PRESENTER_ALT, "f"}, {'S', 0, "s"}}, {kScan}},
    };
    const struct {
        const char* why;
        Typed typed;
    } characters[] = {
        {"punctuation", {VK_OEM_2, 0, "/"}},
        {"a shifted symbol", {VK_OEM_2, SD_PRESENTER_SHIFT, "?"}},
        {"a space", {VK_SPACE, 0, " "}},
        {"a Japanese character an input method gives as text", {0, 0, "あ"}},
    };
    for (const auto& b : before) {
        for (const auto& c : characters) {
            SCOPED_TRACE(std::string(b.why) + ", then " + c.why);
            SetWindowTextA(edit, "name");
            SetFocus(edit);
            SendMessageA(edit, EM_SETSEL, 0, -1);
            gCommands.clear();
            for (const Typed& t : b.keys)
                typeKey(t);
            EXPECT_EQ(gCommands, b.commands);
            ASSERT_FALSE(menuOpen());
            ASSERT_EQ(GetFocus(), edit);
            typeKey(c.typed);
            char text[32] = {};
            GetWindowTextA(edit, text, sizeof text);
            EXPECT_EQ(std::string(text), c.typed.text) << "the character replaces the selected name";
        }
    }
    DestroyWindow(edit);
}

} // namespace
