#pragma once
// Windows-form paths on Linux. System code keeps `\` separators and names built with
// _splitpath; every file call of the platform maps them to native form here.

#include <string>

#include "platform/base/WinTypes.h"

/// Native form of a path: every `\` becomes `/`. Null gives "".
std::string SdNativePath(const char* path);
/// As SdNativePath, for a UTF-16 path (converted to UTF-8).
std::string SdNativePath(const WCHAR* path);
/// The folder holding `path`: what lies before its last separator (`\` or `/`), the root for a
/// name in the root, and "." (the current folder) for a bare name.
std::string SdFolderOf(const std::string& path);
/// True for `\` and `/`.
inline bool SdIsPathSeparator(char c) {
    return c == '\\' || c == '/';
}
