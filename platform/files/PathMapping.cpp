/*
 * Rewrites path text only, without touching the file system; the UTF-16 form converts to UTF-8 and
 * then hands over to the byte form.
 */
#include "platform/files/PathMapping.h"

#include "platform/base/CodePage.h"

std::string SdNativePath(const char* path) {
    if (path == nullptr)
        return std::string();
    std::string native(path);
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

std::string SdNativePath(const WCHAR* path) {
    if (path == nullptr)
        return std::string();
    std::string utf8 = SdUtf16ToUtf8(path);
    return SdNativePath(utf8.c_str());
}

std::string SdFolderOf(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos)
        return ".";
    // A cut at 0 means the root: "/a" gives "/", while "/a/b" gives "/a".
    return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}
