#pragma once
// Runs the scandesk application inside the test as a person would use it: a fresh Windows folder
// with the real data source manager and a data source installed, the scan-server simulator on
// loopback, the profile under a private data folder, and the platform's scripted user at the
// screen. The application object lives for one run of its message loop.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "platform/ui/ScriptedUser.h"
#include "scandesk/app/CScanApp.h"
#include "scandesk/app/CScanAppDlg.h"
#include "tests/scandesk/codecs/CodecTestSupport.h"
#include "tools/scanserver/ScanServer.h"

namespace app_test {

namespace fs = std::filesystem;
using sdui::ScriptedUser;
using sdui::TranscriptEntry;

/// The window message on which the scripted scan dialog presses Scan; WM_APP + 2 makes the failing
/// source ask to be closed, WM_APP + 3 announce its transfer.
constexpr UINT kPressScan = WM_APP + 1;
constexpr UINT kAskToClose = WM_APP + 2;
constexpr UINT kAnnounceTransfer = WM_APP + 3;

class AppHarness : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.File("");
        windows_ = dir_.File("windows");
        out_ = dir_.File("out");
        fs::create_directories(windows_ + "/twain_32");
        fs::create_directories(out_);
        fs::create_directories(dir_.File("data"));
        setenv("SD_WINDOWS_DIR", windows_.c_str(), 1);
        setenv("XDG_DATA_HOME", dir_.File("data").c_str(), 1);
        previous_ = fs::current_path();
        fs::current_path(root_);
        NewServer();
        ScriptedUser::reset();
    }
    void TearDown() override {
        server_->stop();
        fs::current_path(previous_);
        for (const char* name :
             {"SD_WINDOWS_DIR",        "XDG_DATA_HOME",      "SD_TEST_SCAN_PORT",  "SD_TEST_COLOR_MODE",
              "SD_TEST_PAPER_PLACE",   "SD_FAKE_FAIL",       "SD_FAKE_CONDITION",  "SD_COMPACTPDF_RECORD",
              "SD_COMPACTPDF_FAIL",    "SD_FAKE_LOG",        "SD_FAKE_PREFERRED",  "SD_FAKE_OVERREPORT",
              "SD_FAKE_PAGES",         "SD_FAKE_FAIL_PAGE",  "SD_FAKE_FAIL_STRIP", "SD_FAKE_DIALOG",
              "SD_FAKE_KIND",          "SD_FAKE_WIDTH",      "SD_FAKE_HEIGHT",     "SD_FAKE_CANCEL_ROWS",
              "SD_FAKE_CLOSE_AT_FAIL", "SD_FAKE_LIMIT_PAGE", "SD_FAKE_LIMIT_FILE"}) {
            unsetenv(name);
        }
        ScriptedUser::reset();
    }

    /// A fresh scan-server simulator (no pages) in place of the one running.
    void NewServer() {
        if (server_)
            server_->stop();
        server_ = std::make_unique<scanserver::ScanServer>();
        ASSERT_TRUE(server_->start(0));
        setenv("SD_TEST_SCAN_PORT", std::to_string(server_->port()).c_str(), 1);
    }
    scanserver::ScanServer& Server() { return *server_; }
    /// A fresh simulator and an empty output folder, for the next case of a table.
    void NewServerAndOutput() {
        NewServer();
        fs::remove_all(out_);
        fs::create_directories(out_);
    }
    /// Puts `count` pages, made by `make` from their index, into the simulator's feeder; answers
    /// them in order.
    std::vector<scanserver::Page> FeedPages(unsigned count,
                                            const std::function<scanserver::Page(unsigned)>& make) {
        std::vector<scanserver::Page> pages;
        for (unsigned i = 0; i < count; ++i) {
            pages.push_back(make(i));
            server_->addFeederPage(pages.back());
        }
        return pages;
    }

    /// The manager as "TWAIN_32.dll" in the Windows folder and `sources` (file names under the
    /// library folder) in its "twain_32" folder.
    void InstallTwain(const std::vector<std::string>& sources) {
        fs::copy_file(std::string(SD_LIB_DIR) + "/libtwain_32.so", windows_ + "/TWAIN_32.dll");
        for (const std::string& source : sources) {
            fs::copy_file(std::string(SD_LIB_DIR) + "/" + source, windows_ + "/twain_32/" + source);
        }
    }

    /// The profile file of this test program, as the application finds it.
    std::string ProfilePath() const {
        char program[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, program, sizeof program);
        return dir_.File("data") + "/Lumora Grand/" + fs::path(program).stem().string() + ".INI";
    }
    void WriteProfile(const std::string& text) {
        fs::create_directories(fs::path(ProfilePath()).parent_path());
        codec_test::WriteFile(ProfilePath(), codec_test::Bytes(text.begin(), text.end()));
    }

    /// Runs the application until it quits; answers the exit code.
    int RunApp() {
        CScanApp app;
        app_ = &app;
        const int code = AfxWinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        app_ = nullptr;
        return code;
    }

    CScanAppDlg* MainWindow() const { return app_ != nullptr ? app_->MainDialog() : nullptr; }

    /// Runs `step` at the first idle moment where `ready` holds (checked at every idle moment).
    /// A condition still false after 60 s fails the test and leaves the program, so that a
    /// missing event ends the test instead of spinning.
    static void WhenReady(std::function<bool()> ready, std::function<void()> step) {
        WhenReadyBy(std::chrono::steady_clock::now() + std::chrono::seconds(60), std::move(ready),
                    std::move(step));
    }
    static void WhenReadyBy(std::chrono::steady_clock::time_point deadline, std::function<bool()> ready,
                            std::function<void()> step) {
        ScriptedUser::whenIdle([deadline, ready, step](HWND) {
            if (ready()) {
                step();
            } else if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "a scripted step waited in vain";
                ::PostQuitMessage(1);
            } else {
                WhenReadyBy(deadline, ready, step);
            }
        });
    }

    /// Presses Scan in the source's dialog once the source is enabled: `press` is kPressScan for the
    /// scripted scan dialog, kAnnounceTransfer for the failing source.
    void PressScanWhenEnabled(UINT press = kPressScan) {
        WhenReady([this] { return MainWindow() != nullptr && MainWindow()->IsSourceEnabled(); },
                  [this, press] { ::PostMessageA(MainWindow()->m_hWnd, press, 0, 0); });
    }

    /// Once a save of this run has run and ended: the source asks to be closed (the close
    /// sequence runs), then the program is left. The file dialogs of earlier runs of the same
    /// case do not count: their save is not this run's, and the step would close the session in
    /// the middle of this run's scan.
    void CloseAndQuitAfterSave() {
        const int dialogsBefore = CountOf(TranscriptEntry::Kind::FileDialog);
        WhenReady(
            [this, dialogsBefore] {
                return MainWindow() != nullptr && !MainWindow()->IsSaving() &&
                       CountOf(TranscriptEntry::Kind::FileDialog) > dialogsBefore;
            },
            [this] {
                lastSave_ = MainWindow()->LastSave();
                if (MainWindow()->IsSourceEnabled())
                    MainWindow()->CloseSession();
                ::PostQuitMessage(0);
            });
    }

    static int CountOf(TranscriptEntry::Kind kind) {
        int n = 0;
        for (const TranscriptEntry& e : ScriptedUser::transcript())
            n += e.kind == kind ? 1 : 0;
        return n;
    }
    static std::vector<std::string> MessageTexts() {
        std::vector<std::string> texts;
        for (const TranscriptEntry& e : ScriptedUser::transcript()) {
            if (e.kind == TranscriptEntry::Kind::MessageBox)
                texts.push_back(e.text);
        }
        return texts;
    }

    codec_test::TempDir dir_;
    std::string root_, windows_, out_;
    fs::path previous_;
    std::unique_ptr<scanserver::ScanServer> server_;
    CScanApp* app_ = nullptr;
    SaveReport lastSave_; // what the save of the last run kept, taken when the run was left
};

} // namespace app_test
