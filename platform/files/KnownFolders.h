#pragma once
// Known folders, taken from environment variables so that tests can point them into a
// temporary directory:
//   common and per-user application data  XDG_DATA_HOME, else $HOME/.local/share
//   the user's documents                  XDG_DOCUMENTS_DIR, else $HOME/Documents
//   the Windows (and system) folder       SD_WINDOWS_DIR, else the folder of libplatform.so
//   the temporary folder                  TMPDIR, else /tmp
// Folders are answered in native form without a trailing separator (the temporary path
// keeps one, as Windows gives it).

#include "platform/base/WinError.h"
#include "platform/base/WinTypes.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

extern "C" {
/// Copies the folder of a CSIDL value into path (MAX_PATH bytes); with create, makes it
/// and its missing parents. FALSE for an unknown CSIDL, a missing folder without create,
/// or a path that does not fit.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
/// As SHGetSpecialFolderPathA (CSIDL_FLAG_CREATE in csidl creates); S_OK or E_FAIL.
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
/// The Windows folder; answers its length, or the size needed with the terminator.
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
/// The system folder: the same as the Windows folder here.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
/// The temporary folder with a trailing separator; sizes as GetWindowsDirectoryA.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
/// Makes "<folder>/<up to 3 prefix characters><hex>.TMP". unique 0: a new name is chosen
/// and the empty file created; else that number is used and nothing is created. Answers
/// the number used, 0 on failure. The buffer must hold MAX_PATH bytes.
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR tempFileName);
}
