#include "platform/ui/commdlg.h"

#include "platform/files/WinFiles.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/WindowSystem_internal.h"
#include "platform/ui/ui.h"

#include <cstring>
#include <string>

namespace {

thread_local DWORD tLastError = 0;

std::string folderOf(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut == 0 ? 1 : cut);
}

size_t nameStart(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? 0 : cut + 1;
}

bool exists(const std::string& path, bool folder) {
    DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return false;
    return folder == ((a & FILE_ATTRIBUTE_DIRECTORY) != 0);
}

BOOL run(LPOPENFILENAMEA ofn, bool save, SdFileNameCheck check, void* context) {
    tLastError = 0;
    if (ofn == nullptr || ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
        tLastError = 0xFFFF; // CDERR_DIALOGFAILURE
        return FALSE;
    }
    const std::string title = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open");
    sdui::TranscriptEntry entry;
    entry.kind = sdui::TranscriptEntry::Kind::FileDialog;
    entry.caption = title;
    entry.flags = ofn->Flags;
    entry.answer = IDCANCEL;
    size_t index = sdui::ScriptedUser::record(entry);
    sdui::FileDialogAnswer answer;
    while (sdui::ScriptedUser::takeFileDialogAnswer(answer)) {
        if (answer.cancel)
            break;
        std::string path = answer.path;
        if (answer.filterIndex > 0)
            ofn->nFilterIndex = static_cast<DWORD>(answer.filterIndex);
        if (ofn->lpstrDefExt != nullptr && *ofn->lpstrDefExt != '\0' &&
            path.find('.', nameStart(path)) == std::string::npos) {
            path += std::string(".") + ofn->lpstrDefExt;
        }
        if ((ofn->Flags & OFN_PATHMUSTEXIST) && !exists(folderOf(path), true)) {
            MessageBoxA(ofn->hwndOwner,
                        (path + "\nPath does not exist.\nCheck the path and try again.").c_str(),
                        title.c_str(), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (!save && (ofn->Flags & OFN_FILEMUSTEXIST) && !exists(path, false)) {
            MessageBoxA(ofn->hwndOwner,
                        (path + "\nFile not found.\nCheck the file name and try again.").c_str(),
                        title.c_str(), MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (save && (ofn->Flags & OFN_OVERWRITEPROMPT) && exists(path, false) &&
            MessageBoxA(
                ofn->hwndOwner,
                (path.substr(nameStart(path)) + " already exists.\nDo you want to replace it?").c_str(),
                title.c_str(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
            continue;
        }
        if (path.size() + 1 > ofn->nMaxFile) {
            tLastError = FNERR_BUFFERTOOSMALL;
            return FALSE;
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
        if (check != nullptr && !check(context, ofn))
            continue; // the caller refused: ask again
        sdui::ScriptedUser::setAnswer(index, IDOK, path);
        return TRUE;
    }
    return FALSE;
}

} // namespace

extern "C" {

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return run(ofn, false, nullptr, nullptr);
}
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return run(ofn, true, nullptr, nullptr);
}
DWORD CommDlgExtendedError() {
    return tLastError;
}
BOOL SdRunFileDialog(LPOPENFILENAMEA ofn, BOOL save, SdFileNameCheck check, void* context) {
    return run(ofn, save != FALSE, check, context);
}

} // extern "C"
