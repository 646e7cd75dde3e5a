#pragma once
// Version, user, language, time and small arithmetic of the platform.

#include "platform/base/WinTypes.h"

#include <string>

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_CHINESE = 0x04;
constexpr WORD LANG_GERMAN = 0x07;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_SPANISH = 0x0a;
constexpr WORD LANG_FRENCH = 0x0c;
constexpr WORD LANG_ITALIAN = 0x10;
constexpr WORD LANG_JAPANESE = 0x11;
constexpr WORD LANG_KOREAN = 0x12;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;
constexpr WORD SUBLANG_CHINESE_TRADITIONAL = 0x01;
constexpr WORD SUBLANG_CHINESE_SIMPLIFIED = 0x02;

inline LANGID MAKELANGID(WORD primary, WORD sub) {
    return static_cast<LANGID>((sub << 10) | primary);
}
inline WORD PRIMARYLANGID(LANGID id) {
    return static_cast<WORD>(id & 0x3ff);
}
inline WORD SUBLANGID(LANGID id) {
    return static_cast<WORD>(id >> 10);
}
inline LCID MAKELCID(LANGID id, WORD sort) {
    return (static_cast<DWORD>(sort) << 16) | id;
}
inline LANGID LANGIDFROMLCID(LCID lcid) {
    return static_cast<LANGID>(lcid & 0xFFFF);
}

constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x00000003;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x00000059;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x0000005A;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x00001001;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

extern "C" {
/// Fills a 148-byte (or 156-byte extended) version record: Windows NT 6.1 build 7601,
/// "Service Pack 1", unless configured. Fails with ERROR_INVALID_PARAMETER when the
/// record's size field is neither.
BOOL GetVersionExA(LPOSVERSIONINFOA info);
/// Packed version: major in the low byte, minor in the next, build in the high word.
DWORD GetVersion();
/// The login name of the user. *size holds the buffer size in bytes and receives the
/// length including the terminator; a small buffer fails with ERROR_INSUFFICIENT_BUFFER.
BOOL GetUserNameA(LPSTR buffer, LPDWORD size);
/// The host name, as GetUserNameA but *size receives the length without the terminator.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);

/// The user-interface language, from LANG (ja… Japanese, en… English US, zh_CN, zh_TW,
/// ko, de, fr, it, es; anything else English US) unless configured with SdSetUILanguage.
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
LCID GetThreadLocale();
/// Locale texts: LOCALE_SABBREVLANGNAME ("ENU", "JPN", "CHS", …), LOCALE_SISO639LANGNAME,
/// LOCALE_SISO3166CTRYNAME, LOCALE_SENGLANGUAGE, LOCALE_IDEFAULTANSICODEPAGE. Answers
/// the characters written including the terminator (the size needed when size is 0), or 0.
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);

void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
/// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();

/// (number × numerator) / denominator with a 64-bit intermediate, rounded half away
/// from zero; -1 when the denominator is 0 or the result does not fit 32 bits.
int MulDiv(int number, int numerator, int denominator);

/// Answers the value of an environment variable as GetEnvironmentVariable does: the
/// length without terminator when it fits, else the size needed; 0 with
/// ERROR_ENVVAR_NOT_FOUND when unset.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

/// Test configuration: the version record GetVersionExA answers; null restores NT 6.1.
void SdSetVersionInfo(const OSVERSIONINFOA* info);
/// Test configuration: the user-interface language; 0 returns to LANG.
void SdSetUILanguage(LANGID language);
}

/// The folder for this user's runtime objects (lock files, socket names): XDG_RUNTIME_DIR, else
/// TMPDIR, else /tmp; the first that is set and writable.
std::string SdRuntimeFolder();
