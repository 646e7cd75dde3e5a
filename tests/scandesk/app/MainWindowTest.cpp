// Start-up, settings file, main window, menu and accelerators, single instance, the settings
// sheet, the About box and the unit request, with the scripted user at the screen.

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/mfc/CWnd.h"
#include "platform/ui/WindowPicture.h"
#include "resources/scandesk/resource.h"
#include "tests/scandesk/app/AppHarness.h"

namespace app_test {
namespace {

/// The [Settings] keys of the profile file as written, in file order.
std::vector<std::pair<std::string, std::string>> ProfileEntries(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string text = codec_test::ReadText(path), line;
    // The added line break closes a last line that lacks one. Where the text already ends in a
    // break it makes an empty line, which has no equals sign and drops out.
    text += '\n';
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        // Section headers and blank lines have no equals sign and are skipped, so keys of every
        // section would end up in one list. The split is at the first equals sign: "Unit=3" gives
        // Unit and 3, and a value may itself contain one.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        line.clear();
    }
    return entries;
}

// Compared as a whole vector, so the order of the rows counts as much as the values. A key added
// to the program's settings needs a row here, at the place where it is written.
const std::vector<std::pair<std::string, std::string>> kDefaults = {
    {"Path", ""},
    {"Type", "0"},
    {"JPEG Quality", "1"},
    {"BW Image Compression", "0"},
    {"Gray Image Compression", "0"},
    {"JPEG Quality(PDF)", "1"},
    {"Encode", "0"},
    {"Compression", "0"},
    {"Startup", "1"},
    {"Ask Compression Mode", "0"},
    {"Current DS", ""},
    {"Unit", "1"},
    {"Correction", "0"},
};

class MainWindowTest : public AppHarness {
protected:
    // Ends the message loop with status 0 once the condition holds. It has to be set up before
    // RunApp, which returns when the loop has ended.
    void QuitWhen(std::function<bool()> ready) {
        WhenReady(ready, [] { ::PostQuitMessage(0); });
    }
};

TEST_F(MainWindowTest, StartWithoutProfileWritesEveryDefault) {
    QuitWhen([] { return MessageTexts().size() >= 2; }); // no manager: at creation and at the start-up scan
    EXPECT_EQ(RunApp(), 0);
    // The vector comparison also fails on a key that is missing, extra, repeated or out of place.
    EXPECT_EQ(ProfileEntries(ProfilePath()), kDefaults);
}

TEST_F(MainWindowTest, ProfileLackingKeysTakesTheTableDefaults) {
    // All three values differ from the defaults (1, 1 and empty), so a default written over a
    // given key would show.
    WriteProfile("[Settings]\nUnit=3\nStartup=0\nCurrent DS=Other Press\n");
    // One message is enough here: with Startup=0 there is no start-up scan to raise the second
    // one.
    QuitWhen([] { return MessageTexts().size() >= 1; });
    RunApp();
    // The map folds repeated keys together, so the size of 13 below counts distinct keys.
    std::map<std::string, std::string> entries;
    for (const auto& e : ProfileEntries(ProfilePath()))
        entries[e.first] = e.second;
    EXPECT_EQ(entries.size(), 13u);
    EXPECT_EQ(entries["Unit"], "3");
    EXPECT_EQ(entries["Startup"], "0");
    EXPECT_EQ(entries["Current DS"], "Other Press");
    EXPECT_EQ(entries["JPEG Quality"], "1");
    EXPECT_EQ(entries["Type"], "0");
}

TEST_F(MainWindowTest, MenuAndAcceleratorsReachTheCommands) {
    // Without the start-up scan the message count stands at 1 after creation, and the step to 2
    // further down can be put down to Ctrl+S.
    WriteProfile("[Settings]\nStartup=0\n");
    std::vector<std::string> seen;
    HWND main = nullptr;
    // The steps are all set up before the loop runs and are put in order by their conditions: a
    // window exists, then one entry in seen, then two, then two messages.
    WhenReady([this] { return MainWindow() != nullptr; },
              [&, this] {
                  main = MainWindow()->m_hWnd;
                  EXPECT_TRUE(ScriptedUser::chooseMenuCommand(main, ID_FILE_SETTINGS));
              });
    // This step waits for the window with the given title. It is in place before the loop starts,
    // because the sheet has to be answered while it is open.
    ScriptedUser::whenIdle(
        [&](HWND sheet) {
            seen.push_back("settings");
            ScriptedUser::clickItem(sheet, IDCANCEL);
        },
        "環境設定");
    WhenReady([&] { return seen.size() == 1; },
              [&] { EXPECT_TRUE(ScriptedUser::chooseMenuCommand(main, IDM_ABOUTBOX)); });
    ScriptedUser::whenIdle(
        [&](HWND about) {
            seen.push_back("about");
            ScriptedUser::clickItem(about, IDOK);
        },
        "Scandesk のバージョン情報");
    // With no manager Ctrl+S can do no more than raise its message, and that second message is
    // what releases the Ctrl+Q step.
    WhenReady([&] { return seen.size() == 2; },
              [&] { EXPECT_TRUE(ScriptedUser::pressKey(main, 'S', FCONTROL)); });
    WhenReady([] { return MessageTexts().size() == 2; },
              [&] { EXPECT_TRUE(ScriptedUser::pressKey(main, 'Q', FCONTROL)); });
    // No step posts a quit message in this test, so a return with status 0 means that Ctrl+Q ended
    // the loop.
    EXPECT_EQ(RunApp(), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"settings", "about"}));
    // The manager is missing: once when the source list is built, once more for Ctrl+S.
    EXPECT_EQ(MessageTexts().size(), 2u);
}

// The source's dialog is active while the source is enabled and goes while the main window is still
// disabled: the main window then has the keyboard again, and Ctrl+Q typed at once (no click first)
// ends the program.
TEST_F(MainWindowTest, KeysReachTheWindowRightAfterTheSourcesDialogCloses) {
    InstallTwain({"failing_source.ds"});
    // Startup=1 makes the program enable the source by itself, without a menu command.
    WriteProfile("[Settings]\nStartup=1\n");
    setenv("SD_FAKE_DIALOG", "1", 1);
    HWND main = nullptr, dialog = nullptr;
    // Before the source is first enabled, the second step's "not enabled" condition is already
    // true. The flag holds that step back until the dialog has been seen and asked to close.
    bool asked = false;
    WhenReady([this] { return MainWindow() != nullptr && MainWindow()->IsSourceEnabled(); },
              [&, this] {
                  main = MainWindow()->m_hWnd;
                  // Read while the source is enabled, so it should be the source's dialog. The
                  // handle is kept to check later that the window differed from the main one and
                  // is gone.
                  dialog = GetActiveWindow();
                  asked = true;
                  ::PostMessageA(main, kAskToClose, 0, 0);
              });
    WhenReady([&, this] { return asked && !MainWindow()->IsSourceEnabled(); },
              [&] {
                  // Checked before any key or click, since either could move the focus and hide a
                  // keyboard that was not handed back.
                  EXPECT_EQ(GetActiveWindow(), main);
                  EXPECT_EQ(GetFocus(), main);
                  // Typed where the keyboard is; with no window holding it the program is left.
                  if (!ScriptedUser::pressKey(nullptr, 'Q', FCONTROL)) {
                      // With no window to take the key, Ctrl+Q could not end the loop. Quitting
                      // here stops the wait, and status 1 also fails the check on RunApp.
                      ADD_FAILURE() << "no window has the keyboard";
                      ::PostQuitMessage(1);
                  }
              });
    EXPECT_EQ(RunApp(), 0);
    EXPECT_NE(dialog, nullptr);
    EXPECT_NE(dialog, main) << "the source's dialog was the active window while the source was enabled";
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(MainWindowTest, TheWindowCarriesTheProgramIconAndShowsItInItsCaption) {
    WriteProfile("[Settings]\nStartup=0\n");
    HICON icon = nullptr, big = nullptr, small = nullptr, dragged = nullptr;
    SIZE size{};
    size_t barPixels = 0;
    // The condition does the measuring itself: it answers false until the window exists, then
    // reads everything in one pass and answers true, which ends the loop while the window is still
    // there to be asked.
    QuitWhen([&, this] {
        if (MainWindow() == nullptr)
            return false;
        HWND main = MainWindow()->m_hWnd;
        icon = MainWindow()->Icon();
        big = reinterpret_cast<HICON>(::SendMessageA(main, WM_GETICON, ICON_BIG, 0));
        small = reinterpret_cast<HICON>(::SendMessageA(main, WM_GETICON, ICON_SMALL, 0));
        dragged = reinterpret_cast<HICON>(::SendMessageA(main, WM_QUERYDRAGICON, 0, 0));
        SdGetIconSize(icon, &size);
        // The drawn window is examined because the icon messages would answer correctly even if
        // the caption never painted the icon.
        sdui::WindowPicture picture;
        if (sdui::drawWindowPicture(main, &picture)) {
            // The scan bar of the icon's page, a blue of its own, in the caption's top rows.
            for (int y = 0; y < std::min(picture.height, 24); ++y) {
                // The search covers at most the top left 24 by 24 pixels, 576 in all, and the
                // minimum keeps it inside a smaller picture. More than 10 of them must have the
                // exact colour.
                for (int x = 0; x < std::min(picture.width, 24); ++x)
                    barPixels += picture.at(x, y) == 0x006EC8u ? 1 : 0;
            }
        }
        return true;
    });
    EXPECT_EQ(RunApp(), 0);
    // This has to stop the test: with a null icon the three comparisons below would hold for null
    // answers too.
    ASSERT_NE(icon, nullptr) << "icon 128 of the program's resources";
    EXPECT_EQ(big, icon);
    EXPECT_EQ(small, icon);
    EXPECT_EQ(dragged, icon);
    EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(size.cy, GetSystemMetrics(SM_CYICON));
    EXPECT_GT(barPixels, 10u) << "the icon at the left of the caption";
}

// The caption's close box (the window system's close request) ends the program as File > Exit does:
// the loop ends at once with status 0 and the settings are written, the changed one included.
TEST_F(MainWindowTest, TheCloseBoxEndsTheProgramAsExitDoes) {
    // Unit=3 differs from the default of 1, so finding it afterwards shows that the loaded value
    // was written and not the table's.
    WriteProfile("[Settings]\nStartup=0\nUnit=3\n");
    bool closed = false;
    // The close request is the sole thing that ends this loop. The step posts no quit message, so
    // the status of 0 comes from the program's own way out.
    WhenReady([this] { return MainWindow() != nullptr && MessageTexts().size() >= 1; },
              [&, this] { closed = ScriptedUser::closeWindow(MainWindow()->m_hWnd); });
    EXPECT_EQ(RunApp(), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(CountOf(TranscriptEntry::Kind::Stall), 0) << "the loop went on after the window was closed";
    const auto entries = ProfileEntries(ProfilePath());
    EXPECT_EQ(entries.size(), kDefaults.size());
    // Searching for the whole pair makes a Unit entry with another value fail as well as a missing
    // one.
    EXPECT_NE(
        std::find(entries.begin(), entries.end(), std::make_pair(std::string("Unit"), std::string("3"))),
        entries.end());
}

TEST_F(MainWindowTest, SecondInstanceBringsTheFirstForwardAndEnds) {
    WriteProfile("[Settings]\nStartup=0\n");
    // Starts as TRUE so that the final check also fails if the step never runs.
    BOOL second = TRUE;
    HWND first = nullptr;
    WhenReady([this] { return MainWindow() != nullptr && MessageTexts().size() >= 1; },
              [&, this] {
                  first = MainWindow()->m_hWnd;
                  // The first window is taken out of the foreground beforehand. Otherwise it might
                  // still be there, and the check after Create would prove nothing.
                  SetForegroundWindow(GetDesktopWindow());
                  // The second instance is a second dialog object in the same process. Its Create
                  // must answer FALSE and bring the first window forward before it returns.
                  CScanAppDlg other;
                  RECT unused{};
                  second = other.Create("Scandesk", unused);
                  EXPECT_EQ(GetForegroundWindow(), first);
                  ::PostQuitMessage(0);
              });
    RunApp();
    EXPECT_FALSE(second);
}

TEST_F(MainWindowTest, SettingsSheetKeepsItsValuesOnOkAndDropsThemOnCancel) {
    struct Case {
        const char* why;
        int button;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"OK stores the opened pages; the JPEG page never opened keeps its value",
         IDOK,
         {{"Unit", "3"},
          {"Startup", "1"},
          {"BW Image Compression", "2"},
          {"Encode", "1"},
          {"JPEG Quality", "3"}}},
        {"Cancel keeps everything",
         IDCANCEL,
         {{"Unit", "1"},
          {"Startup", "0"},
          {"BW Image Compression", "0"},
          {"Encode", "0"},
          {"JPEG Quality", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Written anew for each case, because the OK case leaves its changed values in the file.
        // JPEG Quality=3 differs from the default of 1, so a page that stored its default unopened
        // would be noticed.
        WriteProfile("[Settings]\nStartup=0\nJPEG Quality=3\nUnit=1\n");
        WhenReady([this] { return MainWindow() != nullptr; },
                  [this] { ScriptedUser::chooseMenuCommand(MainWindow()->m_hWnd, ID_FILE_SETTINGS); });
        const int button = c.button;
        ScriptedUser::whenIdle(
            [button](HWND sheet) {
                // General page: unit "pt", start-up scan on.
                HWND unit = nullptr;
                // The enumeration reaches children at every depth, which finds a control on a page
                // inside the sheet. GetDlgItem looks at direct children alone. The callback cannot
                // capture, so the address of the result travels as the LPARAM.
                EnumChildWindows(
                    sheet,
                    [](HWND child, LPARAM found) -> BOOL {
                        if (GetDlgCtrlID(child) == IDC_UNIT_LIST)
                            *reinterpret_cast<HWND*>(found) = child;
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&unit));
                ASSERT_NE(unit, nullptr);
                // The text "pt" is stored as Unit 3, the value the OK case expects. The Cancel
                // case must still show the 1 from the file.
                ScriptedUser::choose(unit, "pt");
                HWND startup = nullptr;
                EnumChildWindows(
                    sheet,
                    [](HWND child, LPARAM found) -> BOOL {
                        if (GetDlgCtrlID(child) == IDC_STARTUP)
                            *reinterpret_cast<HWND*>(found) = child;
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&startup));
                // A click flips the box, and the file says Startup=0, so it ends up on. A profile
                // starting with 1 would turn the same click into switching it off.
                ScriptedUser::click(startup);
                // The PDF page: Group 4 and ASCII.
                ScriptedUser::choose(GetDlgItem(sheet, 0x3020), 2);
                HWND bw = nullptr, ascii = nullptr;
                // The callback has one parameter for two results, so both addresses are passed in
                // one struct. It must outlive the enumeration, which finishes before the call
                // returns.
                struct Find {
                    HWND* bw;
                    HWND* ascii;
                } find{&bw, &ascii};
                EnumChildWindows(
                    sheet,
                    [](HWND child, LPARAM param) -> BOOL {
                        auto* f = reinterpret_cast<Find*>(param);
                        if (GetDlgCtrlID(child) == IDC_BW_COMPRESSION)
                            *f->bw = child;
                        if (GetDlgCtrlID(child) == IDC_ASCII)
                            *f->ascii = child;
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&find));
                ASSERT_NE(bw, nullptr);
                // The list index is also the stored value: choosing entry 2 gives "BW Image
                // Compression" 2 after OK, and the default 0 stays after Cancel.
                ScriptedUser::choose(bw, 2);
                ScriptedUser::click(ascii);
                ScriptedUser::clickItem(sheet, button);
            },
            "環境設定");
        WhenReady([] { return CountOf(TranscriptEntry::Kind::Dialog) >= 1; }, [] { ::PostQuitMessage(0); });
        RunApp();
        std::map<std::string, std::string> entries;
        for (const auto& e : ProfileEntries(ProfilePath()))
            entries[e.first] = e.second;
        // Just the listed keys are compared. One missing from the file reads as an empty string
        // here and fails against its expected value.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(entries[key], value) << key;
        // The next case must begin with no dialog counted, or its quit condition would already be
        // met before the sheet opens.
        ScriptedUser::reset();
    }
}

TEST_F(MainWindowTest, AboutBoxShowsPictureVersionAndNotice) {
    WriteProfile("[Settings]\nStartup=0\n");
    std::string version, legal;
    RECT picture{}, client{};
    WhenReady([this] { return MainWindow() != nullptr; },
              [this] { ScriptedUser::chooseMenuCommand(MainWindow()->m_hWnd, IDM_ABOUTBOX); });
    ScriptedUser::whenIdle(
        [&](HWND about) {
            // One buffer serves both texts, so the version is copied out before the second call
            // overwrites it.
            char text[256] = {};
            GetDlgItemTextA(about, IDC_ABOUT_VERSION, text, sizeof text);
            version = text;
            GetDlgItemTextA(about, IDC_ABOUT_LEGAL, text, sizeof text);
            legal = text;
            // A client rectangle starts at 0,0, which makes right and bottom the width and height
            // compared below. Both are read before OK closes the box and its controls go.
            GetClientRect(GetDlgItem(about, IDC_ABOUT_PICTURE), &picture);
            GetClientRect(about, &client);
            ScriptedUser::clickItem(about, IDOK);
            ::PostQuitMessage(0);
        },
        "Scandesk のバージョン情報");
    RunApp();
    EXPECT_EQ(version, "Version 1.0.0.1");
    EXPECT_EQ(legal, "Copyright (C) Korvalis");
    EXPECT_EQ(picture.right, 640);
    EXPECT_EQ(picture.bottom, 490);
    EXPECT_EQ(client.right, 640) << "the client area takes the picture's size";
}

// The source's dialog asks for the length unit with its 520-byte block; the answer comes back
// before the request returns, with the same block.
std::vector<WPARAM> g_responses;
// Records each answer's wParam and still hands the message on. The list is a global because a
// plain window procedure has no test object to reach.
LRESULT SourceDialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == g_nGetParamResponseToScanUi)
        g_responses.push_back(wParam);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(MainWindowTest, UnitRequestIsAnsweredInsideTheCall) {
    WriteProfile("[Settings]\nStartup=0\nUnit=4\n");
    int32_t unit = 0;
    size_t responsesBeforeReturn = 0;
    // The handle takes bytes 0 to 3 and the unit bytes 516 to 519, the last four of the 520.
    // Zeroed memory means that a 4 found there was put in by the answer.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 520);
    WhenReady([this] { return MainWindow() != nullptr; },
              [&, this] {
                  WNDCLASSA wc{};
                  wc.lpfnWndProc = SourceDialogProc;
                  wc.lpszClassName = "FakeSourceDialog";
                  RegisterClassA(&wc);
                  HWND dialog = CreateWindowExA(0, "FakeSourceDialog", "source", WS_POPUP, 0, 0, 10, 10,
                                                nullptr, nullptr, nullptr, nullptr);
                  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
                  // The block has four bytes for the window handle, so a wider handle is cut to
                  // its low 32 bits.
                  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dialog));
                  std::memcpy(bytes, &handle, 4);
                  // Unlocked before the request goes out, so that the receiver can lock the block
                  // itself.
                  GlobalUnlock(block);
                  g_responses.clear();
                  ::SendMessageA(MainWindow()->m_hWnd, g_nGetParamRequestFromScanUi,
                                 reinterpret_cast<WPARAM>(block), 0);
                  // Counted directly after the send returns: an answer that had merely been posted
                  // would still be in the queue and give 0.
                  responsesBeforeReturn = g_responses.size();
                  // The block is moveable, so the earlier pointer may not be used after the unlock
                  // and the address is fetched again.
                  bytes = static_cast<uint8_t*>(GlobalLock(block));
                  std::memcpy(&unit, bytes + 516, 4);
                  GlobalUnlock(block);
                  // A request without a block is ignored.
                  ::SendMessageA(MainWindow()->m_hWnd, g_nGetParamRequestFromScanUi, 0, 0);
                  DestroyWindow(dialog);
                  ::PostQuitMessage(0);
              });
    RunApp();
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(responsesBeforeReturn, 1u);
    // Still one answer after the second request, so the one without a block brought none. It also
    // guards the index below.
    ASSERT_EQ(g_responses.size(), 1u);
    EXPECT_EQ(g_responses[0], reinterpret_cast<WPARAM>(block));
    // The test owns the block throughout: the answer carries the same handle back, and it is freed
    // after the last comparison.
    GlobalFree(block);
}

} // namespace
} // namespace app_test
