#pragma once
// Win32 file calls over POSIX descriptors. Paths accept `\` and `/` alike. Share modes are
// enforced between the handles of this process (a second open that the first one's share
// mode does not allow fails with ERROR_SHARING_VIOLATION, and so does deleting or moving a
// file that is open without FILE_SHARE_DELETE); other processes are not restrained. File
// names are case-sensitive, as Linux makes them.

#include "platform/base/KernelObject.h"
#include "platform/base/WinTypes.h"

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
typedef ULARGE_INTEGER* PULARGE_INTEGER;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0, GetFileExMaxInfoLevel = 1 };

extern "C" {
/// Opens or creates a file. Dispositions CREATE_NEW (fails with ERROR_FILE_EXISTS),
/// CREATE_ALWAYS, OPEN_EXISTING (ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND), OPEN_ALWAYS,
/// TRUNCATE_EXISTING (needs GENERIC_WRITE). CREATE_ALWAYS and OPEN_ALWAYS on an existing
/// file succeed with last error ERROR_ALREADY_EXISTS, else 0. A folder opens only with
/// FILE_FLAG_BACKUP_SEMANTICS (else ERROR_ACCESS_DENIED). INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
/// Reads up to toRead bytes; at the end of the file succeeds with *read 0. Overlapped I/O is refused.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
/// Writes all bytes; ERROR_ACCESS_DENIED on a handle opened without write access.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
/// Moves the file pointer. Without distanceHigh the distance is a signed 32-bit value.
/// Answers the low 32 bits of the new position; INVALID_SET_FILE_POINTER with
/// ERROR_NEGATIVE_SEEK before the start (pointer unchanged) or ERROR_INVALID_HANDLE.
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
/// 64-bit form of SetFilePointer; the new position goes to *newPosition when given.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
/// Low 32 bits of the size (high part in *sizeHigh); INVALID_FILE_SIZE with an error on failure.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
/// The whole size; FALSE with ERROR_INVALID_HANDLE for a handle that is no open file.
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
/// Cuts or extends the file at the current pointer.
BOOL SetEndOfFile(HANDLE file);
/// Writes the file's data through to the disk; ERROR_ACCESS_DENIED without write access.
BOOL FlushFileBuffers(HANDLE file);
/// FILE_TYPE_DISK for every open file handle; FILE_TYPE_UNKNOWN with ERROR_INVALID_HANDLE otherwise.
DWORD GetFileType(HANDLE file);

/// Deletes a file; ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED for a folder, ERROR_SHARING_VIOLATION while open
/// unshared.
BOOL DeleteFileA(LPCSTR name);
BOOL DeleteFileW(LPCWSTR name);
/// Renames or moves a file or folder; never replaces an existing target (ERROR_ALREADY_EXISTS).
BOOL MoveFileA(LPCSTR existing, LPCSTR target);
BOOL MoveFileW(LPCWSTR existing, LPCWSTR target);
/// MoveFile with MOVEFILE_REPLACE_EXISTING (replaces a file, never a folder) and
/// MOVEFILE_COPY_ALLOWED (copies and deletes across file systems).
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
/// Copies a file's contents and permissions; with failIfExists an existing target gives ERROR_FILE_EXISTS.
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
/// Creates one folder; ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND when its parent is
/// missing.
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
/// Removes an empty folder; ERROR_DIR_NOT_EMPTY otherwise.
BOOL RemoveDirectoryA(LPCSTR name);
/// FILE_ATTRIBUTE_DIRECTORY for folders; files have FILE_ATTRIBUTE_ARCHIVE, plus
/// FILE_ATTRIBUTE_READONLY without write permission. INVALID_FILE_ATTRIBUTES when absent.
DWORD GetFileAttributesA(LPCSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
/// Only FILE_ATTRIBUTE_READONLY has an effect (removes or restores write permission).
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes);
BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);

/// The space of the disk that holds `folder` (a folder, or a file on the disk; null is the
/// current folder): the bytes free to this user, the disk's size and all its free bytes. Any
/// of the three may be null. ERROR_PATH_NOT_FOUND when the folder is missing.
BOOL GetDiskFreeSpaceExA(LPCSTR folder, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes);

/// Starts a search. The last component may hold `*` and `?` (matched without regard to
/// case; "*.*" matches every name). A name without wildcards finds that entry. A name
/// ending in a separator finds nothing. Entries come sorted by name, "." and ".." included
/// when they match. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no match) or
/// ERROR_PATH_NOT_FOUND (no such folder).
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
/// Next entry; FALSE with ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
/// Ends a search; FALSE with ERROR_INVALID_HANDLE for a handle that is no search.
BOOL FindClose(HANDLE find);

/// The current folder in native form, without a trailing separator. Answers its length,
/// or the size needed including the terminator when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
/// Changes the current folder; ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when it is absent.
BOOL SetCurrentDirectoryA(LPCSTR path);
/// The absolute native form of a path; *filePart (when given) points at its last component.
/// Sizes as GetCurrentDirectoryA.
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);
/// Long and short names are the same here: copies the path when it exists, else 0 with
/// ERROR_FILE_NOT_FOUND. Sizes as GetCurrentDirectoryA.
DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size);
DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size);
}
