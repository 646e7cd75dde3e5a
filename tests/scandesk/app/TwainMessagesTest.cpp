// The TWAIN failure messages of the application, shown through the scripted user's message
// boxes, as a table of failing steps; and a failed Scan that leaves the next Scan working.

#include <string>
#include <vector>

#include "resources/scandesk/resource.h"
#include "scandesk/app/ScanSave.h"
#include "tests/scandesk/app/AppHarness.h"
#include "tests/scandesk/app/TiffPages.h"

namespace app_test {
namespace {

class TwainMessagesTest : public AppHarness {
protected:
    /// Runs the application with Startup on; `afterStart` runs once the first messages are shown.
    void RunUntil(size_t messages, std::function<void()> afterStart = nullptr) {
        if (afterStart)
            WhenReady([] { return true; }, afterStart);
        WhenReady([messages] { return MessageTexts().size() >= messages; }, [] { ::PostQuitMessage(0); });
        RunApp();
    }
};

TEST_F(TwainMessagesTest, FailingStepsShowTheirConditionCode) {
    InstallTwain({"failing_source.ds"});
    WriteProfile("[Settings]\nStartup=1\n");
    struct Case {
        const char* step;
        const char* condition;
        bool askToClose; // the source is enabled and then asks to be closed
        std::string text;
    } cases[] = {
        {"open", "4", false, "スキャナのTWAINドライバが見つかりません。"},
        {"enable", "9", false, "TWAIN Error.\n9 at EnableDS"},
        {"disable", "7", true, "TWAIN Error.\n7 at DisableDS"},
        {"close", "6", true, "TWAIN Error.\n6 at CloseDS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        setenv("SD_FAKE_FAIL", c.step, 1);
        setenv("SD_FAKE_CONDITION", c.condition, 1);
        if (c.askToClose) {
            WhenReady([this] { return MainWindow() != nullptr && MainWindow()->IsSourceEnabled(); },
                      [this] { ::PostMessageA(MainWindow()->m_hWnd, kAskToClose, 0, 0); });
        }
        RunUntil(1);
        const std::vector<TranscriptEntry> transcript = ScriptedUser::transcript();
        ASSERT_FALSE(transcript.empty());
        EXPECT_EQ(transcript[0].text, c.text);
        EXPECT_EQ(transcript[0].caption, "Scandesk");
        EXPECT_EQ(transcript[0].flags & (MB_ICONEXCLAMATION | MB_SYSTEMMODAL),
                  MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        ScriptedUser::reset();
    }
}

// A source that refuses the disable as out of sequence is waiting for its job to return: the
// close sequence is asked again, quietly, for the wait's length, and only then is the refusal
// told as any failed disable is.
TEST_F(TwainMessagesTest, ADisableRefusedAsOutOfSequenceIsAskedAgainBeforeItIsTold) {
    InstallTwain({"failing_source.ds"});
    WriteProfile("[Settings]\nStartup=1\n");
    const std::string calls = dir_.File("calls.txt");
    setenv("SD_FAKE_LOG", calls.c_str(), 1);
    setenv("SD_FAKE_FAIL", "disable", 1);
    setenv("SD_FAKE_CONDITION", "11", 1); // TWCC_SEQERROR
    const DWORD wait = CScanAppDlg::s_sourceReleaseWaitMs;
    CScanAppDlg::s_sourceReleaseWaitMs = 500;
    std::chrono::steady_clock::time_point askedAt;
    WhenReady([this] { return MainWindow() != nullptr && MainWindow()->IsSourceEnabled(); },
              [this, &askedAt] {
                  askedAt = std::chrono::steady_clock::now();
                  ::PostMessageA(MainWindow()->m_hWnd, kAskToClose, 0, 0);
              });
    RunUntil(1); // the program is left once the message is shown
    const std::chrono::steady_clock::duration untilTold = std::chrono::steady_clock::now() - askedAt;
    CScanAppDlg::s_sourceReleaseWaitMs = wait;
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"TWAIN Error.\n11 at DisableDS"});
    EXPECT_GE(untilTold, std::chrono::milliseconds(500)) << "told before the wait ended";
    // The first ask, at least one more before the message, and the program's own on the way out;
    // the source refuses each.
    const std::string log = codec_test::ReadText(calls);
    size_t asked = 0;
    for (size_t at = log.find("DISABLEDS"); at != std::string::npos; at = log.find("DISABLEDS", at + 1))
        ++asked;
    EXPECT_GE(asked, 3u) << "the disable was not asked again";
}

TEST_F(TwainMessagesTest, MissingConditionCodeNamesTheUnit) {
    InstallTwain({"failing_source.ds"});
    WriteProfile("[Settings]\nStartup=1\n");
    setenv("SD_FAKE_FAIL", "enable-nostatus", 1);
    RunUntil(1);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_EQ(MessageTexts()[0].rfind("TWAIN Error.\nCannot get condition-code at ScanAppDlg(", 0), 0u)
        << MessageTexts()[0];
}

TEST_F(TwainMessagesTest, FailedScanIsUndoneSoTheNextScanStartsAfresh) {
    InstallTwain({"failing_source.ds"});
    WriteProfile("[Settings]\nStartup=1\n");
    for (const char* step : {"open", "enable"}) {
        SCOPED_TRACE(step);
        setenv("SD_FAKE_FAIL", step, 1);
        setenv("SD_FAKE_CONDITION", "9", 1);
        // After the first failure, Scan again from the menu: the same step fails again, not the
        // opening of a manager left open.
        WhenReady([] { return MessageTexts().size() == 1; },
                  [this] { ScriptedUser::chooseMenuCommand(MainWindow()->m_hWnd, ID_FILE_SCAN); });
        RunUntil(2);
        const std::vector<std::string> texts = MessageTexts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1], texts[0]);
        ScriptedUser::reset();
    }
}

TEST_F(TwainMessagesTest, MissingManagerIsNamedAtStartAndAtEachScan) {
    WriteProfile("[Settings]\nStartup=1\n");
    RunUntil(2);
    const std::string expected = windows_ + "\\TWAIN_32.DLLが見つかりません。";
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{expected, expected}));
}

} // namespace
} // namespace app_test

namespace app_test {
namespace {

/// A save whose source cancels in the middle of a page, and one whose buffer cannot be had.
class TransferEndTest : public AppHarness {
protected:
    void SetUp() override {
        AppHarness::SetUp();
        InstallTwain({"failing_source.ds"});
        WriteProfile("[Settings]\nStartup=1\n");
        setenv("SD_FAKE_LOG", dir_.File("pending.txt").c_str(), 1);
    }
    void Save(const std::string& path, int type) {
        ScriptedUser::answerNextFileDialog(path, type);
        PressScanWhenEnabled(kAnnounceTransfer);
        CloseAndQuitAfterSave();
        RunApp();
        unsetenv("SD_FAKE_PREFERRED");
    }
    std::string PendingCalls() { return codec_test::ReadText(dir_.File("pending.txt")); }
    // Once the save has ended: notes whether the source is still enabled (a close asked meanwhile
    // not yet done), closes the session if so, and ends the program's loop.
    void NoteTheSourceAndQuitAfterTheSave(bool* enabledAfterTheSave) {
        WhenReady(
            [this] {
                return MainWindow() != nullptr && !MainWindow()->IsSaving() &&
                       CountOf(TranscriptEntry::Kind::FileDialog) > 0;
            },
            [this, enabledAfterTheSave] {
                *enabledAfterTheSave = MainWindow()->IsSourceEnabled();
                if (*enabledAfterTheSave)
                    MainWindow()->CloseSession();
                ::PostQuitMessage(0);
            });
    }
};

TEST_F(TransferEndTest, CancelledTransferIsEndedAndThePendingOnesReset) {
    Save(out_ + "/cut.tif", 3);
    EXPECT_EQ(PendingCalls(), "ENDXFER\nRESET\n")
        << "TWAIN wants the cancelled transfer ended, then the rest reset";
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
    // The page cut short keeps the rows that came.
    EXPECT_TRUE(fs::exists(out_ + "/cut.tif"));
    EXPECT_GT(fs::file_size(out_ + "/cut.tif"), 16u);
}

// Cancel in the save dialog gives up the whole batch: the announced page and those pending behind
// it are reset as they stand, so that the source leaves its transfer state and keeps nothing of
// this batch for a later scan. The announced page is not ended: that would move the source on to
// the next page, and a feeder would take its sheet only to drop it.
TEST_F(TransferEndTest, CancelledSaveDialogResetsThePagesWithoutEndingOne) {
    struct Case {
        const char* why;
        const char* pages; // pending when the save dialog opens
        std::string pending;
    } cases[] = {
        {"one page", "1", "RESET\n"},
        {"three pages: none is ended into the next", "3", "RESET\n"},
    };
    setenv("SD_FAKE_FAIL", "xfer", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove(dir_.File("pending.txt"));
        setenv("SD_FAKE_PAGES", c.pages, 1);
        sdui::FileDialogAnswer answer;
        answer.cancel = true;
        ScriptedUser::answerNextFileDialog(std::move(answer));
        PressScanWhenEnabled(kAnnounceTransfer);
        CloseAndQuitAfterSave();
        RunApp();
        EXPECT_EQ(PendingCalls(), c.pending);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        ScriptedUser::reset();
    }
}

// The source asks to be closed while the save dialog is up (its loop hands the application the
// source's events): the close waits for the save to end, the source is handed no event after its
// request, and the session is closed once the save has ended, not forgotten.
TEST_F(TransferEndTest, ACloseAskedWhileTheSaveDialogIsUpIsDoneOnceTheSaveHasEnded) {
    setenv("SD_FAKE_FAIL", "xfer", 1);
    setenv("SD_FAKE_PAGES", "1", 1);
    setenv("SD_FAKE_FAIL_PAGE", "2", 1); // past the one page: none fails
    sdui::FileDialogAnswer answer;
    answer.path = out_ + "/page.tif";
    answer.filterIndex = 3;
    bool enabledInTheDialog = false;
    answer.whenFilled = [this, &enabledInTheDialog](HWND) {
        ::PostMessageA(MainWindow()->m_hWnd, kAskToClose, 0, 0);
        // The dialog's own loop: each message goes to the application's filter first.
        MSG msg;
        for (int i = 0; i < 50 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (!::CallMsgFilterA(&msg, MSGF_DIALOGBOX)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        ::PostMessageA(MainWindow()->m_hWnd, WM_NULL, 0, 0); // one more event before the save ends
        enabledInTheDialog = MainWindow()->IsSourceEnabled();
        return true;
    };
    ScriptedUser::answerNextFileDialog(std::move(answer));
    PressScanWhenEnabled(kAnnounceTransfer);
    bool enabledAfterTheSave = true;
    NoteTheSourceAndQuitAfterTheSave(&enabledAfterTheSave);
    RunApp();
    EXPECT_TRUE(enabledInTheDialog) << "closed under the save dialog";
    EXPECT_FALSE(enabledAfterTheSave) << "the close request was forgotten";
    EXPECT_EQ(PendingCalls(), "ENDXFER\n") << "the source was handed events after its close request";
    EXPECT_TRUE(fs::exists(out_ + "/page.tif"));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
}

// The source asks to be closed as a page fails, and the request arrives in the loop of the message
// box that tells the failure: the save is still under way (it has yet to stop the feed and keep the
// pages before), so the close waits for it, and is done once it has ended.
TEST_F(TransferEndTest, ACloseAskedWhileASaveTellsAFailureWaitsForTheSave) {
    setenv("SD_FAKE_FAIL", "xfer", 1);
    setenv("SD_FAKE_CONDITION", "7", 1);
    setenv("SD_FAKE_PAGES", "3", 1);
    setenv("SD_FAKE_FAIL_PAGE", "2", 1);
    setenv("SD_FAKE_CLOSE_AT_FAIL", "1", 1);
    ScriptedUser::answerNextFileDialog(out_ + "/a.tif", 3);
    PressScanWhenEnabled(kAnnounceTransfer);
    bool enabledAfterTheSave = true;
    NoteTheSourceAndQuitAfterTheSave(&enabledAfterTheSave);
    RunApp();
    unsetenv("SD_FAKE_CLOSE_AT_FAIL");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"TWAIN Error.\n7 at ImageFileXfer"});
    EXPECT_EQ(PendingCalls(), "ENDXFER\nRESET\n") << "the source was closed under the save";
    EXPECT_FALSE(enabledAfterTheSave) << "the close request was forgotten";
    EXPECT_EQ(ReadTiffPages(out_ + "/a.tif").size(), 1u);
}

// While a save runs, the window answers two requests that come through the save dialog's loop in
// one place: the source announcing another transfer starts no second save under the first, and
// the person closing the window ends the program only once the save has kept its pages.
TEST_F(TransferEndTest, RequestsMadeWhileASaveRunsWaitForItsEnd) {
    struct Case {
        const char* why;
        UINT message; // posted to the main window while the save dialog is up
        bool programEndsByItself;
    } cases[] = {
        {"a transfer announced again starts no second save", kAnnounceTransfer, false},
        {"the window closed ends the program after the save", WM_CLOSE, true},
    };
    setenv("SD_FAKE_FAIL", "xfer", 1);
    setenv("SD_FAKE_PAGES", "1", 1);
    setenv("SD_FAKE_FAIL_PAGE", "2", 1); // past the one page: none fails
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string file = out_ + "/page.tif";
        fs::remove(file);
        sdui::FileDialogAnswer answer;
        answer.path = file;
        answer.filterIndex = 3;
        bool savingInTheDialog = false;
        answer.whenFilled = [this, &c, &savingInTheDialog](HWND) {
            savingInTheDialog = MainWindow()->IsSaving();
            ::PostMessageA(MainWindow()->m_hWnd, c.message, 0, 0);
            // The dialog's own loop: each message goes to the application's filter first.
            MSG msg;
            for (int i = 0; i < 50 && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage(static_cast<int>(msg.wParam)); // left for the loop outside
                    break;
                }
                if (!::CallMsgFilterA(&msg, MSGF_DIALOGBOX)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageA(&msg);
                }
            }
            return true;
        };
        ScriptedUser::answerNextFileDialog(std::move(answer));
        PressScanWhenEnabled(kAnnounceTransfer);
        bool endedByTheTest = false;
        WhenReady(
            [this] {
                return MainWindow() != nullptr && !MainWindow()->IsSaving() &&
                       CountOf(TranscriptEntry::Kind::FileDialog) > 0;
            },
            [this, &endedByTheTest] {
                endedByTheTest = true;
                if (MainWindow()->IsSourceEnabled())
                    MainWindow()->CloseSession();
                ::PostQuitMessage(0);
            });
        EXPECT_EQ(RunApp(), 0);
        EXPECT_TRUE(savingInTheDialog);
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), 1) << "a save was started under the save";
        EXPECT_NE(endedByTheTest, c.programEndsByItself);
        const std::vector<codec_test::Bytes> pages = ReadTiffPages(file);
        ASSERT_EQ(pages.size(), 1u) << "the page of the save was not kept";
        EXPECT_EQ(pages[0], codec_test::Bytes(32, 0x50)) << "the page was not kept whole";
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        ScriptedUser::reset();
    }
}

TEST_F(TransferEndTest, BufferThatCannotBeHadStopsThePageWithAMessage) {
    setenv("SD_FAKE_PREFERRED", "2147483647", 1); // above what global memory hands out
    Save(out_ + "/big.tif", 1);
    // Of the two pages pending neither is kept, and the one behind is not taken.
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{
                                  "\"big.tif\"の書き込みに失敗しました。\n保存されたページはありません。\n"
                                  "残りの原稿はスキャンしていません。"});
    EXPECT_FALSE(fs::exists(out_ + "/big.tif")) << "no file claims the page";
    EXPECT_EQ(PendingCalls(), "RESET\n") << "the pending pages are discarded at once";
}

// A source that tells how many pages it has: the numbered names are checked up to that page, so
// a name that fits "<name>9.tif" but not "<name>10.tif" is taken for nine pages and refused in
// Save As for ten, where the next name keeps all ten.
TEST_F(TransferEndTest, NumberedNamesAreCheckedUpToThePagesTheSourceTells) {
    const std::string stem(250, 'n'); // "<stem>9.tif" is 255 bytes, "<stem>10.tif" 256
    setenv("SD_FAKE_FAIL", "xfer", 1);
    setenv("SD_FAKE_FAIL_PAGE", "99", 1); // no page fails
    for (int pages : {9, 10}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        fs::remove_all(out_);
        fs::create_directories(out_);
        setenv("SD_FAKE_PAGES", std::to_string(pages).c_str(), 1);
        const std::string kept = pages == 10 ? "p" : stem;
        if (pages == 10)
            ScriptedUser::answerNextFileDialog(out_ + "/" + stem, 1); // refused, the dialog stays
        Save(out_ + "/" + kept, 1);
        if (pages == 10) {
            // Numbered up to 10: "<name>10.tif" fits with a name of 249 characters.
            EXPECT_EQ(MessageTexts(),
                      std::vector<std::string>{"ファイル名\"" + stem +
                                               ".tif\"は、ページ番号を付けると長すぎます。"
                                               "拡張子を除いて249文字以内の名前を付けてください。"});
        } else {
            EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
        }
        EXPECT_EQ(CountOf(TranscriptEntry::Kind::FileDialog), 1);
        for (int n = 1; n <= pages; ++n) {
            const std::string name = out_ + "/" + kept + (n > 1 ? std::to_string(n) : "") + ".tif";
            EXPECT_TRUE(fs::exists(name)) << "page " << n;
        }
        ScriptedUser::reset();
    }
}

// A save of single pages takes at most so many pages: a batch the source tells is no longer ends by
// itself, and a longer one is stopped after the last, with the pages behind discarded.
TEST_F(TransferEndTest, ASaveOfSinglePagesEndsAtItsMostPagesOnlyWhenMoreCome) {
    const struct {
        const char* pages;
        std::vector<std::string> texts;
        std::string pending;
    } cases[] = {
        {"3", {}, "ENDXFER\nENDXFER\nENDXFER\n"},
        {"4",
         {"1回の保存で保存できるのは3ページまでです。\n1～3ページ目は\"k.tif\"～\"k3.tif\"に保存しました。\n"
          "4ページ目以降は保存されず、残りの原稿はスキャンしていません。"},
         "ENDXFER\nENDXFER\nRESET\n"},
    };
    const int previous = ScanSave::s_maxPagesOfASave;
    ScanSave::s_maxPagesOfASave = 3;
    setenv("SD_FAKE_FAIL", "xfer", 1);
    setenv("SD_FAKE_FAIL_PAGE", "99", 1); // no page fails
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pages) + " pages");
        fs::remove_all(out_);
        fs::create_directories(out_);
        fs::remove(dir_.File("pending.txt"));
        setenv("SD_FAKE_PAGES", c.pages, 1);
        Save(out_ + "/k.tif", 1);
        EXPECT_EQ(MessageTexts(), c.texts);
        EXPECT_EQ(PendingCalls(), c.pending);
        for (const char* name : {"k.tif", "k2.tif", "k3.tif"})
            EXPECT_TRUE(fs::exists(out_ + "/" + name)) << name;
        EXPECT_FALSE(fs::exists(out_ + "/k4.tif"));
        ScriptedUser::reset();
    }
    ScanSave::s_maxPagesOfASave = previous;
}

TEST_F(TransferEndTest, TransferClaimingMoreThanTheBufferIsRefused) {
    // 16 bytes lent, 32 claimed: the 16 behind the buffer are none of the page's.
    setenv("SD_FAKE_OVERREPORT", "1", 1);
    Save(out_ + "/over.tif", 1);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"TWAIN Error.\n0 at ImageFileXfer"})
        << "a failed transfer is not silent";
    EXPECT_EQ(PendingCalls(), "RESET\n") << "the transfer is ended with those behind it";
    EXPECT_FALSE(fs::exists(out_ + "/over.tif")) << "no page was saved from the claimed bytes";
}

/// The 8 x 4 grey page the failing source sends as page `number`.
codec_test::Bytes SourcePage(int number) {
    return codec_test::Bytes(32, static_cast<uint8_t>(0x40 + 0x10 * number));
}

// TWCC_OPERATIONERROR says the source has shown its own message: the failed transfer then ends
// without a second one, and ends as any failed transfer does. Other codes are told, as a source
// that says nothing leaves the person nothing else to go by.
TEST_F(TransferEndTest, OnlyAConditionTheSourceHasNotToldIsShown) {
    struct Case {
        const char* condition;
        std::vector<std::string> texts;
    } cases[] = {
        {"5", {}}, // TWCC_OPERATIONERROR
        {"1", {"TWAIN Error.\n1 at ImageFileXfer"}},
        {"4", {"TWAIN Error.\n4 at ImageFileXfer"}},
    };
    setenv("SD_FAKE_FAIL", "xfer", 1);
    setenv("SD_FAKE_PAGES", "2", 1);
    setenv("SD_FAKE_FAIL_PAGE", "2", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        fs::remove_all(out_);
        fs::create_directories(out_);
        fs::remove(dir_.File("pending.txt"));
        setenv("SD_FAKE_CONDITION", c.condition, 1);
        Save(out_ + "/a.tif", 3);
        EXPECT_EQ(MessageTexts(), c.texts);
        EXPECT_EQ(PendingCalls(), "ENDXFER\nRESET\n")
            << "the failed transfer ends the batch: no page behind it is fed";
        EXPECT_EQ(ReadTiffPages(out_ + "/a.tif"), std::vector<codec_test::Bytes>{SourcePage(1)})
            << "the page before stays, the failed one is cut off";
        ScriptedUser::reset();
    }
}

TEST_F(TransferEndTest, FailedTransferRemovesItsPageAndIsShown) {
    struct Case {
        const char* why;
        int type;
        const char* name;    // the name chosen in the save dialog
        int failingPage;     // of three pending
        int failingStrip;    // of its two: 1 for a page that ends without data
        const char* absent;  // the file that must not be left behind
        const char* kept;    // a file that keeps the pages before the failing one, or null
        std::string pending; // the pending transfers calls
    } cases[] = {
        {"single-page TIFF, first page", 1, "a.tif", 1, 2, "a.tif", nullptr, "RESET\n"},
        {"single-page TIFF, second page", 1, "a.tif", 2, 2, "a2.tif", "a.tif", "ENDXFER\nRESET\n"},
        {"JPEG, first page", 2, "a.jpg", 1, 2, "a.jpg", nullptr, "RESET\n"},
        {"multipage TIFF, first page", 3, "a.tif", 1, 2, "a.tif", nullptr, "RESET\n"},
        {"multipage TIFF, third page", 3, "a.tif", 3, 2, nullptr, "a.tif", "ENDXFER\nENDXFER\nRESET\n"},
        {"PDF, first page", 4, "a.pdf", 1, 2, "a.pdf", nullptr, "RESET\n"},
        {"PDF, second page", 4, "a.pdf", 2, 2, nullptr, "a.pdf", "ENDXFER\nRESET\n"},
        // Pages that end without a byte: not even an empty file of theirs stays.
        {"single-page TIFF, second page without data", 1, "a.tif", 2, 1, "a2.tif", "a.tif",
         "ENDXFER\nRESET\n"},
        {"JPEG, first page without data", 2, "a.jpg", 1, 1, "a.jpg", nullptr, "RESET\n"},
        {"multipage TIFF, first page without data", 3, "a.tif", 1, 1, "a.tif", nullptr, "RESET\n"},
        {"PDF, first page without data", 4, "a.pdf", 1, 1, "a.pdf", nullptr, "RESET\n"},
        {"PDF, second page without data", 4, "a.pdf", 2, 1, nullptr, "a.pdf", "ENDXFER\nRESET\n"},
    };
    setenv("SD_FAKE_FAIL", "xfer", 1);
    setenv("SD_FAKE_CONDITION", "7", 1);
    setenv("SD_FAKE_PAGES", "3", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(out_);
        fs::create_directories(out_);
        fs::remove(dir_.File("pending.txt"));
        setenv("SD_FAKE_FAIL_PAGE", std::to_string(c.failingPage).c_str(), 1);
        setenv("SD_FAKE_FAIL_STRIP", std::to_string(c.failingStrip).c_str(), 1);
        Save(out_ + "/" + c.name, c.type);
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{"TWAIN Error.\n7 at ImageFileXfer"});
        EXPECT_EQ(PendingCalls(), c.pending);
        // The save's account: the pages before the failing one kept, and the save stopped at it.
        EXPECT_EQ(lastSave_.pagesSaved, c.failingPage - 1);
        EXPECT_EQ(lastSave_.stoppedAt, c.failingPage) << "a save that lost pages did not run to its end";
        if (c.absent != nullptr) {
            EXPECT_FALSE(fs::exists(out_ + "/" + c.absent)) << "nothing of the failed page stays";
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out_))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left.size(), c.kept != nullptr ? 1u : 0u) << "only the file of the earlier pages stays";
        if (c.kept == nullptr) {
            ScriptedUser::reset();
            continue;
        }
        const std::string kept = out_ + "/" + c.kept;
        const int earlier = c.type == 1 ? 1 : c.failingPage - 1;
        if (c.type == 4) {
            const std::string out = dir_.File("tool.txt");
            EXPECT_EQ(codec_test::Run("qpdf --check '" + kept + "' > '" + out + "' 2>&1"), 0)
                << codec_test::ReadText(out);
            EXPECT_EQ(codec_test::Run("qpdf --show-npages '" + kept + "' > '" + out + "' 2>&1"), 0);
            EXPECT_EQ(codec_test::ReadText(out), std::to_string(earlier) + "\n");
            // Each page's image keeps its grey value: the first sample of each page's image.
            for (int p = 1; p <= earlier; ++p) {
                const std::string stem = dir_.File("img");
                codec_test::Run("pdfimages -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" +
                                kept + "' '" + stem + "'");
                EXPECT_EQ(codec_test::ReadPnm(stem + "-000.ppm").pixels,
                          codec_test::Bytes(32 * 3, static_cast<uint8_t>(0x40 + 0x10 * p)));
            }
        } else {
            std::vector<codec_test::Bytes> expected;
            for (int p = 1; p <= earlier; ++p)
                expected.push_back(SourcePage(p));
            EXPECT_EQ(ReadTiffPages(kept), expected) << "the pages saved before are whole";
            if (c.type == 3) {
                // libtiff reads only the pages the directories chain: the cut-back file must hold nothing
                // else of the failed page either. It is, byte for byte, the file of the same pages saved
                // without a failure.
                const codec_test::Bytes keptBytes = codec_test::ReadFile(kept);
                ScriptedUser::reset();
                setenv("SD_FAKE_PAGES", std::to_string(earlier).c_str(), 1);
                setenv("SD_FAKE_FAIL_PAGE", "0", 1);
                const std::string whole = dir_.File("whole.tif");
                fs::remove(whole);
                Save(whole, 3);
                setenv("SD_FAKE_PAGES", "3", 1);
                EXPECT_EQ(MessageTexts(), std::vector<std::string>{});
                EXPECT_EQ(ReadTiffPages(whole), expected);
                EXPECT_TRUE(codec_test::ReadFile(whole) == keptBytes)
                    << "the kept file has " << keptBytes.size() << " bytes, the whole one "
                    << codec_test::ReadFile(whole).size();
            }
        }
        ScriptedUser::reset();
    }
}

} // namespace
} // namespace app_test
