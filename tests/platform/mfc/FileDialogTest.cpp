#include "platform/mfc/afxwin.h"
#include "platform/ui/ScriptedUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using sdui::ScriptedUser;
using sdui::TranscriptEntry;

class FileDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        std::string pattern = (std::filesystem::temp_directory_path() / "sd_filedlg_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::ofstream(folder / "old.tif") << "x";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string at(const char* name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

class CCheckingSaveDlg : public CFileDialog {
public:
    CCheckingSaveDlg()
        : CFileDialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT,
                      "TIFF (*.tif)|*.tif|JPEG (*.jpg)|*.jpg|PDF (*.pdf)|*.pdf||") {}
    int checks = 0;

protected:
    BOOL OnFileNameOK() override {
        ++checks;
        return GetFileExt() == "bad" ? TRUE : FALSE; // TRUE refuses
    }
};

TEST_F(FileDialogTest, SaveChecksTheFolderAsksBeforeOverwritingAndLetsTheOwnerRefuse) {
    ScriptedUser::answerNextFileDialog(at("missing/a.tif"), 1); // folder missing: reported, asked again
    ScriptedUser::answerNextFileDialog(at("old.tif"), 1);       // exists: replace? No
    ScriptedUser::answerNextMessageBox(IDNO);
    ScriptedUser::answerNextFileDialog(at("page.bad"), 2); // refused by OnFileNameOK
    ScriptedUser::answerNextFileDialog(at("page.jpg"), 2);
    CCheckingSaveDlg dlg;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(dlg.GetPathName(), at("page.jpg").c_str());
    EXPECT_STREQ(dlg.GetFileName(), "page.jpg");
    EXPECT_STREQ(dlg.GetFileTitle(), "page");
    EXPECT_STREQ(dlg.GetFileExt(), "jpg");
    EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
    EXPECT_EQ(dlg.checks, 2);

    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 3u);
    EXPECT_EQ(tr[0].kind, TranscriptEntry::Kind::FileDialog);
    EXPECT_EQ(tr[0].caption, "Save As");
    EXPECT_EQ(tr[0].answer, IDOK);
    EXPECT_EQ(tr[0].text, at("page.jpg"));
    EXPECT_NE(tr[1].text.find("Path does not exist."), std::string::npos);
    EXPECT_EQ(tr[2].text, "old.tif already exists.\nDo you want to replace it?");
    EXPECT_EQ(tr[2].answer, IDNO);
}

/// Refuses its first name with a message of the program's, as a save dialog refuses a name the file
/// system cannot take, and notes where the keyboard is once the message is closed.
class CRefusingSaveDlg : public CFileDialog {
public:
    CRefusingSaveDlg() : CFileDialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY, "TIFF (*.tif)|*.tif||") {}
    HWND dialogAfter = nullptr;
    HWND focusAfter = nullptr; // the window the keyboard is in
    HWND activeAfter = nullptr;

protected:
    BOOL OnFileNameOK() override {
        if (dialogAfter != nullptr)
            return FALSE;
        dialogAfter = ::GetActiveWindow();
        AfxMessageBox("The name is too long.", MB_OK | MB_ICONEXCLAMATION);
        focusAfter = ::GetAncestor(::GetFocus(), GA_ROOT);
        activeAfter = ::GetActiveWindow();
        return TRUE;
    }
};

class CMainOnlyApp : public CWinApp {
public:
    CMainOnlyApp() : CWinApp("Main Only") {}
};

// A message of the program's, shown while its save dialog is up, belongs to that dialog: once it is
// closed the dialog is active again and has the keyboard, as after the dialog's own messages.
TEST_F(FileDialogTest, TheProgramsMessageAboutANameGivesTheKeyboardBackToTheDialog) {
    CMainOnlyApp app;
    CWnd main;
    ASSERT_TRUE(
        main.CreateEx(0, nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 80, nullptr, nullptr));
    app.m_pMainWnd = &main;
    ScriptedUser::answerNextFileDialog(at("first.tif"), 1);
    ScriptedUser::answerNextFileDialog(at("second.tif"), 1);
    CRefusingSaveDlg dlg;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(dlg.GetPathName(), at("second.tif").c_str());
    ASSERT_NE(dlg.dialogAfter, nullptr);
    EXPECT_EQ(dlg.activeAfter, dlg.dialogAfter) << "the save dialog is active again";
    // The scripted person pressed Save with the mouse: the button the click gave the keyboard has it
    // again.
    EXPECT_EQ(dlg.focusAfter, dlg.dialogAfter) << "the keyboard is in the dialog";
    const std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(tr[1].text, "The name is too long.");
    app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

TEST_F(FileDialogTest, CancelAndRunningOutOfAnswersCancel) {
    struct Case {
        const char* why;
        bool queueCancel;
        BOOL open;
        DWORD flags;
        const char* answer;
        size_t transcriptSize;
    };
    const Case cases[] = {
        {"no answer queued: cancelled", false, FALSE, 0, nullptr, 1},
        {"an explicit cancel", true, FALSE, 0, nullptr, 1},
        {"open of a missing file: reported, then no more answers", false, TRUE, OFN_FILEMUSTEXIST, "none.tif",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        if (c.queueCancel)
            ScriptedUser::cancelNextFileDialog();
        if (c.answer != nullptr)
            ScriptedUser::answerNextFileDialog(at(c.answer));
        CFileDialog dlg(c.open, nullptr, nullptr, c.flags, "All (*.*)|*.*||");
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
        ASSERT_EQ(tr.size(), c.transcriptSize);
        EXPECT_EQ(tr[0].answer, IDCANCEL);
        EXPECT_EQ(tr[0].caption, c.open ? "Open" : "Save As");
    }
}

TEST_F(FileDialogTest, OpenFindsAnExistingFileAndAddsTheDefaultExtension) {
    ScriptedUser::answerNextFileDialog(at("old"));
    CFileDialog dlg(TRUE, "tif", nullptr, OFN_FILEMUSTEXIST);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(dlg.GetPathName(), at("old.tif").c_str());
    EXPECT_EQ(dlg.m_ofn.nFileExtension, static_cast<WORD>(at("old.tif").size() - 3));
}

} // namespace
