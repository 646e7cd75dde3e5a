#pragma once
// File names of a save: the default name offered by the save dialog and the numbered names of
// the later pages of single-page formats.

#include <cstddef>
#include <string>

/// The local time as "%Y%m%d_%H%M%S" copied into `buffer` when it fits `capacity` with its
/// terminator (answers 1); otherwise the buffer stays unchanged (answers 0).
int MakeDefaultFileName(char* buffer, size_t capacity);

/// The drive, folder (with its trailing separator), name and extension of `path`, as the usual
/// split gives them but of any length.
struct SplitPathParts {
    std::string drive, dir, fname, ext;
};
SplitPathParts SplitSavePath(const std::string& path);

/// Page 1 (and 0) give `path` itself; a later page the path with its number inserted before the
/// extension ("a.tif", page 2: "a2.tif").
std::string PageFileName(const std::string& path, int page);

/// The folder of `path` with its trailing separator (drive and folder as the usual split gives
/// them), "." for a bare name.
std::string FolderOf(const std::string& path);

/// The name after the last backslash, once forward slashes are turned into backslashes: how a
/// message names a file of the save.
std::string DisplayName(std::string path);

/// What holds a name in its folder.
enum class NameHolder {
    Nothing, ///< no entry: a file can be made under the name
    File,    ///< a file (the overwrite question decides)
    Folder,  ///< a folder: no file can take its name
    Other,   ///< an entry that is neither (a link that leads nowhere, a named pipe, a socket, a
             ///< device): no file can take its name
};
/// What holds `path`. A name that reads as free is tried by making it (and removing it again at
/// once): an entry the system cannot tell the kind of, a link that leads nowhere, still refuses a
/// new file.
NameHolder HolderOfName(const std::string& path);

/// True while `path` names a file (not a folder, a pipe or a device): false once the file or its
/// folder went.
bool NamesAFile(const std::string& path);

/// True when the name after the last separator has a control character (a byte below 0x20, or
/// 0x7F): a line break or a tab pasted with the name, which no file name may hold.
bool HasControlCharacter(const std::string& path);
