/*
 * Turns a Windows error code, or the kind of entry that holds a name, into the text shown when a
 * save cannot create its file. The texts come from the string table, except the one for numbered
 * names, which is built in code. Messages about a name carry only its last part, those about a
 * folder only the folder. No state is kept between calls.
 */
#include "scandesk/app/CreateFailure.h"

#include "platform/mfc/CString.h"
#include "resources/scandesk/resource.h"
#include "scandesk/app/AppStrings_internal.h"
#include "scandesk/app/SaveFileNames.h"

namespace {

// The name after the last separator.
std::string nameOf(const std::string& path) {
    // Either separator counts: "C:/scans\a.tif" gives "a.tif", and a path that ends in a separator
    // gives an empty name.
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string NumberedNameTooLongText(const std::string& path, int characters) {
    return "ファイル名\"" + nameOf(path) + "\"は、ページ番号を付けると長すぎます。拡張子を除いて" +
           std::to_string(characters) + "文字以内の名前を付けてください。";
}

bool IsNameFailure(DWORD error) {
    // The same two codes share the name message in CreateFailureText, so the two places must stay
    // in step.
    return error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME;
}

std::string NameHolderText(NameHolder holder, const std::string& path) {
    CString text;
    // Every holder but Folder selects the not-a-file text, File and Nothing included, so the
    // caller has to rule those out first.
    text.Format(
        scandesk_app::LoadAppString(holder == NameHolder::Folder ? IDS_NAME_IS_FOLDER : IDS_NAME_NOT_A_FILE),
        nameOf(path).c_str());
    return std::string(text.GetString());
}

std::string ControlCharacterText() {
    return std::string(scandesk_app::LoadAppString(IDS_NAME_CONTROL_CHARACTER).GetString());
}

std::string CreateFailureText(DWORD error, const std::string& path) {
    CString text;
    switch (error) {
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
        text.Format(scandesk_app::LoadAppString(IDS_NAME_TOO_LONG), nameOf(path).c_str());
        break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        // FolderOf answers "." for a bare name, so the message still has a folder to show.
        text.Format(scandesk_app::LoadAppString(IDS_FOLDER_NOT_WRITABLE), FolderOf(path).c_str());
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        text.Format(scandesk_app::LoadAppString(IDS_FOLDER_NOT_FOUND), FolderOf(path).c_str());
        break;
    case ERROR_DISK_FULL:
        text.Format(scandesk_app::LoadAppString(IDS_DISK_FULL), nameOf(path).c_str());
        break;
    case ERROR_FILE_TOO_LARGE:
        text.Format(scandesk_app::LoadAppString(IDS_FILE_TOO_BIG), nameOf(path).c_str());
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        text.Format(scandesk_app::LoadAppString(IDS_NAME_TAKEN), nameOf(path).c_str());
        break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        text.Format(scandesk_app::LoadAppString(IDS_FILE_IN_USE), nameOf(path).c_str());
        break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_TOO_MANY_OPEN_FILES:
        text.Format(scandesk_app::LoadAppString(IDS_NO_RESOURCES), nameOf(path).c_str());
        break;
    default:
        // This format takes two arguments, name then code; the cast pins the variadic argument to
        // unsigned long, which the placeholder in the string table has to match.
        text.Format(scandesk_app::LoadAppString(IDS_CREATE_FAILED), nameOf(path).c_str(),
                    static_cast<unsigned long>(error));
        break;
    }
    return std::string(text.GetString());
}
