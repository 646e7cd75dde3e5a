#pragma once
// Folder creation for the source's settings folders.

#include <string>

#include "platform/windows.h"

/// Creates `path` with its missing parents. Answers 0 when it was created, ERROR_ALREADY_EXISTS
/// (183) when it existed already, or the Windows error of the creation that failed.
DWORD CreateDirectoryRecursive(const std::string& path, LPSECURITY_ATTRIBUTES attributes);
