#pragma once
// Conversions from POSIX file status to Windows attributes and times; shared by the
// attribute and find calls of this folder.

#include <sys/stat.h>

#include <string>

#include "platform/base/WinTypes.h"

/// Windows attributes of a status: FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_DEVICE
/// for what is neither a file nor a folder (a device, a named pipe, a socket), else
/// FILE_ATTRIBUTE_ARCHIVE; with FILE_ATTRIBUTE_READONLY when nobody may write.
DWORD SdAttributesOf(const struct stat& st);
/// A FILETIME from a POSIX time.
FILETIME SdFileTimeOf(const struct timespec& ts);
/// Last error for a path that could not be reached: ERROR_PATH_NOT_FOUND when its folder
/// is missing, ERROR_FILE_NOT_FOUND when only the last component is, else from errno.
void SdSetLastErrorForPath(const std::string& nativePath, int errnoValue);
