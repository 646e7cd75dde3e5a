#include "netsource/core/SourceFolders.h"

namespace {

/// The path without one trailing separator; a separator that is the trail byte of a double-byte
/// character is part of that character and stays.
std::string withoutTrailingSeparator(const std::string& path) {
    if (path.empty() || (path.back() != '\\' && path.back() != '/'))
        return path;
    const char* start = path.c_str();
    const char* last = start + path.size() - 1;
    const char* previous = CharPrevA(start, last);
    if (previous != last && previous + 1 != last)
        return path; // the separator byte ends a double-byte character
    return path.substr(0, path.size() - 1);
}

/// The parent folder, or "" when the path has none.
std::string parentOf(const std::string& path) {
    std::string::size_type cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

/// For a parent: 0 when it is a folder or was created, 183 when a file holds its name.
DWORD ensureParent(const std::string& path, LPSECURITY_ATTRIBUTES attributes) {
    DWORD found = GetFileAttributesA(path.c_str());
    if (found != INVALID_FILE_ATTRIBUTES)
        return (found & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_ALREADY_EXISTS;
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        return error;
    DWORD result = CreateDirectoryRecursive(path, attributes);
    return result == ERROR_ALREADY_EXISTS ? 0 : result;
}

} // namespace

DWORD CreateDirectoryRecursive(const std::string& path, LPSECURITY_ATTRIBUTES attributes) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ERROR_ALREADY_EXISTS;
    std::string folder = withoutTrailingSeparator(path);
    std::string parent = parentOf(folder);
    // A bare drive ("C:") or the root needs no creation.
    if (!parent.empty() && parent.back() != ':') {
        DWORD result = ensureParent(parent, attributes);
        if (result != 0)
            return result;
    }
    if (!CreateDirectoryA(folder.c_str(), attributes)) {
        DWORD error = GetLastError();
        return error == ERROR_ALREADY_EXISTS ? ERROR_ALREADY_EXISTS : error;
    }
    return 0;
}
