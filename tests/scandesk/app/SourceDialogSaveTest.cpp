// Saves through the source as it ships: its own scan dialog and its transfer window over the
// application, the person pressing the buttons, against the scan-server simulator.

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/scandesk/app/AppHarness.h"
#include "tests/scandesk/app/TiffPages.h"
#include "tools/scanserver/Page.h"

namespace app_test {
namespace {

using codec_test::Bytes;
using Clock = std::chrono::steady_clock;

constexpr const char* kSourceDialog = "Lumora スキャン";
constexpr const char* kTransferWindow = "データ転送中";
/// The source dialog's document-feeder button (its resources share ids with the application's).
constexpr int kFeederButton = 1024;

scanserver::Page ColourPage(unsigned width, unsigned height, unsigned seed) {
    scanserver::Page page;
    page.width = width;
    page.height = height;
    for (unsigned i = 0; i < width * height * 3; ++i)
        page.rgb.push_back(static_cast<uint8_t>(i * 13 + seed * 71));
    return page;
}

HWND Shown(const char* caption) {
    HWND window = FindWindowA(nullptr, caption);
    return window != nullptr && IsWindowVisible(window) ? window : nullptr;
}

// Tells which window a message box was shown over: a box disables its owner while it is up. The
// window watched notes each time it is disabled while a box of the transcript waits for its answer.
WNDPROC g_watchedProc = nullptr;
int g_disabledByABox = 0;
LRESULT CALLBACK NoteDisabledByABox(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENABLE && wParam == FALSE) {
        for (const TranscriptEntry& e : ScriptedUser::transcript())
            g_disabledByABox += e.kind == TranscriptEntry::Kind::MessageBox && e.answer == -1 ? 1 : 0;
    }
    return CallWindowProcA(g_watchedProc, window, message, wParam, lParam);
}
void WatchForBoxesOver(HWND window) {
    g_disabledByABox = 0;
    g_watchedProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NoteDisabledByABox)));
}

class SourceDialogSaveTest : public AppHarness {
protected:
    void SetUp() override {
        AppHarness::SetUp();
        InstallTwain({"netsource.ds"});
        // The source allows one open source a machine through a named mutex: this test gets a
        // machine of its own.
        if (const char* runtime = getenv("XDG_RUNTIME_DIR"))
            savedRuntime_ = runtime;
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", dir_.File("documents").c_str(), 1);
        // The source's profile names the simulator's port, its settings file the server.
        fs::create_directories(dir_.File("data") + "/Lumora Hub");
        NameTheServersPort();
        const std::string user = dir_.File("documents") + "/Korvalis/Lumora Grand/N42K";
        fs::create_directories(user);
        std::ofstream(user + "/PrivteSettings.Ini") << "[Settings]\nServer=127.0.0.1\n";
        WriteProfile("[Settings]\nStartup=1\n");
    }
    void TearDown() override {
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_RUNTIME_DIR");
        if (!savedRuntime_.empty())
            setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
        AppHarness::TearDown();
    }

    /// Once the source's dialog is up: the feeder is chosen and Scan pressed; `scanning` runs
    /// just before the press.
    void ScanFromTheFeeder(std::function<void()> scanning) {
        WhenReady(
            [this] {
                return MainWindow() != nullptr && MainWindow()->IsSourceEnabled() && Shown(kSourceDialog);
            },
            [scanning] {
                HWND dialog = Shown(kSourceDialog);
                EXPECT_TRUE(ScriptedUser::clickItem(dialog, kFeederButton));
                scanning();
                EXPECT_TRUE(ScriptedUser::clickItem(dialog, IDOK));
            });
    }

    /// Once the save has ended: `ended` runs, the source is closed and the program left.
    void QuitAfterSave(std::function<void()> ended) {
        WhenReady(
            [this] {
                return MainWindow() != nullptr && !MainWindow()->IsSaving() &&
                       CountOf(TranscriptEntry::Kind::FileDialog) > 0;
            },
            [this, ended] {
                ended();
                if (MainWindow()->IsSourceEnabled())
                    MainWindow()->CloseSession();
                ::PostQuitMessage(0);
            });
    }
    // As QuitAfterSave, noting whether the source's dialog is the person's again for the next scan.
    void QuitAfterSaveNotingTheSourcesDialog(bool* usable) {
        QuitAfterSave([usable] {
            HWND dialog = Shown(kSourceDialog);
            *usable = dialog != nullptr && IsWindowEnabled(dialog);
        });
    }

    /// The source's profile names the simulator's port.
    void NameTheServersPort() {
        std::ofstream(dir_.File("data") + "/Lumora Hub/netsource.INI")
            << "[Debug]\nhttp port=" << Server().port() << "\n";
    }
    /// A fresh simulator named in the source's profile, an empty output folder, and `pages` colour
    /// pages of 20 x 6 in the feeder; answers them in order.
    std::vector<scanserver::Page> NewFeeder(unsigned pages) {
        NewServerAndOutput();
        NameTheServersPort();
        return FeedPages(pages, [](unsigned i) { return ColourPage(20, 6, i); });
    }

    std::string savedRuntime_;
};

// A feeder that never runs out is stopped by the transfer window's Cancel, pressed while a page's
// image comes or while the next page is awaited: no page is asked for after it, the save ends at
// once, and the pages taken before stay in the file.
TEST_F(SourceDialogSaveTest, CancelOnTheTransferWindowStopsAFeederThatNeverRunsOut) {
    enum class Moment { DuringAnImage, WhileTheNextPageIsAwaited, WhileAPageIsStarted };
    for (const Moment moment :
         {Moment::DuringAnImage, Moment::WhileTheNextPageIsAwaited, Moment::WhileAPageIsStarted}) {
        SCOPED_TRACE(moment == Moment::DuringAnImage               ? "during an image"
                     : moment == Moment::WhileTheNextPageIsAwaited ? "while the next page is awaited"
                                                                   : "while a page is started");
        const std::vector<scanserver::Page> feeder = NewFeeder(60);
        const std::string path = out_ + "/endless.tif";
        ScriptedUser::answerNextFileDialog(path, 3);
        bool pressed = false;
        bool usable = false;
        size_t imagesAtCancel = 0;
        size_t requestsAtCancel = 0;
        size_t pollsBefore = 0;
        long long serverWaitedAtCancel = 0, serverWaitedAfterCancel = 0;
        Clock::time_point cancelledAt, savedAt;
        auto pressCancel = [&] {
            imagesAtCancel = Server().requests("GET_IMAGE").size();
            requestsAtCancel = Server().requests().size();
            serverWaitedAtCancel = Server().answerWaitedMs();
            cancelledAt = Clock::now();
            pressed = ScriptedUser::clickItem(Shown(kTransferWindow), IDCANCEL);
            QuitAfterSave([&] {
                savedAt = Clock::now();
                serverWaitedAfterCancel = Server().answerWaitedMs() - serverWaitedAtCancel;
                HWND dialog = Shown(kSourceDialog);
                usable = dialog != nullptr && IsWindowEnabled(dialog);
            });
        };
        ScanFromTheFeeder([&] {
            if (moment == Moment::DuringAnImage) {
                // From the third page on, the person presses Cancel on the transfer window.
                WhenReady(
                    [&] { return Server().requests("GET_IMAGE").size() >= 3 && Shown(kTransferWindow); },
                    pressCancel);
                return;
            }
            if (moment == Moment::WhileAPageIsStarted) {
                // The third page is slow to start, its answer a byte every 20 ms for seconds: the
                // person presses Cancel meanwhile.
                scanserver::Reply slow;
                slow.trickleMs = 20;
                slow.extra = {"Y_PAD=" + std::string(200, 'p')};
                Server().script("BEGIN_GET_IMAGE", scanserver::Reply{});
                Server().script("BEGIN_GET_IMAGE", scanserver::Reply{});
                Server().script("BEGIN_GET_IMAGE", slow);
                WhenReady(
                    [&] {
                        return Server().requests("BEGIN_GET_IMAGE").size() >= 3 && Shown(kTransferWindow);
                    },
                    pressCancel);
                return;
            }
            // After the second page the scanner never has the next one ready; the person waits
            // through a few polls and presses Cancel.
            WhenReady([&] { return Server().requests("GET_IMAGE").size() >= 2; },
                      [&] {
                          scanserver::Reply notReady;
                          notReady.notReady = true;
                          notReady.repeat = true;
                          pollsBefore = Server().requests("READY_SCANPAGE").size();
                          Server().script("READY_SCANPAGE", notReady);
                          WhenReady(
                              [&] {
                                  return Server().requests("READY_SCANPAGE").size() >= pollsBefore + 4 &&
                                         Shown(kTransferWindow);
                              },
                              pressCancel);
                      });
        });
        RunApp();

        ASSERT_TRUE(pressed);
        EXPECT_EQ(Server().requests("GET_IMAGE").size(), imagesAtCancel)
            << "no page is asked for after Cancel";
        const std::vector<scanserver::LoggedRequest> log = Server().requests();
        for (size_t i = requestsAtCancel; i < log.size(); ++i) {
            const std::string command = log[i].command();
            EXPECT_TRUE(command == "CANCEL_SCANPAGE" || command == "CANCEL_GET_IMAGE" || command == "END_JOB")
                << command << " asked after Cancel";
        }
        // The server's clock, which a stalled or busy machine does not run ahead as it does the
        // wall clock: the slow start alone would take it seconds.
        EXPECT_LT(serverWaitedAfterCancel, 1000) << "the save waited for the server after Cancel";
        // A save held until some network timeout gives up is too slow as well.
        EXPECT_LT(savedAt - cancelledAt, std::chrono::seconds(10));
        EXPECT_TRUE(MessageTexts().empty()) << MessageTexts().front();
        // The pages before the one cancelled are whole; that one is kept with the rows that came.
        const std::vector<Bytes> pages = ReadTiffPages(path);
        ASSERT_GE(pages.size(), imagesAtCancel - 1);
        ASSERT_LE(pages.size(), imagesAtCancel);
        for (size_t i = 0; i + 1 < imagesAtCancel; ++i)
            EXPECT_EQ(pages[i], scanserver::pageBytes(feeder[i], 0)) << "page " << i + 1;
        // The server's job was ended too, and the source's dialog is the person's again.
        EXPECT_EQ(Server().requests("END_JOB").size(), 1u);
        EXPECT_TRUE(usable);
        ScriptedUser::reset();
    }
}

// A request to end the program that comes while a page is transferred is not lost in the job's
// own message loop: the job stops as for Cancel, and the program ends with the request's code.
TEST_F(SourceDialogSaveTest, AQuitRequestDuringATransferEndsTheProgramWithItsCode) {
    const std::vector<scanserver::Page> feeder =
        FeedPages(60, [](unsigned i) { return ColourPage(20, 6, i); });
    const std::string path = out_ + "/quit.tif";
    ScriptedUser::answerNextFileDialog(path, 3);
    size_t imagesAtQuit = 0;
    ScanFromTheFeeder([&] {
        WhenReady([&] { return Server().requests("GET_IMAGE").size() >= 2 && Shown(kTransferWindow); },
                  [&] {
                      imagesAtQuit = Server().requests("GET_IMAGE").size();
                      ::PostQuitMessage(7);
                  });
    });
    EXPECT_EQ(RunApp(), 7);
    ASSERT_NE(imagesAtQuit, 0u);
    EXPECT_EQ(Server().requests("GET_IMAGE").size(), imagesAtQuit) << "no page is asked for after the quit";
    const std::vector<Bytes> pages = ReadTiffPages(path);
    ASSERT_GE(pages.size(), imagesAtQuit - 1);
    for (size_t i = 0; i + 1 < imagesAtQuit; ++i)
        EXPECT_EQ(pages[i], scanserver::pageBytes(feeder[i], 0)) << "page " << i + 1;
}

// Save As cancelled over a feeder scan: the scanner is not told to take another sheet, and the
// server's job ends. Ending the announced transfer before the reset would start the next sheet's
// scan (BEGIN_SCANPAGE) only for it to be dropped.
TEST_F(SourceDialogSaveTest, CancelInSaveAsFeedsNoFurtherSheet) {
    NewFeeder(3);
    ScriptedUser::cancelNextFileDialog();
    ScanFromTheFeeder([] {});
    bool usable = false;
    QuitAfterSaveNotingTheSourcesDialog(&usable);
    RunApp();
    std::string commands;
    for (const scanserver::LoggedRequest& request : Server().requests()) {
        const std::string command = request.command();
        if (command != "READY_SCANPAGE" && command != "GET_IMAGE")
            commands += command + " ";
    }
    EXPECT_EQ(Server().requests("BEGIN_SCANPAGE").size(), 1u) << commands;
    EXPECT_EQ(Server().requests("END_JOB").size(), 1u) << commands;
    EXPECT_TRUE(MessageTexts().empty()) << MessageTexts().front();
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_TRUE(usable);
}

// A page that cannot be written in the middle of a feeder's batch (the file-size limit, as a
// shell's ulimit -f sets it, reached in page 2): the person is told over the source's dialog, the
// window in front of them, rather than over the main window in its corner; the file keeps page 1.
TEST_F(SourceDialogSaveTest, AWriteFailureIsToldOverTheSourcesDialog) {
    NewServerAndOutput();
    NameTheServersPort();
    const std::vector<scanserver::Page> feeder =
        FeedPages(3, [](unsigned i) { return ColourPage(200, 100, i); }); // 60,000 bytes a page
    const std::string path = out_ + "/limit.tif";
    ScriptedUser::answerNextFileDialog(path, 3);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    std::signal(SIGXFSZ, SIG_IGN);
    ScanFromTheFeeder([&before] {
        WatchForBoxesOver(Shown(kSourceDialog));
        struct rlimit limited = before;
        limited.rlim_cur = 90000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    });
    QuitAfterSave([] {});
    RunApp();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"limit.tifがファイルサイズの上限を超えました。\n"
                                       "1ページ目は\"limit.tif\"に保存しました。\n"
                                       "2ページ目以降は保存されず、残りの原稿はスキャンしていません。"});
    EXPECT_EQ(g_disabledByABox, 1) << "the box was not shown over the source's dialog";
    EXPECT_EQ(ReadTiffPages(path), std::vector<Bytes>{scanserver::pageBytes(feeder[0], 0)});
}

// The transfer window stays up under the save dialog but takes no click or key meant for the
// dialog: its Cancel is out of the person's reach until the dialog ends. A scan cancelled all the
// same while the dialog is open (the transfer window's command comes another way): the Save
// pressed after it makes no file and says why, never nothing at all; the source is the person's
// again.
TEST_F(SourceDialogSaveTest, CancelWhileTheSaveDialogIsOpenIsSaidWhenSaveIsPressed) {
    for (const int type : {1, 3, 4}) {
        SCOPED_TRACE("type " + std::to_string(type));
        NewFeeder(3);
        sdui::FileDialogAnswer answer;
        answer.path = out_ + (type == 4 ? "/gone.pdf" : "/gone.tif");
        answer.filterIndex = type;
        bool up = false, clicked = true, cancelled = false;
        answer.whenFilled = [&](HWND) {
            HWND transfer = Shown(kTransferWindow);
            up = transfer != nullptr;
            clicked = ScriptedUser::clickItem(transfer, IDCANCEL);
            if (up && !clicked) {
                SendMessageA(transfer, WM_COMMAND, IDCANCEL, 0);
                cancelled = true;
            }
            return true;
        };
        ScriptedUser::answerNextFileDialog(std::move(answer));
        ScanFromTheFeeder([] {});
        bool usable = false;
        QuitAfterSaveNotingTheSourcesDialog(&usable);
        RunApp();
        ASSERT_TRUE(up) << "the transfer window is up beside the save dialog";
        EXPECT_FALSE(clicked) << "the transfer window's Cancel takes a click while the save dialog is up";
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(MessageTexts(),
                  std::vector<std::string>{"スキャンが中止されたため、ファイルは保存されませんでした。"});
        EXPECT_TRUE(fs::is_empty(out_)) << "no file, not even an empty one";
        EXPECT_TRUE(usable);
        ScriptedUser::reset();
    }
}

// A later feeder page whose announced size contradicts its rows fails inside its transfer, after
// the application began the page: the half page goes, the pages before stay, and the person
// reads the source's own message, neither one that blames the disk nor a TWAIN code after it.
TEST_F(SourceDialogSaveTest, APageThatContradictsItsSizeIsDroppedWithTheSourcesMessage) {
    const struct {
        int type;
        const char* name;
        std::vector<const char*> kept; // files holding page 1 alone
        std::vector<const char*> gone;
    } cases[] = {
        {1, "bad.tif", {"bad.tif"}, {"bad2.tif", "bad3.tif"}},
        {3, "bad.tif", {"bad.tif"}, {}},
        {4, "bad.pdf", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" type ") + std::to_string(c.type));
        const std::vector<scanserver::Page> feeder = NewFeeder(3);
        scanserver::Reply bad;
        bad.omit = {"Y_ROWBYTES"};
        bad.extra = {"Y_ROWBYTES=7"};
        Server().script("BEGIN_GET_IMAGE", scanserver::Reply{});
        Server().script("BEGIN_GET_IMAGE", bad);
        ScriptedUser::answerNextFileDialog(out_ + "/" + c.name, c.type);
        ScanFromTheFeeder([] {});
        bool usable = false;
        QuitAfterSaveNotingTheSourcesDialog(&usable);
        RunApp();
        EXPECT_TRUE(usable) << "the source's dialog is the person's again, for the next scan";

        // The source's message alone: it answers TWCC_OPERATIONERROR, having told the person.
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"CGIとの通信エラー(データ過不足)"});
        for (const char* kept : c.kept) {
            const std::vector<Bytes> pages = ReadTiffPages(out_ + "/" + kept);
            ASSERT_EQ(pages.size(), 1u) << kept;
            EXPECT_EQ(pages[0], scanserver::pageBytes(feeder[0], 0));
        }
        for (const char* gone : c.gone)
            EXPECT_FALSE(fs::exists(out_ + "/" + gone)) << gone;
        if (c.type == 4) {
            const std::string npages = dir_.File("npages.txt");
            EXPECT_EQ(codec_test::Run("qpdf --show-npages '" + out_ + "/bad.pdf' > '" + npages + "'"), 0);
            EXPECT_EQ(codec_test::ReadText(npages), "1\n");
        }
        EXPECT_EQ(Server().requests("GET_IMAGE").size(), 1u) << "the broken page's image is not asked for";
        ScriptedUser::reset();
    }
}

// The close sequence asked while the source's job waits for a slow server (the source's close
// request, or the person ending scandesk): the source cancels the job and refuses the disable as
// out of sequence until the job has returned. scandesk asks again once the job has unwound and
// closes the source then, with no message; ended by the person, it ends with status 0, long
// before the server would have answered.
TEST_F(SourceDialogSaveTest, ACloseWhileTheJobWaitsForTheServerEndsOnceTheSourceLetsGo) {
    const struct {
        const char* why;
        bool quit; // the person ends scandesk right after the close sequence
    } rows[] = {
        {"the session is closed and scandesk stays", false},
        {"the person ends scandesk", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        NewFeeder(1);
        ScriptedUser::reset();
        scanserver::Reply slow;
        slow.delayMs = 20000;
        Server().script("BEGIN_JOB", slow);
        bool refused = false, released = false;
        Clock::time_point closedAt, endedAt;
        ScanFromTheFeeder([&] {
            WhenReady([&] { return !Server().requests("BEGIN_JOB").empty(); },
                      [&] {
                          closedAt = Clock::now();
                          MainWindow()->CloseSession();
                          refused = MainWindow()->IsSourceEnabled();
                          if (row.quit) {
                              ::PostQuitMessage(0);
                              return;
                          }
                          WhenReady([this] { return !MainWindow()->IsSourceEnabled(); },
                                    [&] {
                                        released = !MainWindow()->IsCloseDeferred();
                                        endedAt = Clock::now();
                                        ::PostQuitMessage(0);
                                    });
                      });
        });
        const int code = RunApp();
        if (row.quit)
            endedAt = Clock::now();
        EXPECT_TRUE(refused) << "the source let go while its job was on the stack";
        EXPECT_EQ(code, 0);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        if (!row.quit) {
            EXPECT_TRUE(released) << "the close sequence still waits with the source closed";
        }
        EXPECT_LT(endedAt - closedAt, std::chrono::seconds(15)) << "the close waited out the server";
        EXPECT_TRUE(fs::exists(ProfilePath())) << "the settings are written on the way out";
    }
}

} // namespace
} // namespace app_test
