// Scripted sessions: the file's steps and its refusals, and a session played against a window
// (typing, a picture, a click), one that waits for a window to appear, and one that gives up.

#include "platform/ui/ScriptedSession.h"

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sdui::ScriptedSession;
using sdui::ScriptedUser;
using sdui::SessionStep;

// Checks a session player in two halves: text is parsed into steps, each a list of words with its
// line number, and parsed steps are then played against a window made by the test's own thread. A
// played test calls ScriptedSession::start first and runLoop after it, so the steps act while that
// loop works the messages. Their clicks arrive in hostProc, which notes what happened in the
// global gHost and posts the quit that ends the loop. The exit code tells the two endings apart: 0
// comes from the host window, 1 from a session that gave up. The last test leaves sessions aside
// and queues idle jobs on ScriptedUser directly, with pumpFor as both the program's loop and the
// busy work.
TEST(ScriptedSessionTest, StepsAreReadWithQuotesEscapesAndComments) {
    // The text mixes what the reader must cope with: a comment, a blank line, a carriage return
    // before a newline, leading spaces, and backslash escapes for a quote and a backslash inside
    // quotes.
    const std::string text = "# a comment line\n"
                             "\n"
                             "window \"Main Window\"\r\n"
                             "  type #1001 \"127.0.0.1\"\n"
                             "choose \"Colour mode\" \"Grey \\\"8\\\" bit\"\n"
                             "file out/scan.tif 3\n"
                             "file out/scan.pdf picture save.png\n"
                             "file out/scan.jpg 2 picture save.png\n"
                             "file out/scan.pdf 4 tick \"Keep options\" untick #151 picture p.png\n"
                             "answer yes\n"
                             "picture \"a b\\\\c.png\"\n"
                             "close\n";
    std::vector<SessionStep> steps;
    std::string error;
    ASSERT_TRUE(ScriptedSession::parse(text, "s.txt", &steps, &error)) << error;
    const std::vector<std::vector<std::string>> expected = {
        {"window", "Main Window"},
        {"type", "#1001", "127.0.0.1"},
        {"choose", "Colour mode", "Grey \"8\" bit"},
        {"file", "out/scan.tif", "3"},
        {"file", "out/scan.pdf", "picture", "save.png"},
        {"file", "out/scan.jpg", "2", "picture", "save.png"},
        {"file", "out/scan.pdf", "4", "tick", "Keep options", "untick", "#151", "picture", "p.png"},
        {"answer", "yes"},
        {"picture", "a b\\c.png"},
        {"close"},
    };
    // Fatal, because the loop below indexes expected by the position in steps and would read past
    // its end if more steps came back.
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i].words, expected[i]) << "step " << i;
    EXPECT_EQ(steps[0].line, 3);
    EXPECT_EQ(steps.back().line, 12);
}

TEST(ScriptedSessionTest, MalformedFilesAreRefusedWithTheirLine) {
    struct Case {
        const char* why;
        const char* text;
        const char* error;
    } cases[] = {
        {"unknown step", "window A\npress OK\n", "s.txt:2: unknown step \"press\""},
        {"too few arguments", "type #5\n", "s.txt:1: \"type\" takes 2 arguments, found 1"},
        {"too many arguments", "close now\n", "s.txt:1: \"close\" takes 0 arguments, found 1"},
        {"open quote", "click \"OK\n", "s.txt:1: a quote is not closed"},
        {"answer that is no button", "answer maybe\n", "s.txt:1: \"maybe\" is not a message-box button"},
        {"filter that is no number", "file x.pdf two\n",
         "s.txt:1: file filter \"two\" is not a number from 1"},
        {"filter zero", "file x.pdf 0\n", "s.txt:1: file filter \"0\" is not a number from 1"},
        {"huge filter", "file x.pdf 99999999999\n",
         "s.txt:1: file filter \"99999999999\" is not a number from 1"},
        {"a word where the picture keyword goes", "file x.pdf photo p.png\n",
         "s.txt:1: file: \"photo\" where \"picture\", \"tick\" or \"untick\" was expected"},
        {"the picture keyword after a filter misspelt", "file x.pdf 2 pic p.png\n",
         "s.txt:1: file: \"pic\" where \"picture\", \"tick\" or \"untick\" was expected"},
        {"a picture of a file dialog with a bad filter", "file x.pdf 0 picture p.png\n",
         "s.txt:1: file filter \"0\" is not a number from 1"},
        {"a picture without its file", "file x.pdf 2 picture\n",
         "s.txt:1: file: \"picture\" is not followed by the picture's file name"},
        {"a word after the picture of a file step", "file x.pdf 2 picture p.png more\n",
         "s.txt:1: file: \"more\" after the picture's file name"},
        {"a tick without its check box", "file x.pdf 2 tick\n",
         "s.txt:1: file: \"tick\" is not followed by a check box"},
        {"a tick after the picture", "file x.pdf picture p.png tick #151\n",
         "s.txt:1: file: \"tick\" after the picture's file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // One default step is put in beforehand, so that a parse which cleared the vector or added
        // to it before refusing would show as a size other than 1.
        std::vector<SessionStep> steps{SessionStep{}};
        std::string error;
        EXPECT_FALSE(ScriptedSession::parse(c.text, "s.txt", &steps, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(steps.size(), 1u) << "a refused file leaves the steps alone";
    }
    std::vector<SessionStep> steps;
    std::string error;
    // A file that cannot be opened has no line to blame, so the message carries the path alone.
    EXPECT_FALSE(ScriptedSession::load("/nonexistent/session.txt", &steps, &error));
    EXPECT_EQ(error, "/nonexistent/session.txt: cannot be read");
}

// What hostProc saw, kept for the test to check after the loop has ended. It is a global because a
// window procedure is a plain function with no pointer to the fixture; SetUp replaces it with a
// fresh value so that no count or flag carries over.
struct HostState {
    int clicks = 0;
    BOOL saved = FALSE;
    std::string savedPath;
    DWORD savedType = 0;
    // A child of the host window, destroyed together with it; the handle is kept so a test can
    // read the text back.
    HWND edit = nullptr;
    // Set by the Done button; the nested loop in hostProc runs until it is true.
    bool innerDone = false;
    bool innerShown = false;
};
HostState gHost;

// Serves both the host and the inner window, since both are of the class SessionTestHost. Button
// clicks come as WM_COMMAND with the control's id in the low word: 7 counts and quits, 9 opens a
// window with a nested loop, 10 ends that loop, 11 opens the save dialog. Other messages take the
// default handling.
LRESULT hostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && LOWORD(wParam) == 7 && HIWORD(wParam) == BN_CLICKED) {
        ++gHost.clicks;
        // Ends runLoop with 0, which is why the played sessions that should succeed have this
        // click, or a successful save, as their last act.
        PostQuitMessage(0);
        return 0;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == 9 && HIWORD(wParam) == BN_CLICKED) {
        // A window with a loop of its own, as a modal dialog runs one: the session's next steps
        // must reach it while the click that opened it has not returned.
        HWND inner = CreateWindowExA(0, "SessionTestHost", "Inner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                                     200, 100, nullptr, nullptr, nullptr, nullptr);
        CreateWindowExA(0, "Button", "Done", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 60, 20, inner,
                        reinterpret_cast<HMENU>(10), nullptr, nullptr);
        gHost.innerShown = true;
        MSG m{};
        while (!gHost.innerDone) {
            // GetMessageA gives 0 for WM_QUIT and has then removed it from the queue. A session
            // that gives up while the inner window is open would otherwise end this loop and leave
            // runLoop waiting, so the exit code is posted again.
            if (GetMessageA(&m, nullptr, 0, 0) <= 0) {
                PostQuitMessage(static_cast<int>(m.wParam)); // the outer loop's to take
                break;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        // Taken down before the click returns, so the steps that follow find the host window
        // without the inner one beside it.
        DestroyWindow(inner);
        return 0;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == 11 && HIWORD(wParam) == BN_CLICKED) {
        // Works in both directions: the dialog gets the proposed name in it and writes the chosen
        // path back into the same buffer.
        char path[512] = "scan.tif";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = hwnd;
        // Pairs of label and pattern, closed by an empty string: the written zero after the last
        // pattern plus the one the literal ends with. Filters count from 1, so 1 is TIFF and 2 is
        // PDF.
        ofn.lpstrFilter = "TIFF (*.tif)\0*.tif\0PDF (*.pdf)\0*.pdf\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = path;
        ofn.nMaxFile = sizeof path;
        gHost.saved = GetSaveFileNameA(&ofn);
        gHost.savedPath = path;
        gHost.savedType = ofn.nFilterIndex;
        // Quits only for an answered dialog. After a cancelled one the loop goes on until the
        // session's own failure ends it, and that gives the exit code 1 the last file test
        // expects.
        if (gHost.saved)
            PostQuitMessage(0);
        return 0;
    }
    if (msg == WM_COMMAND && LOWORD(wParam) == 10 && HIWORD(wParam) == BN_CLICKED) {
        // The flag is looked at only between two messages, so setting it does not by itself bring
        // a waiting GetMessageA back.
        gHost.innerDone = true;
        PostMessageA(hwnd, WM_NULL, 0, 0); // wakes the inner loop
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Gives each played test a fresh gHost, a reset scripted user, a temporary directory for pictures
// and the host window class. The window itself is left to makeHost, because tests differ in
// whether it starts visible.
class ScriptedSessionPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        gHost = HostState{};
        std::string pattern = (fs::temp_directory_path() / "sd_session_XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, so it needs the string's
        // own writable buffer, and pattern holds the real path only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        WNDCLASSA wc{};
        wc.lpfnWndProc = hostProc;
        wc.lpszClassName = "SessionTestHost";
        // Each test registers the same class name again, so the result is not looked at; a class
        // that is really absent would show in makeHost, where the window handle must not be null.
        RegisterClassA(&wc);
    }
    void TearDown() override {
        // Null when a test made no host or has destroyed its window itself and cleared the member.
        if (host_ != nullptr)
            DestroyWindow(host_);
        ScriptedUser::reset();
        std::error_code ec;
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not turn into a test failure here.
        fs::remove_all(dir_, ec);
    }
    // Makes the host with an edit field, id 101, and the Go button, id 7. Steps can name the
    // button by its caption without the ampersand, as in click Go, or by its id, as in click #7.
    void makeHost(bool visible) {
        host_ = CreateWindowExA(0, "SessionTestHost", "Session Host",
                                WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(host_, nullptr);
        gHost.edit = CreateWindowExA(0, "Edit", "old", WS_CHILD | WS_VISIBLE, 10, 40, 100, 20, host_,
                                     reinterpret_cast<HMENU>(101), nullptr, nullptr);
        CreateWindowExA(0, "Button", "&Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 60, 20, host_,
                        reinterpret_cast<HMENU>(7), nullptr, nullptr);
    }
    /// Runs the thread's message loop until WM_QUIT; answers its exit code.
    static int runLoop() {
        MSG msg{};
        // Greater than zero rather than non-zero, so that the -1 of a failed call ends the loop as
        // WM_QUIT does.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return static_cast<int>(msg.wParam);
    }
    // Turns the text of a test into steps. A parse error is recorded as a failure but does not
    // stop the test, which goes on with whatever was returned.
    std::vector<SessionStep> steps(const std::string& text) {
        std::vector<SessionStep> out;
        std::string error;
        EXPECT_TRUE(ScriptedSession::parse(text, "play.txt", &out, &error)) << error;
        return out;
    }

    fs::path dir_;
    HWND host_ = nullptr;
};

TEST_F(ScriptedSessionPlayTest, StepsActOnTheNamedWindowInOrder) {
    makeHost(true);
    const std::string picture = (dir_ / "host.png").string();
    // The click stands last because it posts the quit; the typing and the picture have to be done
    // before the loop is left.
    ScriptedSession::start(steps("window \"Session Host\"\n"
                                 "type #101 \"127.0.0.1\"\n"
                                 "picture \"" +
                                 picture +
                                 "\"\n"
                                 "click Go\n"),
                           "play.txt", 5000);
    EXPECT_EQ(runLoop(), 0);
    EXPECT_FALSE(ScriptedSession::failed()) << ScriptedSession::failure();
    EXPECT_TRUE(ScriptedSession::finished());
    EXPECT_EQ(gHost.clicks, 1);
    char text[32] = {};
    GetWindowTextA(gHost.edit, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_GT(fs::file_size(picture), 100u);
}

TEST_F(ScriptedSessionPlayTest, AWindowThatAppearsLaterIsWaitedFor) {
    // The host is shown by a timer a moment after the loop starts.
    makeHost(false);
    // A lambda without captures converts to the timer procedure's plain function type. The timer
    // would fire every 50 ms, so it removes itself on the first call.
    SetTimer(host_, 1, 50, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
        KillTimer(hwnd, id);
        ShowWindow(hwnd, SW_SHOW);
    });
    ScriptedSession::start(steps("window \"Session Host\"\nclick #7\n"), "play.txt", 5000);
    EXPECT_EQ(runLoop(), 0);
    EXPECT_FALSE(ScriptedSession::failed()) << ScriptedSession::failure();
    EXPECT_EQ(gHost.clicks, 1);
}

// Go from click to click: Open enters the nested loop inside hostProc, window Inner and click Done
// must be played from that loop, and only then does Open return and let the last two steps reach
// the host. If steps waited for the click to return, Done would never be pressed.
TEST_F(ScriptedSessionPlayTest, AWindowWithItsOwnLoopGetsTheNextSteps) {
    makeHost(true);
    CreateWindowExA(0, "Button", "Open", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 80, 10, 60, 20, host_,
                    reinterpret_cast<HMENU>(9), nullptr, nullptr);
    ScriptedSession::start(steps("window \"Session Host\"\nclick Open\nwindow Inner\nclick Done\n"
                                 "window \"Session Host\"\nclick Go\n"),
                           "play.txt", 5000);
    EXPECT_EQ(runLoop(), 0);
    EXPECT_FALSE(ScriptedSession::failed()) << ScriptedSession::failure();
    EXPECT_TRUE(gHost.innerShown);
    EXPECT_TRUE(gHost.innerDone);
    // Open and Done have branches of their own in hostProc, so only Go is counted.
    EXPECT_EQ(gHost.clicks, 1);
}

TEST_F(ScriptedSessionPlayTest, AStepThatCannotActFailsWithItsLineAndLeavesTheLoop) {
    makeHost(true);
    // The button stays visible and can be found by its caption; what the step lacks is that it can
    // be used, and the message has to say so.
    EnableWindow(GetDlgItem(host_, 7), FALSE);
    ScriptedSession::start(steps("window \"Session Host\"\n# the button stays disabled\nclick Go\n"),
                           "play.txt", 300);
    EXPECT_EQ(runLoop(), 1);
    EXPECT_TRUE(ScriptedSession::failed());
    EXPECT_FALSE(ScriptedSession::finished());
    EXPECT_EQ(ScriptedSession::failure(),
              "play.txt:3: click: no usable control \"Go\" in \"Session Host\" (it is disabled)");
    EXPECT_EQ(gHost.clicks, 0);
}

TEST_F(ScriptedSessionPlayTest, AFileStepAnswersTheSaveDialogAndPicturesIt) {
    makeHost(true);
    CreateWindowExA(0, "Button", "Save", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 150, 10, 60, 20, host_,
                    reinterpret_cast<HMENU>(11), nullptr, nullptr);
    const std::string target = (dir_ / "page.pdf").string();
    const std::string picture = (dir_ / "save-dialog.png").string();
    // The file step comes before the click because the dialog runs inside the click: the answer
    // has to be ready when GetSaveFileNameA opens.
    ScriptedSession::start(
        steps("window \"Session Host\"\nfile \"" + target + "\" 2 picture \"" + picture + "\"\nclick Save\n"),
        "play.txt", 5000);
    EXPECT_EQ(runLoop(), 0);
    EXPECT_FALSE(ScriptedSession::failed()) << ScriptedSession::failure();
    EXPECT_TRUE(gHost.saved);
    EXPECT_EQ(gHost.savedPath, target);
    // The host opened the dialog with filter 1, so a 2 here can only have come from the step.
    EXPECT_EQ(gHost.savedType, 2u);
    std::ifstream in(picture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);
    // The eight bytes every PNG file starts with. The length is given explicitly, and the file was
    // opened as binary so that the line-end bytes among them arrive unchanged.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(ScriptedSessionPlayTest, APictureOfTheFileDialogThatCannotBeSavedFailsTheSession) {
    makeHost(true);
    CreateWindowExA(0, "Button", "Save", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 150, 10, 60, 20, host_,
                    reinterpret_cast<HMENU>(11), nullptr, nullptr);
    const std::string target = (dir_ / "page.pdf").string();
    ScriptedSession::start(steps("window \"Session Host\"\nfile \"" + target +
                                 "\" picture /nonexistent/dir/p.png\nclick Save\n"),
                           "play.txt", 5000);
    EXPECT_EQ(runLoop(), 1);
    EXPECT_TRUE(ScriptedSession::failed());
    // rfind with start 0 can match only at the very beginning, so this is a starts-with test. It
    // fixes the file, line and step but leaves the wording of the reason open.
    EXPECT_EQ(ScriptedSession::failure().rfind("play.txt:2: file: ", 0), 0u) << ScriptedSession::failure();
    EXPECT_FALSE(gHost.saved) << "the dialog was cancelled, not answered";
    EXPECT_FALSE(fs::exists(target));
}

} // namespace

namespace {

// Works the thread's messages for a while, as a click's work does while it waits for a server.
void pumpFor(std::chrono::milliseconds span) {
    // Taken from the steady clock, so a change of the system time cannot stretch or cut the span.
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        MSG msg{};
        // Empties the queue without waiting for a message. A dispatched message may itself call
        // pumpFor, so the call can last longer than its span.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Queues two idle jobs and writes down the order in which they begin and return. The first plays a
// click whose work takes 300 ms and pumps messages all the while, so the second job could run in
// the middle of it; the rows say when it may.
TEST_F(ScriptedSessionPlayTest, TheNextStepWaitsForTheClicksWorkUnlessAWindowCameUpForIt) {
    // A step whose work pumps messages: the next step acts on what is on the screen, so it waits
    // until that work has returned, unless a window came up meanwhile for it to act on, or its
    // time limit has passed (it gives up in time).
    struct Row {
        const char* why;
        bool showsAWindow;
        bool limitPasses;
        std::vector<std::string> expected;
    } rows[] = {
        {"nothing new on the screen", false, false, {"click begins", "click returns", "next step"}},
        {"a window came up", true, false, {"click begins", "next step", "click returns"}},
        {"the next step's limit passes", false, true, {"click begins", "next step", "click returns"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        ScriptedUser::reset();
        makeHost(true);
        std::vector<std::string> seen;
        HWND shown = nullptr;
        ScriptedUser::whenIdle([&](HWND) {
            seen.push_back("click begins");
            if (row.showsAWindow)
                shown = CreateWindowExA(0, "SessionTestHost", "Came Up", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                        0, 100, 100, nullptr, nullptr, nullptr, nullptr);
            // Long enough for the 50 ms limit of the third row to pass while the work is still
            // going on. The 60 seconds of the other rows cannot pass here, so there only a new
            // window can let the next step in early.
            pumpFor(std::chrono::milliseconds(300));
            seen.push_back("click returns");
        });
        auto next = [&](HWND) { seen.push_back("next step"); };
        if (row.limitPasses)
            ScriptedUser::whenIdleBy(std::chrono::steady_clock::now() + std::chrono::milliseconds(50), next);
        else
            ScriptedUser::whenIdleBy(std::chrono::steady_clock::now() + std::chrono::seconds(60), next);
        // The program's own loop, until both steps are done.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Ends when the three expected entries are there, or after 20 seconds, so that a job which
        // never runs gives a failed comparison and not a test that hangs.
        while (seen.size() < row.expected.size() && std::chrono::steady_clock::now() < deadline)
            pumpFor(std::chrono::milliseconds(5));
        EXPECT_EQ(seen, row.expected);
        if (shown != nullptr)
            DestroyWindow(shown);
        DestroyWindow(host_);
        // Keeps TearDown from destroying the same window again; the next row makes a new one.
        host_ = nullptr;
    }
}

} // namespace
