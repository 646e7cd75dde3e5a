/*
 * Builds a dialog, a menu and an accelerator table from the module's resources, works them through
 * ScriptedUser and checks what the windows show and which commands arrive. The commands are
 * gathered by a shared pointer: a test points gCommands at a local vector, recordingProc appends
 * to it, and the test compares the vector with the list it expects. Title widths are checked
 * separately on menus built in code.
 */
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/ui.h"

#include "tests/platform/ui/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sdui::ScriptedUser;

// Points at a vector on the running test's stack, so a test sets it back to null before that
// vector goes. While it is null, commands take the default path.
std::vector<std::pair<UINT, WPARAM>>* gCommands = nullptr;

// Keeps the message beside its wParam because items of the system menu arrive as WM_SYSCOMMAND and
// the others as WM_COMMAND. The whole wParam is stored, so the notification code in its high word
// is compared too.
LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if ((msg == WM_COMMAND || msg == WM_SYSCOMMAND) && gCommands != nullptr) {
        gCommands->push_back({msg, wParam});
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Each test that needs a window calls this, so the class may already be registered. The result of
// RegisterClassA is therefore not checked, and the window is made from the class that exists.
HWND makeMainWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "TestMenuOwner";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "TestMenuOwner", "main", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0,
                           300, 100, nullptr, nullptr, nullptr, nullptr);
}

std::string resourceText(HWND hwnd) {
    char buffer[128];
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

// TRUE for WM_INITDIALOG leaves the first focus to the dialog manager, which the focus check on
// the unit list relies on. The id handed to EndDialog becomes the result of DialogBoxParamA.
INT_PTR plainDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG)
        return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// DialogBoxParamA returns only once the dialog ends, so the checks are registered beforehand as an
// idle callback, whose last step clicks OK. The checked flag shows that the callback really ran.
TEST(UiResourcesTest, DialogFromTheModuleResourcesHasItsControlsStylesAndLists) {
    ScriptedUser::reset();
    ScriptedUser::setStallTimeoutMs(2000);
    bool checked = false;
    ScriptedUser::whenIdle([&](HWND dialog) {
        checked = true;
        EXPECT_EQ(resourceText(dialog), "全般");
        HWND list = GetDlgItem(dialog, IDC_UNIT_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 4); // entries of the DLGINIT
        char entry[16] = {};
        SendMessageA(list, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(entry));
        EXPECT_STREQ(entry, "級");
        EXPECT_EQ(GetFocus(), list); // the first tab stop

        DWORD checkStyle = static_cast<DWORD>(GetWindowLongA(GetDlgItem(dialog, IDC_START), GWL_STYLE));
        // The button type is a number in the low style bits, not a flag, so it is masked out and
        // compared whole.
        EXPECT_EQ(checkStyle & BS_TYPEMASK, BS_AUTOCHECKBOX);
        EXPECT_TRUE(checkStyle & WS_VISIBLE);
        DWORD editStyle = static_cast<DWORD>(GetWindowLongA(GetDlgItem(dialog, IDC_NAME), GWL_STYLE));
        EXPECT_FALSE(editStyle & WS_BORDER); // NOT WS_BORDER removed the statement's default
        EXPECT_TRUE(editStyle & WS_TABSTOP);
        // The high word of the reply carries DC_HASDEFID; only the low word is the id.
        EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(SendMessageA(dialog, DM_GETDEFID, 0, 0))), IDOK);

        // The label's id is IDC_STATIC; the check box sits 28 dialog units down.
        HWND label = GetWindow(dialog, GW_CHILD);
        EXPECT_EQ(GetDlgCtrlID(label), -1);
        EXPECT_EQ(resourceText(label), "長さの単位系：");
        ScriptedUser::clickItem(dialog, IDOK);
    });
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(IDD_UNITS), nullptr, plainDialogProc, 0), IDOK);
    EXPECT_TRUE(checked);
    // A template that can't be found gives -1, which differs from both ids the procedure ends
    // with.
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(999), nullptr, plainDialogProc, 0), -1);
}

TEST(UiResourcesTest, MenuBarSystemMenuAndMenuCommands) {
    std::vector<std::pair<UINT, WPARAM>> commands;
    gCommands = &commands;
    HWND main = makeMainWindow();
    RECT before{};
    GetClientRect(main, &before);
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MAIN_MENU));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 2);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 0), static_cast<UINT>(ID_SCAN));
    char text[64];
    GetMenuStringA(file, ID_SCAN, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "スキャン(&S)\tCtrl+S");
    EXPECT_TRUE(GetMenuState(file, 2, MF_BYPOSITION) & MF_SEPARATOR);
    // A search by command also goes into the submenus, so the bar's handle is enough to find the
    // item.
    EXPECT_TRUE(GetMenuState(menu, ID_PREFS, MF_BYCOMMAND) & MF_GRAYED);

    ASSERT_TRUE(SetMenu(main, menu));
    RECT after{};
    GetClientRect(main, &after);
    EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU)); // the bar takes client height
    RECT first{}, second{};
    ASSERT_TRUE(GetMenuItemRect(main, menu, 0, &first));
    ASSERT_TRUE(GetMenuItemRect(main, menu, 1, &second));
    EXPECT_GT(first.right, first.left);
    EXPECT_EQ(second.left, first.right);
    EXPECT_EQ(first.bottom - first.top, GetSystemMetrics(SM_CYMENU));
    // Positions count from 0, so 2 is just past the last of the two titles.
    EXPECT_FALSE(GetMenuItemRect(main, menu, 2, &first));

    HMENU system = GetSystemMenu(main, FALSE);
    ASSERT_NE(system, nullptr);
    // Counted before appending, so the test doesn't depend on how many items the system menu
    // starts with.
    int count = GetMenuItemCount(system);
    AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(system, MF_STRING, ID_ABOUT + 1, "About...");
    EXPECT_EQ(GetMenuItemCount(system), count + 2);
    EXPECT_EQ(GetSystemMenu(main, FALSE), system); // the same menu every time

    EXPECT_TRUE(ScriptedUser::chooseMenuCommand(main, ID_SCAN));
    EXPECT_FALSE(ScriptedUser::chooseMenuCommand(main, ID_PREFS)); // greyed
    EXPECT_TRUE(ScriptedUser::chooseMenuCommand(main, ID_ABOUT + 1));
    EXPECT_FALSE(ScriptedUser::chooseMenuCommand(main, 4242));
    // Of the four choices only the two accepted ones leave a command, in the order they were made.
    const std::vector<std::pair<UINT, WPARAM>> expected = {{WM_COMMAND, ID_SCAN},
                                                           {WM_SYSCOMMAND, ID_ABOUT + 1}};
    EXPECT_EQ(commands, expected);
    gCommands = nullptr;
    DestroyWindow(main);
    DestroyMenu(menu);
}

// A menu-bar title is as wide as its text shows: its "&" marks out, "&&" one ampersand, and a
// lone "&" at the end shown as it is.
TEST(UiResourcesTest, MenuBarTitleIsAsWideAsItsShownText) {
    struct Case {
        const char* why;
        const char* title;
        // Worked example: "スキャン(&S)" shows four wide characters and "(S)", 4 * 2 + 3 = 11 cells,
        // so 11 * 7 + 12 = 89 pixels.
        int cells; // 7 pixels each, 12 of margins
    } const cases[] = {
        {"a mark is not shown", "&File", 4},
        {"a doubled ampersand shows one", "Save && Quit", 11},
        {"only a doubled ampersand", "&&", 1},
        {"a lone ampersand at the end shows", "Tools&", 6},
        {"a mark after a doubled ampersand", "A&&&B", 3},
        {"wide characters take two cells", "スキャン(&S)", 11},
    };
    HWND main = makeMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HMENU bar = CreateMenu();
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), c.title);
        ASSERT_TRUE(SetMenu(main, bar));
        RECT title{};
        ASSERT_TRUE(GetMenuItemRect(main, bar, 0, &title));
        EXPECT_EQ(title.right - title.left, c.cells * 7 + 12);
        // The bar is taken off the window before it is destroyed, so the window never holds a dead
        // menu handle.
        SetMenu(main, nullptr);
        DestroyMenu(bar);
    }
    DestroyWindow(main);
}

TEST(UiResourcesTest, AcceleratorsTranslateOnlyTheirExactKeys) {
    std::vector<std::pair<UINT, WPARAM>> commands;
    gCommands = &commands;
    HWND main = makeMainWindow();
    HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(IDR_MAIN_MENU));
    // The menu has to be on the window: TranslateAcceleratorA looks there to see that a command is
    // greyed.
    SetMenu(main, menu);
    HACCEL accel = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(IDR_MAIN_ACCEL));
    ASSERT_NE(accel, nullptr);
    auto pump = [&] {
        int translated = 0;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A translated message has already been dealt with, so it is counted and not
            // dispatched as a plain key as well.
            if (TranslateAcceleratorA(main, accel, &msg)) {
                ++translated;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return translated;
    };
    struct Case {
        const char* why;
        UINT key;
        UINT modifiers;
        int translated;
        std::vector<std::pair<UINT, WPARAM>> commands;
    };
    // The 1 in the high word marks a command that came from an accelerator; one chosen from a menu
    // has 0 there. Ctrl+P counts as translated yet records nothing, which is why the count and the
    // commands are checked separately.
    const Case cases[] = {
        {"Ctrl+S gives Scan", 'S', FCONTROL, 1, {{WM_COMMAND, MAKEWPARAM(ID_SCAN, 1)}}},
        {"S alone is a plain key", 'S', 0, 0, {}},
        {"Ctrl+Shift+S does not match Ctrl+S", 'S', FCONTROL | FSHIFT, 0, {}},
        {"Ctrl+Q gives Exit", 'Q', FCONTROL, 1, {{WM_COMMAND, MAKEWPARAM(ID_EXIT, 1)}}},
        {"Ctrl+P is taken but its greyed command is not sent", 'P', FCONTROL, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        commands.clear();
        ASSERT_TRUE(ScriptedUser::pressKey(main, c.key, c.modifiers));
        EXPECT_EQ(pump(), c.translated);
        EXPECT_EQ(commands, c.commands);
        // GetKeyState follows the messages taken from the queue, so it is read after pump; the
        // high bit means the key is down.
        EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000); // released again
    }
    gCommands = nullptr;
    DestroyAcceleratorTable(accel);
    DestroyWindow(main);
    DestroyMenu(menu);
}

} // namespace
