#pragma once
// What the person is told when a file of a save cannot be created, by the system's reason.

#include <string>

#include "platform/windows.h"
#include "scandesk/app/SaveFileNames.h"

/// The message for `path` that could not be created, the system having answered `error`: a name
/// longer than the file system takes, a folder that takes no file, a folder that is gone, a full
/// disk, a name taken, a file in use, memory or handles run out; any other reason is told as a
/// create that failed, with its code.
std::string CreateFailureText(DWORD error, const std::string& path);

/// The message for a name `path` that fits the file system while the numbered names of its later
/// pages do not: the name (without its extension) may have at most `characters` characters.
std::string NumberedNameTooLongText(const std::string& path, int characters);

/// True for the reasons that lie in the file's name itself, which another name mends.
bool IsNameFailure(DWORD error);

/// The message for a name that something other than a file holds (`holder` Folder or Other): the
/// save cannot write there, and the person is asked for another name.
std::string NameHolderText(NameHolder holder, const std::string& path);

/// The message for a name with a control character (a line break, a tab), which no file may have.
std::string ControlCharacterText();
