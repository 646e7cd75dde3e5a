// The common file dialogs: a modal dialog from a template built here, answered by the scripted
// user through its controls. The dialog takes its answer from a message it posts to itself while
// it initialises, so the answer acts once the modal loop runs and before any other idle step.

#include "platform/ui/commdlg.h"

#include "platform/files/PathMapping.h"
#include "platform/files/WinFiles.h"
#include "platform/ui/OwnerChains_internal.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/Controls_internal.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/ui.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr UINT kTakeAnswer = WM_USER + 0x100;   // private to the file dialog's procedure
constexpr UINT kFinishAnswer = WM_USER + 0x101; // an answer pasted: the rest of it, once pasted
constexpr DWORD kDialogFailure = 0xFFFF;        // CDERR_DIALOGFAILURE
constexpr size_t kMaxFilterPairs = 256;

thread_local DWORD tLastError = 0;

/// One line of the folder list: the way up, a subfolder or a file that matches the chosen type.
struct FolderEntry {
    enum class Kind { Parent, Folder, File };
    Kind kind;
    std::string name;
};

/// What one file dialog works with, handed to its procedure in WM_INITDIALOG.
struct FileDialogRun {
    LPOPENFILENAMEA ofn = nullptr;
    bool save = false;
    SdFileNameCheck check = nullptr;
    void* context = nullptr;
    std::string title;
    std::string folder;
    std::vector<std::string> types;    // the filter's descriptions
    std::vector<std::string> patterns; // the filter's patterns, one for each description
    std::vector<FolderEntry> entries;  // what the folder list shows, in its order
    std::string typedPattern;          // a pattern typed as the name ("*.tif"), shown in place of the type's
    SdFileDialogCheckButton* buttons = nullptr;
    DWORD buttonCount = 0;
    bool accepted = false;
    std::string chosen;
    sdui::FileDialogAnswer pending; // an answer whose name is being pasted
};

size_t nameStart(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? 0 : cut + 1;
}

bool fileExistsAs(const std::string& path, bool folder) {
    DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return false;
    return folder == ((a & FILE_ATTRIBUTE_DIRECTORY) != 0);
}

/// The (description, pattern) pairs of a filter given as NUL-terminated texts ended by an empty
/// one; a description without its pattern ends the list, and matches every file.
std::vector<std::pair<std::string, std::string>> filterPairs(LPCSTR filter) {
    std::vector<std::pair<std::string, std::string>> out;
    if (filter == nullptr)
        return out;
    for (const char* p = filter; *p != '\0' && out.size() < kMaxFilterPairs;) {
        std::string description(p);
        p += std::strlen(p) + 1;
        if (*p == '\0') {
            out.emplace_back(std::move(description), "*");
            break;
        }
        out.emplace_back(std::move(description), p);
        p += std::strlen(p) + 1;
    }
    return out;
}

/// True when `name` matches one of the patterns of `patterns` ("*.tif;*.tiff"), letter case aside
/// as the system's file names are; "*.*" matches a name without a dot too.
bool matchesPatterns(const std::string& name, const std::string& patterns) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        std::string pattern = patterns.substr(start, end - start);
        pattern.erase(0, pattern.find_first_not_of(' '));
        pattern.erase(pattern.find_last_not_of(' ') + 1);
        if (pattern == "*.*" || pattern == "*")
            return true;
        if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool lessNoCase(const std::string& a, const std::string& b) {
    const int order = strcasecmp(a.c_str(), b.c_str());
    return order != 0 ? order < 0 : a < b;
}

/// What the folder list shows of `folder`: the way up (but at the root), then its subfolders, then
/// its files that match `patterns`, each group in name order as the system lists them. Hidden
/// entries (a name starting with a dot) are left out.
std::vector<FolderEntry> folderEntries(const std::string& folder, const std::string& patterns) {
    std::vector<FolderEntry> folders, files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code kindError;
        if (it->is_directory(kindError))
            folders.push_back({FolderEntry::Kind::Folder, name});
        else if (it->is_regular_file(kindError) && matchesPatterns(name, patterns))
            files.push_back({FolderEntry::Kind::File, name});
    }
    auto byName = [](const FolderEntry& a, const FolderEntry& b) { return lessNoCase(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<FolderEntry> entries;
    if (folder != "/")
        entries.push_back({FolderEntry::Kind::Parent, ".."});
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

/// A line of the folder list as shown: folders in brackets, as the system's folder lists show them.
std::string entryText(const FolderEntry& entry) {
    return entry.kind == FolderEntry::Kind::File ? entry.name : "[" + entry.name + "]";
}

std::string currentFolder() {
    char buffer[4096] = {};
    DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string(".");
}

bool isAbsolute(const std::string& path) {
    return !path.empty() && SdIsPathSeparator(path[0]);
}

/// A folder's path with '/' separators and no separator at its end (but the root's).
std::string plainFolder(const char* path) {
    std::string folder = SdNativePath(path);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

/// The folder a name typed without one goes into, and the folder the dialog opens in: the
/// caller's initial folder when it names one, else the current folder.
std::string startFolder(LPCSTR initialDir) {
    const std::string current = currentFolder();
    if (initialDir == nullptr || *initialDir == '\0')
        return current;
    std::string folder = plainFolder(initialDir);
    if (!isAbsolute(folder))
        folder = current + "/" + folder;
    return fileExistsAs(folder, true) ? folder : current;
}

/// The folders above `folder` and the folder itself, the root first: the "Save in" list, which
/// lets a person climb up.
std::vector<std::string> folderChain(const std::string& folder) {
    std::vector<std::string> chain;
    if (!isAbsolute(folder)) {
        chain.push_back(folder);
        return chain;
    }
    chain.push_back("/");
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        chain.push_back(folder.substr(0, slash));
    if (folder != "/")
        chain.push_back(folder);
    return chain;
}

/// Fills the "Save in" list with the folder's chain, the folder chosen.
void showFolderChain(HWND dialog, const std::string& folder) {
    HWND list = GetDlgItem(dialog, cmb2);
    SendMessageA(list, CB_RESETCONTENT, 0, 0);
    const std::vector<std::string> chain = folderChain(folder);
    for (const std::string& entry : chain)
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    SendMessageA(list, CB_SETCURSEL, chain.size() - 1, 0);
}

/// Fills the folder list with what the folder holds of the chosen type, nothing chosen, its top
/// shown.
void showFolderEntries(HWND dialog, FileDialogRun& run) {
    const LRESULT type = SendDlgItemMessageA(dialog, cmb1, CB_GETCURSEL, 0, 0);
    std::string patterns = type >= 0 && static_cast<size_t>(type) < run.patterns.size()
                               ? run.patterns[static_cast<size_t>(type)]
                               : std::string("*");
    if (!run.typedPattern.empty())
        patterns = run.typedPattern;
    run.entries = folderEntries(run.folder, patterns);
    HWND list = GetDlgItem(dialog, lst1);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const FolderEntry& entry : run.entries)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entryText(entry).c_str()));
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SendMessageA(list, LB_SETTOPINDEX, 0, 0);
}

/// The dialog goes to `folder`: its chain in "Save in" and its entries in the list.
void openFolder(HWND dialog, FileDialogRun& run, const std::string& folder) {
    run.folder = folder;
    showFolderChain(dialog, run.folder);
    showFolderEntries(dialog, run);
}

/// The entry chosen in the folder list, or null.
const FolderEntry* chosenEntry(HWND dialog, const FileDialogRun& run) {
    const LRESULT index = SendDlgItemMessageA(dialog, lst1, LB_GETCURSEL, 0, 0);
    return index >= 0 && static_cast<size_t>(index) < run.entries.size()
               ? &run.entries[static_cast<size_t>(index)]
               : nullptr;
}

/// The path of a folder entry: the folder above for the way up, else the subfolder.
std::string entryFolder(const FileDialogRun& run, const FolderEntry& entry) {
    if (entry.kind == FolderEntry::Kind::Parent)
        return SdFolderOf(run.folder);
    return (run.folder == "/" ? run.folder : run.folder + "/") + entry.name;
}

std::string fileDialogText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    const int n = item != nullptr ? GetWindowTextLengthA(item) : 0;
    std::string text(static_cast<size_t>(n) + 1, '\0');
    if (n > 0)
        GetWindowTextA(item, text.data(), n + 1);
    text.resize(std::strlen(text.c_str()));
    return text;
}

/// The name field's text as the dialog takes it: without the spaces before and after it, as the
/// system's dialog drops them; a name of spaces only is no name.
std::string typedName(HWND dialog) {
    std::string text = fileDialogText(dialog, edt1);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

sdui::DialogItemTemplate fileDialogItem(int id, const char* className, std::string text, DWORD style, short x,
                                        short y, short cx, short cy) {
    sdui::DialogItemTemplate i;
    i.id = id;
    i.className = className;
    i.text = std::move(text);
    i.style = WS_VISIBLE | style;
    i.x = x;
    i.y = y;
    i.cx = cx;
    i.cy = cy;
    return i;
}

sdui::DialogTemplate fileDialogTemplate(const FileDialogRun& run) {
    sdui::DialogTemplate t;
    t.caption = run.title;
    // Not WS_VISIBLE: the dialog is shown once it is filled, as a modal dialog box is.
    // Placed over its owner once made (see runFileDialog); DS_CENTER for a dialog without one.
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    t.cx = 276;
    t.cy = 168;
    const DWORD label = SS_LEFT;
    const DWORD list = CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL;
    // The labels and buttons as the system shows them in its UI language.
    const bool ja = sdui::japaneseUi();
    const char* place =
        run.save ? (ja ? "保存する場所(&I):" : "Save &in:") : (ja ? "ファイルの場所(&I):" : "Look &in:");
    const char* name = ja ? "ファイル名(&N):" : "File &name:";
    const char* accept = run.save ? (ja ? "保存(&S)" : "&Save") : (ja ? "開く(&O)" : "&Open");
    const char* type = ja ? "ファイルの種類(&T):" : run.save ? "Save as &type:" : "Files of &type:";
    t.items.push_back(fileDialogItem(stc4, "Static", place, label, 7, 9, 60, 8));
    t.items.push_back(fileDialogItem(cmb2, "ComboBox", "", list, 70, 7, 198, 60));
    // The folder's subfolders and files, between the place and the name as the system shows them.
    t.items.push_back(fileDialogItem(lst1, "ListBox", "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7,
                                     24, 261, 96));
    t.items.push_back(fileDialogItem(stc3, "Static", name, label, 7, 130, 60, 8));
    t.items.push_back(
        fileDialogItem(edt1, "Edit", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 70, 128, 140, 12));
    t.items.push_back(
        fileDialogItem(IDOK, "Button", accept, BS_DEFPUSHBUTTON | WS_TABSTOP, 216, 127, 52, 14));
    t.items.push_back(fileDialogItem(stc2, "Static", type, label, 7, 148, 60, 8));
    t.items.push_back(fileDialogItem(cmb1, "ComboBox", "", list, 70, 146, 140, 60));
    t.items.push_back(fileDialogItem(IDCANCEL, "Button", ja ? "キャンセル" : "Cancel",
                                     BS_PUSHBUTTON | WS_TABSTOP, 216, 145, 52, 14));
    // The caller's check boxes: under the type list and as wide, one row each; the dialog grows
    // by as much.
    constexpr short kRow = 14;
    for (DWORD i = 0; i < run.buttonCount; ++i) {
        const SdFileDialogCheckButton& b = run.buttons[i];
        t.items.push_back(fileDialogItem(static_cast<int>(b.id), "Button", b.label != nullptr ? b.label : "",
                                         BS_AUTOCHECKBOX | WS_TABSTOP, 70, static_cast<short>(t.cy - 6), 140,
                                         10));
        t.cy = static_cast<short>(t.cy + kRow);
    }
    return t;
}

/// Stores the states of the caller's check boxes back into its records.
void readCheckButtons(HWND dialog, FileDialogRun& run) {
    for (DWORD i = 0; i < run.buttonCount; ++i) {
        SdFileDialogCheckButton& b = run.buttons[i];
        b.checked = IsDlgButtonChecked(dialog, static_cast<int>(b.id)) == BST_CHECKED ? TRUE : FALSE;
    }
}

void pressFileDialogCancel(HWND dialog) {
    if (!sdui::ScriptedUser::click(GetDlgItem(dialog, IDCANCEL)))
        EndDialog(dialog, IDCANCEL);
}

void finishFileDialogAnswer(HWND dialog, const sdui::FileDialogAnswer& answer, bool filled);

/// The scripted user's turn: types (or pastes) the next queued name, chooses its type and presses the
/// button; with no answer queued, or a cancel, presses Cancel, unless a person at the screen
/// fills the dialog.
void answerFileDialog(HWND dialog) {
    sdui::FileDialogAnswer answer;
    const bool queued = sdui::ScriptedUser::takeFileDialogAnswer(answer);
    if (!queued && sdui::ScriptedUser::personAtScreen())
        return; // the person at the screen fills the dialog
    if (!queued || answer.cancel) {
        pressFileDialogCancel(dialog);
        return;
    }
    HWND edit = GetDlgItem(dialog, edt1);
    if (answer.pasted) {
        // Ctrl+V goes through the queue as a person's keys do; the rest of the answer follows it.
        auto* run = reinterpret_cast<FileDialogRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
        if (run == nullptr || !sdui::ScriptedUser::selectAll(edit) || !sdui::setClipboardText(answer.path) ||
            !sdui::ScriptedUser::pressKey(edit, 'V', FCONTROL)) {
            pressFileDialogCancel(dialog);
            return;
        }
        run->pending = std::move(answer);
        PostMessageA(dialog, kFinishAnswer, 0, 0);
        return;
    }
    bool filled = sdui::ScriptedUser::selectAll(edit) && sdui::ScriptedUser::type(edit, answer.path);
    finishFileDialogAnswer(dialog, answer, filled);
}

/// The scripted user's answer with its name in the field: chooses its type and check boxes, then
/// presses the button.
void finishFileDialogAnswer(HWND dialog, const sdui::FileDialogAnswer& answer, bool filled) {
    if (filled && answer.filterIndex > 0)
        filled = sdui::ScriptedUser::choose(GetDlgItem(dialog, cmb1), answer.filterIndex - 1);
    for (const auto& [name, checked] : answer.checks) {
        if (filled)
            filled = sdui::ScriptedUser::check(sdui::ScriptedUser::findControl(dialog, name), checked);
    }
    if (!filled) {
        // The dialog offers no such type: this answer cannot be given here, the next one is taken.
        PostMessageA(dialog, kTakeAnswer, 0, 0);
        return;
    }
    if (answer.whenFilled && !answer.whenFilled(dialog)) {
        if (IsWindow(dialog))
            pressFileDialogCancel(dialog);
        return;
    }
    if (IsWindow(dialog) && !sdui::ScriptedUser::click(GetDlgItem(dialog, IDOK)))
        pressFileDialogCancel(dialog);
}

/// What the dialog says of a name it refuses, in the system's UI language.
struct RefusalTexts {
    const char* tooLong;
    const char* noFolder;
    const char* noFile;
    const char* exists;
    const char* notValid;
};

const RefusalTexts& refusalTexts() {
    static const RefusalTexts english{
        "The path is too long.\nChoose a shorter folder or file name and try again.",
        "Path does not exist.\nCheck the path and try again.",
        "File not found.\nCheck the file name and try again.", " already exists.\nDo you want to replace it?",
        "\nThe file name is not valid."};
    static const RefusalTexts japanese{
        "パスが長すぎます。\n短いフォルダー名またはファイル名を指定して、もう一度やり直してください。",
        "パスが存在しません。\nパスを確認して、もう一度やり直してください。",
        "ファイルが見つかりません。\nファイル名を確認して、もう一度やり直してください。",
        " は既に存在します。\n上書きしますか?", "\nファイル名が正しくありません。"};
    return sdui::japaneseUi() ? japanese : english;
}

/// The button was pressed: checks the typed name as the dialog does, then hands it to the
/// caller. A refused name leaves the dialog up for the next answer.
void acceptFileName(HWND dialog, FileDialogRun& run) {
    LPOPENFILENAMEA ofn = run.ofn;
    auto refuse = [dialog] { PostMessageA(dialog, kTakeAnswer, 0, 0); };
    std::string path = typedName(dialog);
    if (path.empty()) {
        refuse();
        return;
    }
    const LRESULT type = SendDlgItemMessageA(dialog, cmb1, CB_GETCURSEL, 0, 0);
    if (type >= 0)
        ofn->nFilterIndex = static_cast<DWORD>(type + 1);
    if (ofn->lpstrDefExt != nullptr && *ofn->lpstrDefExt != '\0' &&
        path.find('.', nameStart(path)) == std::string::npos) {
        path += std::string(".") + ofn->lpstrDefExt;
    }
    // A name typed without a folder goes into the folder the dialog shows; the messages name the
    // file as the person typed it.
    const std::string typed = path;
    if (!isAbsolute(path))
        path = (run.folder == "/" ? run.folder : run.folder + "/") + path;
    // A name the caller's buffer cannot take back is refused as a wrong name is, with the dialog
    // left up: ending the dialog would read as the person's Cancel.
    if (path.size() + 1 > ofn->nMaxFile) {
        MessageBoxA(dialog, (typed + "\n" + refusalTexts().tooLong).c_str(), run.title.c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        refuse();
        return;
    }
    if ((ofn->Flags & OFN_PATHMUSTEXIST) && !fileExistsAs(SdFolderOf(path), true)) {
        MessageBoxA(dialog, (typed + "\n" + refusalTexts().noFolder).c_str(), run.title.c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        refuse();
        return;
    }
    if (!run.save && (ofn->Flags & OFN_FILEMUSTEXIST) && !fileExistsAs(path, false)) {
        MessageBoxA(dialog, (typed + "\n" + refusalTexts().noFile).c_str(), run.title.c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        refuse();
        return;
    }
    if (run.save && (ofn->Flags & OFN_OVERWRITEPROMPT) && fileExistsAs(path, false) &&
        MessageBoxA(dialog, (path.substr(nameStart(path)) + refusalTexts().exists).c_str(), run.title.c_str(),
                    MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        refuse();
        return;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    ofn->nFileOffset = static_cast<WORD>(nameStart(path));
    size_t dot = path.find_last_of('.');
    ofn->nFileExtension =
        static_cast<WORD>(dot == std::string::npos || dot < nameStart(path) ? path.size() : dot + 1);
    if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
        sdui::copyText(path.substr(nameStart(path)), ofn->lpstrFileTitle,
                       static_cast<int>(ofn->nMaxFileTitle));
    }
    readCheckButtons(dialog, run);
    if (run.check != nullptr && !run.check(run.context, ofn)) {
        refuse(); // the caller refused: ask again
        return;
    }
    // No file name holds a control character (a line break or a tab pasted with it): a caller that
    // did not refuse such a name itself does not get it.
    const std::string name = path.substr(nameStart(path));
    if (std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F;
        })) {
        MessageBoxA(dialog, (typed + refusalTexts().notValid).c_str(), run.title.c_str(),
                    MB_OK | MB_ICONEXCLAMATION);
        refuse();
        return;
    }
    run.accepted = true;
    run.chosen = path;
    EndDialog(dialog, IDOK);
}

/// The folder list told of a choice: a file chosen fills the name; a double click opens a folder,
/// or takes a file as the answer.
void onFolderListNotice(HWND dialog, FileDialogRun& run, WORD notice) {
    const FolderEntry* entry = chosenEntry(dialog, run);
    if (entry == nullptr || (notice != LBN_SELCHANGE && notice != LBN_DBLCLK))
        return;
    if (entry->kind == FolderEntry::Kind::File) {
        SetDlgItemTextA(dialog, edt1, entry->name.c_str());
        if (notice == LBN_DBLCLK)
            acceptFileName(dialog, run);
        return;
    }
    if (notice == LBN_DBLCLK)
        openFolder(dialog, run, entryFolder(run, *entry));
}

/// For the accept button: with the focus on the list and a folder chosen there, or with the name of
/// a folder typed, the dialog opens that folder (the name field then empty) and answers true; a
/// pattern typed ("*.tif") lists the files it matches and answers true too.
bool openChosenFolder(HWND dialog, FileDialogRun& run) {
    HWND list = GetDlgItem(dialog, lst1);
    if (list != nullptr && GetFocus() == list) {
        const FolderEntry* entry = chosenEntry(dialog, run);
        if (entry != nullptr && entry->kind != FolderEntry::Kind::File) {
            openFolder(dialog, run, entryFolder(run, *entry));
            return true;
        }
        return false;
    }
    std::string typed = SdNativePath(typedName(dialog).c_str());
    if (typed.empty())
        return false;
    if (typed.find_first_of("*?") != std::string::npos && typed.find('/') == std::string::npos) {
        // A pattern typed as the name lists the files it matches, as the system's dialog does.
        run.typedPattern = typed;
        showFolderEntries(dialog, run);
        return true;
    }
    if (!isAbsolute(typed))
        typed = (run.folder == "/" ? run.folder : run.folder + "/") + typed;
    if (!fileExistsAs(typed, true))
        return false;
    std::string folder = std::filesystem::path(typed).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    openFolder(dialog, run, folder);
    SetDlgItemTextA(dialog, edt1, "");
    return true;
}

INT_PTR fileDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* run = reinterpret_cast<FileDialogRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        run = reinterpret_cast<FileDialogRun*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        showFolderChain(dialog, run->folder);
        for (const std::string& type : run->types)
            SendDlgItemMessageA(dialog, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type.c_str()));
        const DWORD index = run->ofn->nFilterIndex;
        if (!run->types.empty())
            SendDlgItemMessageA(dialog, cmb1, CB_SETCURSEL,
                                index >= 1 && index <= run->types.size() ? index - 1 : 0, 0);
        showFolderEntries(dialog, *run);
        // The name the caller put in the buffer, shown without its folder.
        const std::string initial(run->ofn->lpstrFile, strnlen(run->ofn->lpstrFile, run->ofn->nMaxFile));
        SetDlgItemTextA(dialog, edt1, initial.substr(nameStart(initial)).c_str());
        // The field takes no more characters than the caller's buffer has bytes: a name that
        // long still reaches the check below and is said to be too long (the buffer needs its
        // zero too), while typing on past it costs nothing.
        SendDlgItemMessageA(dialog, edt1, EM_LIMITTEXT, run->ofn->nMaxFile, 0);
        // A name pasted with a line break is taken whole, to be refused below (or by the caller):
        // cut at the break, the person would save under a part of it without a word.
        sdui::withWindow(GetDlgItem(dialog, edt1), 0, [](sdui::Window& w) {
            w.control.pasteWhole = true;
            return 0;
        });
        for (DWORD i = 0; i < run->buttonCount; ++i) {
            CheckDlgButton(dialog, static_cast<int>(run->buttons[i].id),
                           run->buttons[i].checked ? BST_CHECKED : BST_UNCHECKED);
        }
        PostMessageA(dialog, kTakeAnswer, 0, 0);
        // The name has the keyboard, all selected, so that typing replaces it.
        if (HWND nameEdit = GetDlgItem(dialog, edt1)) {
            SetFocus(nameEdit);
            SendMessageA(nameEdit, EM_SETSEL, 0, -1);
            return FALSE;
        }
        return TRUE;
    }
    case kTakeAnswer:
        answerFileDialog(dialog);
        return TRUE;
    case kFinishAnswer:
        if (run != nullptr) {
            const sdui::FileDialogAnswer answer = std::move(run->pending);
            run->pending = {};
            finishFileDialogAnswer(dialog, answer, true);
        }
        return TRUE;
    case WM_COMMAND:
        if (run != nullptr && LOWORD(wParam) == cmb2 && HIWORD(wParam) == CBN_SELCHANGE) {
            // A folder above chosen: the dialog goes there. The drop-down list's text is its choice.
            const std::string chosen = fileDialogText(dialog, cmb2);
            if (!chosen.empty() && run->folder != chosen)
                openFolder(dialog, *run, chosen);
            return TRUE;
        }
        if (run != nullptr && LOWORD(wParam) == cmb1 && HIWORD(wParam) == CBN_SELCHANGE) {
            run->typedPattern.clear();
            showFolderEntries(dialog, *run); // another type: the files of that type
            return TRUE;
        }
        if (run != nullptr && LOWORD(wParam) == lst1) {
            onFolderListNotice(dialog, *run, HIWORD(wParam));
            return TRUE;
        }
        if (run == nullptr || HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        if (LOWORD(wParam) == IDOK) {
            // Enter on a folder of the list, or a folder's name typed, opens that folder; any other
            // name is the answer.
            // The dialog stays up as for a refused name: the scripted user's next answer is taken.
            if (openChosenFolder(dialog, *run))
                PostMessageA(dialog, kTakeAnswer, 0, 0);
            else
                acceptFileName(dialog, *run);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL runFileDialog(LPOPENFILENAMEA ofn, bool save, SdFileNameCheck check, void* context,
                   SdFileDialogCheckButton* buttons, DWORD count) {
    tLastError = 0;
    constexpr DWORD kMaxCheckButtons = 8;
    if (ofn == nullptr || ofn->lpstrFile == nullptr || ofn->nMaxFile == 0 ||
        (buttons == nullptr && count > 0) || count > kMaxCheckButtons) {
        tLastError = kDialogFailure;
        return FALSE;
    }
    FileDialogRun state;
    state.ofn = ofn;
    state.save = save;
    state.check = check;
    state.context = context;
    const bool ja = sdui::japaneseUi();
    state.title = ofn->lpstrTitle ? ofn->lpstrTitle
                  : save          ? (ja ? "名前を付けて保存" : "Save As")
                                  : (ja ? "開く" : "Open");
    state.folder = startFolder(ofn->lpstrInitialDir);
    for (auto& [description, pattern] : filterPairs(ofn->lpstrFilter)) {
        state.types.push_back(std::move(description));
        state.patterns.push_back(std::move(pattern));
    }
    state.buttons = buttons;
    state.buttonCount = count;

    sdui::TranscriptEntry entry;
    entry.kind = sdui::TranscriptEntry::Kind::FileDialog;
    entry.caption = state.title;
    entry.flags = ofn->Flags;
    entry.answer = IDCANCEL;
    const size_t index = sdui::ScriptedUser::record(entry);

    HWND owner = ofn->hwndOwner != nullptr && IsWindow(ofn->hwndOwner) ? GetAncestor(ofn->hwndOwner, GA_ROOT)
                                                                       : nullptr;
    const sdui::DialogTemplate t = fileDialogTemplate(state);
    HWND dialog =
        CreateDialogIndirectParamA(nullptr, &t, owner, fileDialogProc, reinterpret_cast<LPARAM>(&state));
    if (dialog == nullptr) {
        tLastError = kDialogFailure;
        return FALSE;
    }
    // Over the middle of the window the person works in, as the system's file dialogs open over
    // their owner, and inside the work area: the window of the owner's own that the window active
    // last belongs to (a scanner's dialog, whose transfer window or message box may be the one
    // active), while it shows; else the one in front. A small main window in a corner, or a
    // transfer window the scanner's dialog put there, is not where the person looks.
    HWND over = owner;
    if (owner != nullptr) {
        auto inView = [dialog](HWND w) {
            return w != nullptr && w != dialog && IsWindowVisible(w) && !IsIconic(w);
        };
        HWND front = GetLastActivePopup(owner);
        if (front == owner || !inView(front) || !sdui::ownedBy(front, owner)) {
            front = nullptr;
            for (HWND w : sdui::topLevelOrder()) {
                if (w == owner)
                    break;
                if (inView(w) && (GetWindowLongA(w, GWL_STYLE) & WS_CAPTION) == WS_CAPTION &&
                    sdui::ownedBy(w, owner)) {
                    front = w;
                    break;
                }
            }
        }
        // Up to the window the owner owns directly: `front` itself, or one of its owners.
        front = sdui::firstUpOwners(front, [owner](HWND w) { return GetWindow(w, GW_OWNER) == owner; });
        if (inView(front))
            over = front;
    }
    RECT made{};
    GetWindowRect(dialog, &made);
    const RECT place = sdui::placeDialog(t.style, over, 0, 0, made.right - made.left, made.bottom - made.top,
                                         sdui::DialogRun::Modal);
    SetWindowPos(dialog, nullptr, place.left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    sdui::runModalLoop(dialog, false, 0);
    if (IsWindow(dialog))
        readCheckButtons(dialog, state);
    // The owner comes back before the dialog goes, so that it can take the activation.
    if (ownerWasEnabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog))
        DestroyWindow(dialog);
    sdui::returnToOwner(owner);
    if (!state.accepted)
        return FALSE;
    sdui::ScriptedUser::setAnswer(index, IDOK, state.chosen);
    return TRUE;
}

} // namespace

extern "C" {

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return runFileDialog(ofn, false, nullptr, nullptr, nullptr, 0);
}
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return runFileDialog(ofn, true, nullptr, nullptr, nullptr, 0);
}
DWORD CommDlgExtendedError() {
    return tLastError;
}
BOOL SdRunFileDialog(LPOPENFILENAMEA ofn, BOOL save, SdFileNameCheck check, void* context) {
    return runFileDialog(ofn, save != FALSE, check, context, nullptr, 0);
}
BOOL SdRunFileDialogEx(LPOPENFILENAMEA ofn, BOOL save, SdFileNameCheck check, void* context,
                       SdFileDialogCheckButton* buttons, DWORD count) {
    return runFileDialog(ofn, save != FALSE, check, context, buttons, count);
}

} // extern "C"
