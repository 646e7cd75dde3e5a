#pragma once
// Profile (ini) functions with Windows semantics over UTF-8 text files with `\n` line ends
// (`\r\n` files are read, and keep their line ends when written). A file name without a
// folder lies in the Windows folder. Sections and keys compare without regard to case.

#include "platform/base/WinTypes.h"

extern "C" {
/// Copies the key's value (trimmed, enclosing quotes removed) or, when the file, section or
/// key is absent, the default (null: "") without trailing blanks. The text is cut to
/// size - 1 bytes (never inside a UTF-8 character); answers the bytes copied. A null key
/// lists the section's keys, a null section the section names: each name followed by a
/// 0 and the list by another, cut to fit with an answer of size - 2.
/// Last error: ERROR_FILE_NOT_FOUND when the file is absent, ERROR_MORE_DATA when cut.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName);
/// The leading integer of the key's value: blanks skipped, an optional sign, decimal digits
/// (or hexadecimal after "0x"), the rest ignored; a value without digits gives 0. An absent
/// file, section or key, or an empty value, gives the default. A number that does not fit in
/// 32 bits (above 0xFFFFFFFF, or below INT_MIN) is never wrapped: it gives the default, a line
/// on the standard error stream and the last error ERROR_INVALID_DATA.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName);
/// Writes "key=value": a key present gets the value in its own line (its spelling kept),
/// a new key goes after the last entry of its section, a new section is appended at the
/// end of the file (which is created when absent; its folder must exist). A null value removes the key, a
/// null key the section. Section, key or value with a line break, a key with '=' or starting with
/// ';' or '[', and a section with ']' are refused with ERROR_INVALID_PARAMETER.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);
/// The section's entries as "key=value" strings, each followed by a 0, the list by another;
/// cut lists answer size - 2.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName);
/// The section names, as GetPrivateProfileStringA with a null section.
DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName);
/// Replaces the section's entries with a double-0-terminated list of "key=value" strings.
BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR entries, LPCSTR fileName);

/// UTF-16 forms: sizes and answers count UTF-16 units.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

/// The same calls on "win.ini" in the Windows folder.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue);
BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);
}
