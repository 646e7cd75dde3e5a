#include "scandesk/app/SaveFileNames.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/windows.h"

int MakeDefaultFileName(char* buffer, size_t capacity) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u%02u%02u_%02u%02u%02u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const size_t n = std::strlen(text);
    if (buffer == nullptr || n >= capacity)
        return 0;
    std::memcpy(buffer, text, n + 1);
    return 1;
}

SplitPathParts SplitSavePath(const std::string& path) {
    // Every buffer holds the whole path, so no part is cut however deep the folder lies (the
    // runtime's fixed buffers stop a folder at 255 characters).
    const size_t size = path.size() + 1;
    std::vector<char> drive(size), dir(size), fname(size), ext(size);
    SplitPathParts parts;
    if (_splitpath_s(path.c_str(), drive.data(), size, dir.data(), size, fname.data(), size, ext.data(),
                     size) == 0) {
        parts.drive = drive.data();
        parts.dir = dir.data();
        parts.fname = fname.data();
        parts.ext = ext.data();
    }
    return parts;
}

std::string PageFileName(const std::string& path, int page) {
    if (page <= 1)
        return path;
    const SplitPathParts parts = SplitSavePath(path);
    return parts.drive + parts.dir + parts.fname + std::to_string(page) + parts.ext;
}

std::string FolderOf(const std::string& path) {
    const SplitPathParts parts = SplitSavePath(path);
    const std::string folder = parts.drive + parts.dir;
    return folder.empty() ? std::string(".") : folder;
}

std::string DisplayName(std::string path) {
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

NameHolder HolderOfName(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return NameHolder::Folder;
        // A named pipe, a socket or a device (or a link to one) is no file a page can be kept in.
        return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? NameHolder::Other : NameHolder::File;
    }
    HANDLE probe =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        DeleteFileA(path.c_str());
        return NameHolder::Nothing;
    }
    // A name that cannot be made for another reason (a folder that is gone, a name too long) is the
    // create's own failure, which the save tells by its reason.
    return GetLastError() == ERROR_FILE_EXISTS ? NameHolder::Other : NameHolder::Nothing;
}

bool NamesAFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool HasControlCharacter(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}
