// The file dialogs as modal dialog windows: the window and its controls while it is up, the
// scripted answer typed, chosen and pressed through them, and the ways it ends without a name.

#include "platform/ui/commdlg.h"

#include "platform/base/SystemInfo.h"

#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sdui::FileDialogAnswer;
using sdui::ScriptedUser;
using sdui::TranscriptEntry;

const char kDialogFilter[] = "TIFF (*.tif)\0*.tif\0JPEG (*.jpg)\0*.jpg\0PDF (*.pdf)\0*.pdf\0";

std::string dialogTextOf(HWND hwnd) {
    char buffer[4096] = {};
    GetWindowTextA(hwnd, buffer, sizeof buffer);
    return buffer;
}

std::string dialogComboEntry(HWND combo, int index) {
    char buffer[4096] = {};
    if (SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)) < 0)
        return "(none)";
    return buffer;
}

std::vector<std::string> dialogComboEntries(HWND combo) {
    std::vector<std::string> entries;
    for (int i = 0; i < static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0)); ++i)
        entries.push_back(dialogComboEntry(combo, i));
    return entries;
}

/// What the dialog showed at the moment its answer was filled in.
struct DialogSeen {
    bool called = false;
    std::string caption;
    bool visible = false;
    bool ownerEnabled = true;
    std::string folder;               // the "Save in" list's choice
    std::vector<std::string> folders; // the list's entries
    std::string name;
    std::vector<std::string> types;
    int type = -1;
    std::string okText;
    std::string cancelText;
    bool drawn = false;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedUser::reset();
        std::string pattern = (fs::temp_directory_path() / "sd_filedialogs_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        owner_ = CreateWindowExA(0, "Static", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        buffer_[0] = '\0';
        ofn_.lStructSize = sizeof ofn_;
        ofn_.hwndOwner = owner_;
        ofn_.lpstrFilter = kDialogFilter;
        ofn_.nFilterIndex = 1;
        ofn_.lpstrFile = buffer_;
        ofn_.nMaxFile = sizeof buffer_;
    }
    void TearDown() override {
        DestroyWindow(owner_);
        ScriptedUser::reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string at(const char* name) const { return (dir_ / name).string(); }

    /// Save As in `folder`, a TIFF by default, asking before a file is replaced.
    BOOL saveInFolder(const std::string& folder) {
        ofn_.lpstrInitialDir = folder.c_str();
        ofn_.lpstrDefExt = "tif";
        ofn_.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        buffer_[0] = '\0';
        return GetSaveFileNameA(&ofn_);
    }

    /// The person types `typed` (a folder's name or a pattern) under the first type, which keeps the
    /// dialog up, then `name`; `seen` looks at the dialog as the second answer finds it.
    static void answerTypedThenName(const std::string& typed, const std::string& name,
                                    std::function<bool(HWND)> seen) {
        FileDialogAnswer first;
        first.path = typed;
        first.filterIndex = 1;
        ScriptedUser::answerNextFileDialog(std::move(first));
        FileDialogAnswer second;
        second.path = name;
        second.whenFilled = std::move(seen);
        ScriptedUser::answerNextFileDialog(std::move(second));
    }

    /// An answer that notes what the dialog shows once it is filled in.
    FileDialogAnswer watched(std::string path, int type, DialogSeen* seen) {
        FileDialogAnswer a;
        a.path = std::move(path);
        a.filterIndex = type;
        HWND owner = owner_;
        a.whenFilled = [seen, owner](HWND dialog) {
            seen->called = true;
            seen->caption = dialogTextOf(dialog);
            seen->visible = IsWindowVisible(dialog) != FALSE;
            seen->ownerEnabled = IsWindowEnabled(owner) != FALSE;
            HWND place = GetDlgItem(dialog, cmb2);
            seen->folder = dialogComboEntry(place, static_cast<int>(SendMessageA(place, CB_GETCURSEL, 0, 0)));
            seen->folders = dialogComboEntries(place);
            seen->name = dialogTextOf(GetDlgItem(dialog, edt1));
            HWND types = GetDlgItem(dialog, cmb1);
            seen->types = dialogComboEntries(types);
            seen->type = static_cast<int>(SendMessageA(types, CB_GETCURSEL, 0, 0));
            seen->okText = dialogTextOf(GetDlgItem(dialog, IDOK));
            seen->cancelText = dialogTextOf(GetDlgItem(dialog, IDCANCEL));
            sdui::WindowPicture picture;
            seen->drawn = sdui::drawWindowPicture(dialog, &picture);
            seen->pictureWidth = picture.width;
            seen->pictureHeight = picture.height;
            return true;
        };
        return a;
    }

    fs::path dir_;
    HWND owner_ = nullptr;
    char buffer_[260] = {};
    OPENFILENAMEA ofn_{};
};

TEST_F(FileDialogsTest, TheSaveDialogIsAWindowWithItsControlsWhileTheAnswerIsTyped) {
    std::strcpy(buffer_, "default.tif");
    DialogSeen seen;
    ScriptedUser::answerNextFileDialog(watched(at("scan.pdf"), 3, &seen));
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));

    ASSERT_TRUE(seen.called) << "the answer was never typed into the dialog";
    EXPECT_EQ(seen.caption, "Save As");
    EXPECT_TRUE(seen.visible);
    EXPECT_FALSE(seen.ownerEnabled) << "a modal dialog disables its owner";
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(seen.folder, cwd) << ::testing::PrintToString(seen.folders);
    EXPECT_EQ(seen.name, at("scan.pdf"));
    EXPECT_EQ(seen.types, (std::vector<std::string>{"TIFF (*.tif)", "JPEG (*.jpg)", "PDF (*.pdf)"}));
    EXPECT_EQ(seen.type, 2);
    EXPECT_EQ(seen.okText, "&Save");
    EXPECT_EQ(seen.cancelText, "Cancel");
    EXPECT_TRUE(seen.drawn);
    EXPECT_GT(seen.pictureWidth, 100);
    EXPECT_GT(seen.pictureHeight, 30);

    // The name and type the scripted user gave come back; the dialog is gone, the owner usable.
    EXPECT_STREQ(buffer_, at("scan.pdf").c_str());
    EXPECT_EQ(ofn_.nFilterIndex, 3u);
    EXPECT_EQ(ofn_.nFileOffset, at("scan.pdf").size() - 8);
    EXPECT_EQ(FindWindowA(nullptr, "Save As"), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 1u);
    EXPECT_EQ(tr[0].kind, TranscriptEntry::Kind::FileDialog);
    EXPECT_EQ(tr[0].answer, IDOK);
    EXPECT_EQ(tr[0].text, at("scan.pdf"));
}

// The dialog opens in the caller's initial folder when it names one, else in the current folder;
// a name typed without a folder goes into the folder shown, and the "Save in" list holds the
// folders above it, so that a person can climb up.
TEST_F(FileDialogsTest, TheSaveDialogOpensInTheInitialFolderAndListsTheFoldersAboveIt) {
    const fs::path deep = dir_ / "scans" / "2026";
    fs::create_directories(deep);
    std::ofstream(dir_ / "file.tif") << "x";
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string deepFolder = deep.string();
    std::string withBackslashes = deepFolder + "/";
    std::replace(withBackslashes.begin(), withBackslashes.end(), '/', '\\');
    const std::string missing = (dir_ / "gone").string();
    const std::string aFile = (dir_ / "file.tif").string();
    const struct {
        const char* why;
        const char* initialDir;
        std::string opensIn;
    } cases[] = {
        {"a folder", deepFolder.c_str(), deepFolder},
        {"the form the program keeps: backslashes and a separator at the end", withBackslashes.c_str(),
         deepFolder},
        {"a folder that is not there", missing.c_str(), cwd},
        {"a file", aFile.c_str(), cwd},
        {"an empty text", "", cwd},
        {"none", nullptr, cwd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        std::strcpy(buffer_, "default.tif");
        ofn_.lpstrInitialDir = c.initialDir;
        DialogSeen seen;
        ScriptedUser::answerNextFileDialog(watched("scan.tif", 1, &seen));
        ASSERT_TRUE(GetSaveFileNameA(&ofn_));
        EXPECT_EQ(seen.folder, c.opensIn);
        ASSERT_FALSE(seen.folders.empty());
        EXPECT_EQ(seen.folders.back(), c.opensIn) << "the folder shown is the list's last entry";
        EXPECT_EQ(seen.folders.front(), "/") << "the list starts at the root";
        for (size_t i = 1; i < seen.folders.size(); ++i) {
            EXPECT_EQ(fs::path(seen.folders[i]).parent_path().string(), seen.folders[i - 1])
                << "each entry is the folder above the next";
        }
        EXPECT_STREQ(buffer_, (c.opensIn + "/scan.tif").c_str()) << "the name goes into the folder shown";
    }

    // Climbing up: the person chooses the folder two above in the list, then saves there.
    ScriptedUser::reset();
    ofn_.lpstrInitialDir = deepFolder.c_str();
    FileDialogAnswer climb;
    climb.path = "up.tif";
    climb.filterIndex = 1;
    std::vector<std::string> listed;
    climb.whenFilled = [&listed](HWND dialog) {
        HWND place = GetDlgItem(dialog, cmb2);
        const int n = static_cast<int>(SendMessageA(place, CB_GETCOUNT, 0, 0));
        if (!ScriptedUser::choose(place, n - 3))
            return false;
        listed = dialogComboEntries(place);
        return true;
    };
    ScriptedUser::answerNextFileDialog(climb);
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    EXPECT_STREQ(buffer_, (dir_ / "up.tif").string().c_str());
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.back(), dir_.string()) << "the list then ends at the folder climbed to";
    ofn_.lpstrInitialDir = nullptr;
}

TEST_F(FileDialogsTest, TheOpenDialogShowsTheCallersNameAndKeepsItsTypeWithoutOne) {
    std::ofstream(at("in.jpg")) << "x";
    std::strcpy(buffer_, "/somewhere/else/start.jpg");
    ofn_.nFilterIndex = 2;
    ofn_.lpstrTitle = "Pick a page";
    ofn_.Flags = OFN_FILEMUSTEXIST;
    // The first answer types nothing: the caller's name, shown without its folder, is opened and
    // not found; the second is typed over it.
    DialogSeen seen;
    ScriptedUser::answerNextFileDialog(watched("", 0, &seen));
    ScriptedUser::answerNextFileDialog(at("in.jpg"));
    ASSERT_TRUE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(seen.caption, "Pick a page");
    EXPECT_EQ(seen.name, "start.jpg");
    EXPECT_EQ(seen.okText, "&Open");
    EXPECT_EQ(seen.type, 1) << "the caller's type is preselected";
    EXPECT_EQ(ofn_.nFilterIndex, 2u) << "and kept";
    EXPECT_STREQ(buffer_, at("in.jpg").c_str());
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(tr[1].text, "start.jpg\nFile not found.\nCheck the file name and try again.");
}

TEST_F(FileDialogsTest, AnswersThatCannotBeGivenEndTheDialogWithoutAName) {
    struct Case {
        const char* why;
        std::vector<FileDialogAnswer> answers;
        DWORD bufferSize;
        DWORD error;
        size_t transcriptSize; // the dialog and the message boxes it showed
    };
    FileDialogAnswer missingType;
    missingType.path = at("a.tif");
    missingType.filterIndex = 4; // the filter has three types
    FileDialogAnswer givenUp;
    givenUp.path = at("a.tif");
    givenUp.whenFilled = [](HWND) { return false; };
    FileDialogAnswer cancel;
    cancel.cancel = true;
    FileDialogAnswer longName;
    longName.path = "long.tif"; // as long as the buffer: with its folder, longer
    FileDialogAnswer noFolder;
    noFolder.path = at("missing/a.tif");
    const Case cases[] = {
        {"nothing queued: cancelled", {}, 260, 0, 1},
        {"an explicit cancel", {cancel}, 260, 0, 1},
        {"a type the dialog does not offer, then nothing", {missingType}, 260, 0, 1},
        {"the user gave up once the answer was filled in", {givenUp}, 260, 0, 1},
        {"a missing folder is reported, then nothing", {noFolder}, 260, 0, 2},
        {"a name the caller's buffer cannot take is reported, then nothing", {longName}, 8, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        for (const FileDialogAnswer& a : c.answers)
            ScriptedUser::answerNextFileDialog(a);
        buffer_[0] = '\0';
        ofn_.nMaxFile = c.bufferSize;
        ofn_.Flags = OFN_PATHMUSTEXIST;
        EXPECT_FALSE(GetSaveFileNameA(&ofn_));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        EXPECT_STREQ(buffer_, "");
        EXPECT_EQ(FindWindowA(nullptr, "Save As"), nullptr) << "the dialog window is gone";
        EXPECT_TRUE(IsWindowEnabled(owner_));
        std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
        ASSERT_EQ(tr.size(), c.transcriptSize);
        EXPECT_EQ(tr[0].answer, IDCANCEL);
    }
}

// The caller's buffer takes the path with its ending zero: a path of one byte less than the
// buffer is handed back, one of the buffer's length is refused as too long, and no byte past the
// buffer is written either way.
TEST_F(FileDialogsTest, ThePathAndItsEndingZeroMustFitTheBuffer) {
    struct Case {
        const char* why;
        size_t spare; // the buffer's length less the path's
        bool taken;
    };
    const Case cases[] = {
        {"one byte to spare: the ending zero fills the buffer", 1, true},
        {"the path as long as the buffer: no room for its zero", 0, false},
    };
    const std::string path = at("exactly.tif");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        ScriptedUser::answerNextFileDialog(path, 1);
        std::memset(buffer_, '#', sizeof buffer_);
        buffer_[0] = '\0';
        ofn_.nMaxFile = static_cast<DWORD>(path.size() + c.spare);
        ASSERT_LT(ofn_.nMaxFile, sizeof buffer_);
        ofn_.Flags = OFN_PATHMUSTEXIST;
        EXPECT_EQ(GetSaveFileNameA(&ofn_) != FALSE, c.taken);
        EXPECT_EQ(buffer_[ofn_.nMaxFile], '#') << "a byte past the caller's buffer was written";
        EXPECT_EQ(std::string(buffer_), c.taken ? path : std::string());
        const std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
        ASSERT_EQ(tr.size(), c.taken ? 1u : 2u);
        if (!c.taken)
            EXPECT_NE(tr[1].text.find("too long"), std::string::npos) << tr[1].text;
    }
}

// The dialog's caption and what it says of a name it refuses are in the system's UI language:
// Japanese when the user's language is Japanese, English otherwise.
TEST_F(FileDialogsTest, TheDialogSpeaksTheUsersLanguage) {
    std::ofstream(at("there.tif")) << "x";
    struct Language {
        LANGID id;
        const char* saveCaption;
        const char* openCaption;
        const char* tooLong;
        const char* noFolder;
        const char* noFile;
        const char* exists;
    };
    const Language languages[] = {
        {MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), "Save As", "Open", "The path is too long.",
         "Path does not exist.", "File not found.", "there.tif already exists."},
        {MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), "名前を付けて保存", "開く", "パスが長すぎます。",
         "パスが存在しません。", "ファイルが見つかりません。", "there.tif は既に存在します。"},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.saveCaption);
        SdSetUILanguage(language.id);
        struct Case {
            const char* why;
            bool save;
            std::string path;
            DWORD bufferSize;
            DWORD flags;
            const char* said;
        };
        const Case cases[] = {
            {"a name too long for the buffer", true, "long.tif", 8, OFN_PATHMUSTEXIST, language.tooLong},
            {"a folder that is not there", true, at("missing/a.tif"), 260, OFN_PATHMUSTEXIST,
             language.noFolder},
            {"a file that is not there", false, at("gone.tif"), 260, OFN_FILEMUSTEXIST, language.noFile},
            {"a file that is there", true, at("there.tif"), 260, OFN_OVERWRITEPROMPT, language.exists},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            ScriptedUser::reset();
            ScriptedUser::answerNextFileDialog(c.path, 1);
            ScriptedUser::answerNextMessageBox(IDNO);
            buffer_[0] = '\0';
            ofn_.nMaxFile = c.bufferSize;
            ofn_.Flags = c.flags;
            EXPECT_FALSE(c.save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_));
            const std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
            ASSERT_GE(tr.size(), 2u);
            EXPECT_EQ(tr[0].caption, c.save ? language.saveCaption : language.openCaption);
            EXPECT_NE(tr[1].text.find(c.said), std::string::npos) << tr[1].text;
        }
    }
    SdSetUILanguage(0);
}

TEST_F(FileDialogsTest, ARefusedAnswerLeavesTheDialogUpForTheNext) {
    // The second answer offers a type the dialog lacks and is passed over; the third is taken.
    std::ofstream(at("old.tif")) << "x";
    FileDialogAnswer badType;
    badType.path = at("b.tif");
    badType.filterIndex = 9;
    ScriptedUser::answerNextFileDialog(at("old.tif"), 1); // replace? No
    ScriptedUser::answerNextMessageBox(IDNO);
    ScriptedUser::answerNextFileDialog(badType);
    ScriptedUser::answerNextFileDialog(at("new.jpg"), 2);
    ofn_.Flags = OFN_OVERWRITEPROMPT;
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    EXPECT_STREQ(buffer_, at("new.jpg").c_str());
    EXPECT_EQ(ofn_.nFilterIndex, 2u);
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u);
    EXPECT_EQ(tr[1].kind, TranscriptEntry::Kind::MessageBox);
    EXPECT_EQ(tr[1].answer, IDNO);
}

// A folder whose path is longer than the caller's buffer (314 characters against 260): the name
// cannot be handed back, so the dialog says so and stays up; the next answer is taken, and the
// refused one never reads as Cancel.
TEST_F(FileDialogsTest, APathLongerThanTheBufferIsReportedAndTheDialogStaysUp) {
    fs::path deep = dir_;
    while (deep.string().size() < 314)
        deep /= std::string(40, 'd');
    ASSERT_TRUE(fs::create_directories(deep));
    // A short name typed in a long folder (the one the dialog opens in) makes the long path.
    ASSERT_GT((deep / "scan.tif").string().size() + 1, sizeof buffer_);
    const std::string typed = "scan.tif";
    const std::string folder = deep.string();
    ofn_.lpstrInitialDir = folder.c_str();
    ScriptedUser::answerNextFileDialog(typed, 1);
    ScriptedUser::answerNextFileDialog(at("short.tif"), 1);
    ofn_.Flags = OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    EXPECT_STREQ(buffer_, at("short.tif").c_str());
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
    ASSERT_EQ(tr.size(), 2u) << "the dialog and one message";
    EXPECT_EQ(tr[0].kind, TranscriptEntry::Kind::FileDialog);
    EXPECT_EQ(tr[0].answer, IDOK);
    EXPECT_EQ(tr[1].kind, TranscriptEntry::Kind::MessageBox);
    EXPECT_NE(tr[1].text.find("too long"), std::string::npos) << tr[1].text;
    EXPECT_EQ(tr[1].text.rfind(typed + "\n", 0), 0u) << "the message names the path as typed";
}

// The name field takes no more characters than the caller's buffer has bytes: what is typed on
// past that is dropped, and a name that fills the field is still said to be too long.
TEST_F(FileDialogsTest, TheNameFieldTakesNoMoreThanTheCallersBuffer) {
    struct Case {
        DWORD bufferSize;
        size_t typed;
    };
    const Case cases[] = {{260, 2000}, {260, 261}, {16, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bufferSize) + " bytes, " + std::to_string(c.typed) + " typed");
        ScriptedUser::reset();
        DialogSeen seen;
        ScriptedUser::answerNextFileDialog(watched(std::string(c.typed, 'n'), 1, &seen));
        buffer_[0] = '\0';
        ofn_.nMaxFile = c.bufferSize;
        ofn_.Flags = OFN_PATHMUSTEXIST;
        EXPECT_FALSE(GetSaveFileNameA(&ofn_));
        ASSERT_TRUE(seen.called);
        EXPECT_EQ(seen.name, std::string(c.bufferSize, 'n'));
        // Each key refused beeps; the dialog and its one message are what else happened.
        std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
        const auto beeps = std::count_if(tr.begin(), tr.end(), [](const TranscriptEntry& e) {
            return e.kind == TranscriptEntry::Kind::Beep;
        });
        EXPECT_EQ(static_cast<size_t>(beeps), c.typed - c.bufferSize);
        tr.erase(
            std::remove_if(tr.begin(), tr.end(),
                           [](const TranscriptEntry& e) { return e.kind == TranscriptEntry::Kind::Beep; }),
            tr.end());
        ASSERT_EQ(tr.size(), 2u);
        EXPECT_EQ(tr[1].kind, TranscriptEntry::Kind::MessageBox);
        EXPECT_NE(tr[1].text.find("too long"), std::string::npos) << tr[1].text;
    }
}

// Spaces before and after a typed name are dropped, as the system's dialog drops them; a name of
// spaces only is no name: the dialog stays up, without a message, for the next one.
TEST_F(FileDialogsTest, SpacesAroundANameAreDroppedAndSpacesAloneAreNoName) {
    const struct {
        const char* why;
        const char* typed;
        const char* saved; // in the folder shown
    } cases[] = {
        {"spaces only", "     ", "next.tif"},
        {"a space behind the name", "name ", "name.tif"},
        {"spaces before and behind", "   scan 1  ", "scan 1.tif"},
        {"spaces around a name with its type", "  page.tif ", "page.tif"},
    };
    const std::string folder = dir_.string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        ScriptedUser::answerNextFileDialog(c.typed, 1);
        ScriptedUser::answerNextFileDialog("next", 1);
        ASSERT_TRUE(saveInFolder(folder));
        EXPECT_STREQ(buffer_, at(c.saved).c_str());
        const std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
        ASSERT_EQ(tr.size(), 1u) << "no message";
    }
}

// A name pasted into the name field (Ctrl+V) is taken whole: one with a line break or a tab is
// refused in words and the dialog stays up, never saved under its first line; the line break a
// name is copied with at its end is dropped, as nothing is lost with it.
TEST_F(FileDialogsTest, APastedNameIsTakenWholeAndOneWithALineBreakIsRefused) {
    const struct {
        const char* why;
        const char* pasted;
        const char* saved; // in the folder shown
        bool refused;
    } cases[] = {
        {"a line break inside the name", "line\nbrek", "next.tif", true},
        {"a Windows line break", "line\r\nbrek", "next.tif", true},
        {"a tab", "tab\tname", "next.tif", true},
        {"a name copied with its line end", "scan 2\n", "scan 2.tif", false},
        {"a name alone", "page", "page.tif", false},
    };
    const std::string folder = dir_.string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        FileDialogAnswer pasted;
        pasted.path = c.pasted;
        pasted.pasted = true;
        std::string shown;
        pasted.whenFilled = [&shown](HWND dialog) {
            shown = dialogTextOf(GetDlgItem(dialog, edt1));
            return true;
        };
        ScriptedUser::answerNextFileDialog(std::move(pasted));
        ScriptedUser::answerNextFileDialog("next", 1);
        ASSERT_TRUE(saveInFolder(folder));
        EXPECT_STREQ(buffer_, at(c.saved).c_str());
        const std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
        if (c.refused) {
            EXPECT_NE(shown.find(c.pasted[0] == 'l' ? "brek" : "name"), std::string::npos)
                << "the field holds all of the paste: " << shown;
            ASSERT_EQ(tr.size(), 2u) << "the dialog and one message";
            EXPECT_EQ(tr[1].kind, TranscriptEntry::Kind::MessageBox);
            EXPECT_NE(tr[1].text.find("The file name is not valid."), std::string::npos) << tr[1].text;
        } else {
            EXPECT_EQ(tr.size(), 1u) << "no message";
        }
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir_))
            left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << "the dialog makes no file: " << left.size();
    }
}

// Return on a name the dialog refuses brings its message; once the message is closed the name has
// the keyboard again, all of it selected, so that what the person types next replaces it.
TEST_F(FileDialogsTest, TheNameHasTheKeyboardAgainAfterTheRefusalsMessage) {
    const struct {
        const char* why;
        std::string name;
        DWORD flags;
    } cases[] = {
        {"a name that makes the path longer than the buffer", std::string(252, 'n'), OFN_PATHMUSTEXIST},
        {"a name in a folder that does not exist", "a/b", OFN_PATHMUSTEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        HWND edit = nullptr, focusAfter = nullptr;
        DWORD selStart = 1, selEnd = 0;
        FileDialogAnswer answer;
        answer.path = c.name;
        answer.filterIndex = 0; // the type stays: the name keeps the keyboard
        answer.whenFilled = [&](HWND dialog) {
            edit = GetDlgItem(dialog, edt1);
            // Return typed in the name, handed through the dialog's keyboard as its loop hands it;
            // the dialog's own answer step stays queued until this one is done.
            ScriptedUser::pressKey(edit, VK_RETURN);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
                if (!IsDialogMessageA(dialog, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            }
            focusAfter = GetFocus();
            SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                         reinterpret_cast<LPARAM>(&selEnd));
            return false;
        };
        ScriptedUser::answerNextFileDialog(std::move(answer));
        ofn_.Flags = c.flags;
        EXPECT_FALSE(GetSaveFileNameA(&ofn_));
        std::vector<TranscriptEntry> tr = ScriptedUser::transcript();
        ASSERT_EQ(tr.size(), 2u) << "the dialog and its message";
        EXPECT_EQ(tr[1].kind, TranscriptEntry::Kind::MessageBox);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(focusAfter, edit) << "the name has the keyboard again";
        EXPECT_EQ(selStart, 0u);
        EXPECT_EQ(selEnd, c.name.size()) << "the whole name is selected";
    }
}

TEST_F(FileDialogsTest, AddedCheckBoxesSitUnderTheTypeListAndReportTheirStates) {
    constexpr DWORD kBox = 151;
    struct Case {
        const char* why;
        BOOL initial;
        std::vector<std::pair<std::string, bool>> checks; // of the first answer
        bool secondAnswer;                                // a plain answer queued after it
        BOOL seenByCheck;                                 // -1: the check never ran
        BOOL result;
        BOOL finalState;
    };
    const Case cases[] = {
        {"ticked by its id", FALSE, {{"#151", true}}, false, TRUE, TRUE, TRUE},
        {"unticked by its text as shown", TRUE, {{"Specify options", false}}, false, FALSE, TRUE, FALSE},
        {"left alone keeps the caller's state", TRUE, {}, false, TRUE, TRUE, TRUE},
        {"ticking an absent box passes the answer on", FALSE, {{"#999", true}}, true, FALSE, TRUE, FALSE},
        {"ticked, then the dialog runs out of answers", FALSE, {{"#999", true}}, false, -1, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        std::strcpy(buffer_, "");
        SdFileDialogCheckButton box{kBox, "&Specify options", c.initial};
        FileDialogAnswer first;
        first.path = at("scan.tif");
        first.checks = c.checks;
        RECT typeList{}, boxRect{};
        first.whenFilled = [&](HWND dialog) {
            GetWindowRect(GetDlgItem(dialog, cmb1), &typeList);
            GetWindowRect(GetDlgItem(dialog, static_cast<int>(kBox)), &boxRect);
            return true;
        };
        ScriptedUser::answerNextFileDialog(std::move(first));
        if (c.secondAnswer)
            ScriptedUser::answerNextFileDialog(at("other.tif"));
        struct Seen {
            BOOL state = -1;
            const SdFileDialogCheckButton* box;
        } seen{-1, &box};
        auto check = [](void* context, const OPENFILENAMEA*) -> BOOL {
            auto* s = static_cast<Seen*>(context);
            s->state = s->box->checked;
            return TRUE;
        };
        EXPECT_EQ(SdRunFileDialogEx(&ofn_, TRUE, check, &seen, &box, 1), c.result);
        EXPECT_EQ(seen.state, c.seenByCheck) << "the state the caller's check read";
        EXPECT_EQ(box.checked, c.finalState) << "the state handed back";
        if (c.checks.empty() || c.checks[0].first != "#999") {
            EXPECT_EQ(boxRect.left, typeList.left);
            EXPECT_EQ(boxRect.right, typeList.right) << "as wide as the type list";
            EXPECT_GT(boxRect.top, typeList.top) << "under the type list";
        }
    }
    SdFileDialogCheckButton tooMany[9] = {};
    EXPECT_FALSE(SdRunFileDialogEx(&ofn_, TRUE, nullptr, nullptr, tooMany, 9));
    EXPECT_NE(CommDlgExtendedError(), 0u);
}

std::vector<std::string> listEntries(HWND list) {
    std::vector<std::string> entries;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char buffer[4096] = {};
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        entries.push_back(buffer);
    }
    return entries;
}

/// A double click on entry `index` of the list, where a person clicks: the list's own hit test
/// finds the entry.
void doubleClickEntry(HWND list, int index) {
    RECT item{};
    ASSERT_NE(SendMessageA(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)),
              LB_ERR);
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
    SendMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(list, WM_LBUTTONUP, 0, at);
}

/// A key pressed on the focused control and handed through the dialog's keyboard handling, as the
/// modal loop hands it.
void pressInDialog(HWND dialog, UINT key) {
    MSG msg{};
    msg.hwnd = GetFocus();
    msg.message = WM_KEYDOWN;
    msg.wParam = key;
    msg.lParam = 1;
    if (!IsDialogMessageA(dialog, &msg))
        SendMessageA(msg.hwnd, WM_KEYDOWN, key, 1);
}

// The folder list shows the way up, the subfolders and the files of the chosen type, folders
// first and each group in name order whatever the letter case; hidden entries and files of other
// types are not shown. Another type chosen lists its files.
TEST_F(FileDialogsTest, TheFolderListShowsSubfoldersThenFilesOfTheChosenType) {
    // Names that a sort by character codes would put in another order: capitals before small letters.
    for (const char* folder : {"a_sub", "B_sub", ".hidden"})
        fs::create_directories(dir_ / folder);
    for (const char* file : {"z.tif", "a.TIF", "B.tif", "m.jpg", "c.tif", ".h.tif", "x.pdf", "notes"})
        std::ofstream(dir_ / file) << "x";
    const std::string folder = dir_.string();
    ofn_.lpstrInitialDir = folder.c_str();
    std::vector<std::vector<std::string>> seen;
    FileDialogAnswer answer;
    answer.path = "scan";
    answer.filterIndex = 1;
    answer.whenFilled = [&seen](HWND dialog) {
        HWND list = GetDlgItem(dialog, lst1);
        for (int type = 0; type < 3; ++type) {
            EXPECT_TRUE(ScriptedUser::choose(GetDlgItem(dialog, cmb1), type));
            seen.push_back(listEntries(list));
        }
        return true;
    };
    ScriptedUser::answerNextFileDialog(std::move(answer));
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    const std::vector<std::vector<std::string>> expected{
        {"[..]", "[a_sub]", "[B_sub]", "a.TIF", "B.tif", "c.tif", "z.tif"},
        {"[..]", "[a_sub]", "[B_sub]", "m.jpg"},
        {"[..]", "[a_sub]", "[B_sub]", "x.pdf"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_STREQ(buffer_, at("scan").c_str()) << "listing changes nothing of the answer";
}

// A person walks the list: a double click opens a subfolder, Enter on the way up opens the folder
// above, the arrow keys move through the entries, and the file they stop on fills the name, which
// the accept button takes, in the folder the list shows.
TEST_F(FileDialogsTest, TheListOpensFoldersAndAChosenFileBecomesTheName) {
    fs::create_directories(dir_ / "A_sub");
    fs::create_directories(dir_ / "b_sub" / "deeper");
    std::ofstream(dir_ / "b_sub" / "inner.tif") << "x";
    std::ofstream(dir_ / "top.tif") << "x";
    const std::string folder = dir_.string();
    ofn_.lpstrInitialDir = folder.c_str();
    struct Step {
        std::string folder;
        std::vector<std::string> entries;
        std::string name;
    };
    std::vector<Step> steps;
    FileDialogAnswer answer;
    answer.path = "typed";
    answer.filterIndex = 1;
    answer.whenFilled = [&steps](HWND dialog) {
        HWND list = GetDlgItem(dialog, lst1);
        auto note = [&] {
            steps.push_back({dialogTextOf(GetDlgItem(dialog, cmb2)), listEntries(list),
                             dialogTextOf(GetDlgItem(dialog, edt1))});
        };
        note();
        doubleClickEntry(list, 2); // [b_sub]
        note();
        SetFocus(list);
        pressInDialog(dialog, VK_HOME); // [..]
        pressInDialog(dialog, VK_RETURN);
        note();
        pressInDialog(dialog, VK_HOME);
        pressInDialog(dialog, VK_DOWN);
        pressInDialog(dialog, VK_DOWN); // [b_sub]
        pressInDialog(dialog, VK_RETURN);
        pressInDialog(dialog, VK_END); // inner.tif
        note();
        return true;
    };
    ScriptedUser::answerNextFileDialog(std::move(answer));
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    const std::string sub = (dir_ / "b_sub").string();
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].folder, folder);
    EXPECT_EQ(steps[0].entries, (std::vector<std::string>{"[..]", "[A_sub]", "[b_sub]", "top.tif"}));
    EXPECT_EQ(steps[1].folder, sub) << "a double click opens the folder";
    EXPECT_EQ(steps[1].entries, (std::vector<std::string>{"[..]", "[deeper]", "inner.tif"}));
    EXPECT_EQ(steps[1].name, "typed") << "opening a folder keeps the name typed";
    EXPECT_EQ(steps[2].folder, folder) << "Enter on the way up opens the folder above";
    EXPECT_EQ(steps[3].folder, sub) << "Enter on a folder opens it";
    EXPECT_EQ(steps[3].name, "inner.tif") << "the file the keys stop on fills the name";
    EXPECT_STREQ(buffer_, (sub + "/inner.tif").c_str());
}

// A name typed that is a folder's opens that folder, as the system's dialog does, and the dialog
// stays up for a file name there.
TEST_F(FileDialogsTest, AFolderNameTypedOpensTheFolder) {
    fs::create_directories(dir_ / "inside");
    const std::string folder = dir_.string();
    ofn_.lpstrInitialDir = folder.c_str();
    std::string shownAfter;
    answerTypedThenName("inside", "page.tif", [&shownAfter](HWND dialog) {
        shownAfter = dialogTextOf(GetDlgItem(dialog, cmb2));
        return true;
    });
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    EXPECT_EQ(shownAfter, (dir_ / "inside").string());
    EXPECT_STREQ(buffer_, (dir_ / "inside" / "page.tif").string().c_str());
}

// A pattern typed as the name lists the files it matches, as another type would, and the dialog
// stays up for the name; a type chosen afterwards lists that type's files, the pattern forgotten.
TEST_F(FileDialogsTest, APatternTypedAsTheNameListsTheFilesItMatches) {
    for (const char* file : {"a.tif", "b.SFJ", "c.sfj", "d.jpg"})
        std::ofstream(dir_ / file) << "x";
    const std::string folder = dir_.string();
    ofn_.lpstrInitialDir = folder.c_str();
    std::vector<std::string> listed, listedByType;
    answerTypedThenName("*.sfj", "c.sfj", [&](HWND dialog) {
        listed = listEntries(GetDlgItem(dialog, lst1));
        EXPECT_TRUE(ScriptedUser::choose(GetDlgItem(dialog, cmb1), 1));
        listedByType = listEntries(GetDlgItem(dialog, lst1));
        return true;
    });
    ASSERT_TRUE(GetOpenFileNameA(&ofn_));
    EXPECT_EQ(listed, (std::vector<std::string>{"[..]", "b.SFJ", "c.sfj"}));
    EXPECT_EQ(listedByType, (std::vector<std::string>{"[..]", "d.jpg"})) << "the JPEG type's files";
    EXPECT_STREQ(buffer_, at("c.sfj").c_str());
}

// A folder longer than the list scrolls: the list has its scroll bar, and the last entry chosen
// by key is brought into view.
TEST_F(FileDialogsTest, ALongFolderScrollsToTheChosenEntry) {
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "page%02d.tif", i);
        std::ofstream(dir_ / name) << "x";
    }
    const std::string folder = dir_.string();
    ofn_.lpstrInitialDir = folder.c_str();
    int topBefore = -1, topAfter = -1;
    SCROLLINFO bar{};
    std::string name;
    RECT lastItem{}, client{};
    FileDialogAnswer answer;
    answer.path = "x";
    answer.filterIndex = 1;
    answer.whenFilled = [&](HWND dialog) {
        HWND list = GetDlgItem(dialog, lst1);
        topBefore = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
        bar.cbSize = sizeof bar;
        bar.fMask = SIF_ALL;
        GetScrollInfo(list, SB_VERT, &bar);
        SetFocus(list);
        pressInDialog(dialog, VK_END);
        topAfter = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0));
        SendMessageA(list, LB_GETITEMRECT, 60, reinterpret_cast<LPARAM>(&lastItem));
        GetClientRect(list, &client);
        name = dialogTextOf(GetDlgItem(dialog, edt1));
        return true;
    };
    ScriptedUser::answerNextFileDialog(std::move(answer));
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    EXPECT_EQ(topBefore, 0);
    EXPECT_EQ(bar.nMax - bar.nMin + 1, 61) << "the way up and 60 files";
    EXPECT_GT(bar.nPage, 0u);
    EXPECT_LT(bar.nPage, 61u) << "the list shows a part of them and scrolls";
    EXPECT_GT(topAfter, 0);
    EXPECT_GE(lastItem.top, client.top);
    EXPECT_LE(lastItem.bottom, client.bottom) << "the last entry is in view";
    EXPECT_EQ(name, "page59.tif");
}

// The list's scroll bar comes and goes with each folder shown: hidden where the entries fit, back
// wherever they do not, however often the list was filled again.
TEST_F(FileDialogsTest, TheFolderListHasItsScrollBarInEveryFolderThatOverflowsIt) {
    fs::create_directories(dir_ / "few");
    std::ofstream(dir_ / "few" / "one.tif") << "x";
    for (int i = 0; i < 40; ++i)
        std::ofstream(dir_ / ("page" + std::to_string(i) + ".tif")) << "x";
    const std::string folder = dir_.string();
    ofn_.lpstrInitialDir = folder.c_str();
    std::vector<std::pair<std::string, bool>> seen;
    FileDialogAnswer answer;
    answer.path = "x";
    answer.filterIndex = 1;
    answer.whenFilled = [&seen](HWND dialog) {
        HWND list = GetDlgItem(dialog, lst1);
        auto note = [&](const char* step) {
            seen.emplace_back(step, SdIsScrollBarShown(list, SB_VERT) != FALSE);
        };
        note("the long folder");
        doubleClickEntry(list, 1); // [few]
        note("a folder of two entries");
        doubleClickEntry(list, 0); // [..]
        note("the long folder again");
        EXPECT_TRUE(ScriptedUser::choose(GetDlgItem(dialog, cmb1), 1));
        note("another type, of which it holds none");
        EXPECT_TRUE(ScriptedUser::choose(GetDlgItem(dialog, cmb1), 0));
        note("the first type again");
        return true;
    };
    ScriptedUser::answerNextFileDialog(std::move(answer));
    ASSERT_TRUE(GetSaveFileNameA(&ofn_));
    const std::vector<std::pair<std::string, bool>> expected{
        {"the long folder", true},       {"a folder of two entries", false},
        {"the long folder again", true}, {"another type, of which it holds none", false},
        {"the first type again", true},
    };
    EXPECT_EQ(seen, expected);
}

// The folder list ends at the foot of its last whole entry: no half entry shows at its bottom, in
// either dialog.
TEST_F(FileDialogsTest, TheFolderListShowsNoHalfEntryAtItsBottom) {
    for (int i = 0; i < 30; ++i)
        std::ofstream(dir_ / ("page" + std::to_string(i) + ".tif")) << "x";
    const std::string folder = dir_.string();
    ofn_.lpstrInitialDir = folder.c_str();
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "Save As" : "Open");
        int clientHeight = 0, rowHeight = 0;
        FileDialogAnswer answer;
        answer.path = "x";
        answer.filterIndex = 1;
        answer.whenFilled = [&](HWND dialog) {
            HWND list = GetDlgItem(dialog, lst1);
            RECT client{};
            GetClientRect(list, &client);
            clientHeight = client.bottom;
            rowHeight = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
            return true;
        };
        ScriptedUser::answerNextFileDialog(std::move(answer));
        ASSERT_TRUE(save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_));
        ASSERT_GT(rowHeight, 0);
        EXPECT_GE(clientHeight, 5 * rowHeight) << "the list keeps most of its room";
        EXPECT_EQ(clientHeight % rowHeight, 0) << clientHeight << " pixels tall";
    }
}

// Save As and Open open over the middle of their owner, or of the window of the owner's that was
// active last, which they answer, and stay inside an 800 x 600 screen when that lies near its edge.
// A window the owner's window owns in turn (the scanner's transfer window) counts as that window:
// they open over the scanner's dialog the person looks at, and so they do when the window active
// last went or hid, or was the owner itself; never over a small owner or a transfer window in a
// corner.
TEST_F(FileDialogsTest, TheDialogsOpenOverTheirOwnerInsideTheScreen) {
    sdui::setScreenSize(800, 600);
    // What happened after the scanner's dialog was active: its transfer window (in a corner) was
    // active and stays up, went or hid as its page came, or a desktop gave the main window the
    // keyboard.
    enum class Then { Nothing, TransferUp, TransferWent, TransferHid, MainActivated };
    const struct {
        const char* why;
        RECT owner;
        bool save;
        RECT answered; // a window the owner owns, active last: the dialog answers it (empty: none)
        Then then;
    } cases[] = {
        {"save, owner right of the middle", {330, 180, 790, 520}, true, {}, Then::Nothing},
        {"open, owner at the top left", {0, 0, 460, 340}, false, {}, Then::Nothing},
        {"save, owner in the bottom right corner: kept on the screen",
         {600, 450, 800, 560},
         true,
         {},
         Then::Nothing},
        {"save, a small owner in the corner and a scanner's dialog of its active",
         {0, 0, 200, 90},
         true,
         {250, 120, 750, 520},
         Then::Nothing},
        {"save, a small owner in the corner and a scanner's dialog whose transfer window is active",
         {0, 0, 200, 90},
         true,
         {250, 120, 750, 520},
         Then::TransferUp},
        {"save, a small owner in the corner and a scanner's dialog whose transfer window went",
         {0, 0, 200, 90},
         true,
         {250, 120, 750, 520},
         Then::TransferWent},
        {"open, a small owner in the corner and a scanner's dialog whose transfer window hid",
         {0, 0, 200, 90},
         false,
         {250, 120, 750, 520},
         Then::TransferHid},
        {"save, a small owner in the corner active again over a scanner's dialog",
         {0, 0, 200, 90},
         true,
         {250, 120, 750, 520},
         Then::MainActivated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedUser::reset();
        MoveWindow(owner_, c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                   c.owner.bottom - c.owner.top, TRUE);
        HWND answered = nullptr, transferUp = nullptr;
        if (c.answered.right > 0) {
            answered = CreateWindowExA(0, "#32770", "Scanner", WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                       c.answered.left, c.answered.top, c.answered.right - c.answered.left,
                                       c.answered.bottom - c.answered.top, owner_, nullptr, nullptr, nullptr);
            ASSERT_NE(answered, nullptr);
            SetActiveWindow(answered);
        }
        if (c.then == Then::TransferUp || c.then == Then::TransferWent || c.then == Then::TransferHid) {
            // The transfer window, active while the page came, disables the scanner's dialog; as it
            // goes, the dialog is enabled and brought to the top again.
            HWND transfer = CreateWindowExA(0, "#32770", "Transfer", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0,
                                            300, 120, answered, nullptr, nullptr, nullptr);
            ASSERT_NE(transfer, nullptr);
            EnableWindow(answered, FALSE);
            SetActiveWindow(transfer);
            if (c.then == Then::TransferUp) {
                transferUp = transfer;
            } else {
                if (c.then == Then::TransferWent)
                    DestroyWindow(transfer);
                else
                    ShowWindow(transfer, SW_HIDE);
                EnableWindow(answered, TRUE);
                BringWindowToTop(answered);
            }
        } else if (c.then == Then::MainActivated) {
            SetActiveWindow(owner_);
        }
        const RECT over = answered != nullptr ? c.answered : c.owner;
        RECT dialogRect{};
        FileDialogAnswer answer;
        answer.path = at("a.tif");
        answer.whenFilled = [&dialogRect](HWND dialog) {
            GetWindowRect(dialog, &dialogRect);
            return true;
        };
        ScriptedUser::answerNextFileDialog(std::move(answer));
        std::ofstream(at("a.tif")) << "x";
        ASSERT_TRUE(c.save ? GetSaveFileNameA(&ofn_) : GetOpenFileNameA(&ofn_));
        const LONG width = dialogRect.right - dialogRect.left, height = dialogRect.bottom - dialogRect.top;
        ASSERT_GT(width, 0);
        EXPECT_LE(width, 800);
        EXPECT_LE(height, 560) << "the dialog fits the work area";
        const LONG wantX = std::clamp<LONG>((over.left + over.right - width) / 2, 0, 800 - width);
        const LONG wantY = std::clamp<LONG>((over.top + over.bottom - height) / 2, 0, 560 - height);
        EXPECT_NEAR(dialogRect.left, wantX, 1);
        EXPECT_NEAR(dialogRect.top, wantY, 1);
        if (transferUp != nullptr)
            DestroyWindow(transferUp);
        if (answered != nullptr)
            DestroyWindow(answered);
    }
    sdui::setScreenSize(0, 0);
}

} // namespace
