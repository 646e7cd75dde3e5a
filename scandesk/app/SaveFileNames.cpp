#include "scandesk/app/SaveFileNames.h"

#include <cstdio>
#include <cstring>
#include <ctime>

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

std::string PageFileName(const std::string& path, int page) {
    if (page <= 1)
        return path;
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    _splitpath(path.c_str(), drive, dir, fname, ext);
    return std::string(drive) + dir + fname + std::to_string(page) + ext;
}

std::string FolderOf(const std::string& path) {
    char drive[_MAX_DRIVE] = {}, dir[_MAX_DIR] = {}, fname[_MAX_FNAME] = {}, ext[_MAX_EXT] = {};
    _splitpath(path.c_str(), drive, dir, fname, ext);
    const std::string folder = std::string(drive) + dir;
    return folder.empty() ? std::string(".") : folder;
}
