#include "common/PathFunctions.h"

#include "platform/files/WinFiles.h"

#include <string>

BOOL PathExists(LPCSTR path) {
    if (path == nullptr)
        return FALSE;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE)
        return FALSE;
    FindClose(find);
    return TRUE;
}

void CreateOneDirectory(LPCSTR path) {
    CreateDirectoryA(path, nullptr);
}

int MakeDirectories(LPCSTR path) {
    if (path == nullptr)
        return 0;
    // The whole path is walked whatever its length: a longer path than a fixed buffer would hold
    // must not overrun it.
    const std::string full(path);
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i] != '\\' && full[i] != '/')
            continue;
        const std::string prefix = full.substr(0, i + 1);
        if (!PathExists(prefix.c_str()))
            CreateOneDirectory(prefix.c_str());
    }
    if (!full.empty() && !PathExists(full.c_str()))
        CreateOneDirectory(full.c_str());
    return 1;
}
