/*
 * Answers Windows-style queries about version, user, host, language, time and environment from
 * POSIX calls. Version and UI language can be overridden through SdSetVersionInfo and
 * SdSetUILanguage; without an override a built-in version and the LANG variable apply. The
 * language and locale getters go through GetUserDefaultUILanguage, and GetLocaleInfoA looks its
 * result up in one table. Time conversions meet in a 64-bit count of 100 ns units, which helpers
 * split into and join from the two halves of a FILETIME.
 */
#include "platform/base/SystemInfo.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/WinError.h"

namespace {

// Guards the flag and the structure together, so that a reader never sees one without the other.
std::mutex g_versionLock;
bool g_versionConfigured = false;
OSVERSIONINFOA g_version;

OSVERSIONINFOA defaultVersion() {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = 6;
    v.dwMinorVersion = 1;
    v.dwBuildNumber = 7601;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(v.szCSDVersion, "Service Pack 1");
    return v;
}

// Returns a copy, so callers work on a consistent version after the lock is released.
OSVERSIONINFOA currentVersion() {
    std::lock_guard<std::mutex> guard(g_versionLock);
    return g_versionConfigured ? g_version : defaultVersion();
}

// Zero means that no language is configured and LANG decides.
std::atomic<LANGID> g_uiLanguage{0};

struct LanguageRow {
    const char* prefix; // start of LANG, lower case
    LANGID id;
    const char* abbreviation;
    const char* iso639;
    const char* iso3166;
    const char* english;
    const char* ansiCodePage;
};

// Most specific prefixes first.
constexpr LanguageRow kLanguages[] = {
    {"ja", 0x0411, "JPN", "ja", "JP", "Japanese", "932"},
    {"zh_tw", 0x0404, "CHT", "zh", "TW", "Chinese (Traditional)", "950"},
    {"zh_hk", 0x0404, "CHT", "zh", "TW", "Chinese (Traditional)", "950"},
    {"zh", 0x0804, "CHS", "zh", "CN", "Chinese (Simplified)", "936"},
    {"ko", 0x0412, "KOR", "ko", "KR", "Korean", "949"},
    {"de", 0x0407, "DEU", "de", "DE", "German", "1252"},
    {"fr", 0x040C, "FRA", "fr", "FR", "French", "1252"},
    {"it", 0x0410, "ITA", "it", "IT", "Italian", "1252"},
    {"es", 0x0C0A, "ESN", "es", "ES", "Spanish", "1252"},
    {"en_gb", 0x0809, "ENG", "en", "GB", "English", "1252"},
    {"en", 0x0409, "ENU", "en", "US", "English", "1252"},
};
constexpr LANGID kEnglishUs = 0x0409;

LANGID languageFromEnvironment() {
    const char* lang = std::getenv("LANG");
    if (lang == nullptr)
        return kEnglishUs;
    std::string value(lang);
    for (char& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "zh_TW.UTF-8" has become "zh_tw.utf-8" and meets the "zh_tw" row before the shorter "zh"
    // would catch it. Values that match no prefix, such as "C" or an empty string, end as US
    // English.
    for (const LanguageRow& row : kLanguages)
        if (value.rfind(row.prefix, 0) == 0)
            return row.id;
    return kEnglishUs;
}

// Tries the exact language first, then the first row with the same primary language: 0x0C07 has no
// row, but its primary part 0x07 leads to the German one. Null when neither matches.
const LanguageRow* rowOf(LANGID id) {
    for (const LanguageRow& row : kLanguages)
        if (row.id == id)
            return &row;
    for (const LanguageRow& row : kLanguages)
        if (PRIMARYLANGID(row.id) == PRIMARYLANGID(id))
            return &row;
    return nullptr;
}

// Copies text to a Windows-style counted buffer: answers the size written including the
// terminator, or the size needed when size is 0; 0 with ERROR_INSUFFICIENT_BUFFER.
int copyCounted(const std::string& text, LPSTR data, int size) {
    int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    if (data == nullptr || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, text.c_str(), static_cast<size_t>(needed));
    return needed;
}

void toSystemTime(const std::tm& tm, long milliseconds, SYSTEMTIME* out) {
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
    // from 1. Both number the weekdays from Sunday as 0.
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(milliseconds);
}

// FILETIME counts 100 ns from 1601-01-01; Unix time counts from 1970-01-01.
constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;

int64_t fileTimeValue(const FILETIME* ft) {
    // The high half is widened before the shift, as shifting a 32-bit value by 32 would be
    // undefined.
    return static_cast<int64_t>((static_cast<uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime);
}

void setFileTime(int64_t value, FILETIME* ft) {
    ft->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(value) >> 32);
}

} // namespace

extern "C" {

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    // The caller states through the size field which of the two structures it passes, so the field
    // must be set before the call.
    if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) &&
                            info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXA))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD size = info->dwOSVersionInfoSize;
    OSVERSIONINFOA v = currentVersion();
    // The copy below overwrites the whole basic structure, so the caller's own size is put in
    // first to survive it.
    v.dwOSVersionInfoSize = size;
    std::memcpy(info, &v, sizeof v);
    if (size == sizeof(OSVERSIONINFOEXA)) {
        auto* ex = reinterpret_cast<LPOSVERSIONINFOEXA>(info);
        // The prefix is 13 characters long, so "Service Pack 1" leaves "1" and gives 1. Text
        // without the prefix gives 0.
        ex->wServicePackMajor = static_cast<WORD>(
            std::strncmp(v.szCSDVersion, "Service Pack ", 13) == 0 ? std::atoi(v.szCSDVersion + 13) : 0);
        ex->wServicePackMinor = 0;
        ex->wSuiteMask = 0x100; // single user
        ex->wProductType = 1;   // workstation
        ex->wReserved = 0;
    }
    return TRUE;
}

DWORD GetVersion() {
    OSVERSIONINFOA v = currentVersion();
    DWORD build = v.dwPlatformId == VER_PLATFORM_WIN32_NT ? (v.dwBuildNumber & 0x7FFF)
                                                          : (0x8000 | (v.dwBuildNumber & 0x7FFF));
    // Major version in the low byte, minor in the next, build in the high word: 6.1 build 7601
    // gives 0x1DB10106. Platforms other than NT have the top bit set through the 0x8000 above.
    return (v.dwMajorVersion & 0xFF) | ((v.dwMinorVersion & 0xFF) << 8) | (build << 16);
}

void SdSetVersionInfo(const OSVERSIONINFOA* info) {
    std::lock_guard<std::mutex> guard(g_versionLock);
    g_versionConfigured = info != nullptr;
    if (info != nullptr) {
        g_version = *info;
        // Forces a terminator, because GetVersionExA reads this field as a C string.
        g_version.szCSDVersion[sizeof g_version.szCSDVersion - 1] = 0;
    }
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string name;
    struct passwd pw;
    struct passwd* found = nullptr;
    char scratch[4096];
    // The account database comes first, then USER, then the numeric user id, so a name is found
    // even for an id without an account entry.
    if (getpwuid_r(getuid(), &pw, scratch, sizeof scratch, &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
        name = found->pw_name;
    else if (const char* user = std::getenv("USER"))
        name = user;
    else
        name = std::to_string(getuid());
    // The size includes the terminator and is reported both on success and when the buffer is too
    // small, unlike in GetComputerNameA.
    DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), needed);
    *size = needed;
    return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    char host[256] = {};
    // The array starts zeroed and its last byte is withheld from the call, so a name that gets cut
    // is still terminated.
    if (gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "localhost");
    std::string name(host);
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The failing path reports the size with the terminator, the successful one the length without
    // it. A buffer of 5 for "HOST" is enough and gets 4 back.
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

// LANG is read again on each call while nothing is configured, so a change to it shows at once.
LANGID GetUserDefaultUILanguage() {
    LANGID configured = g_uiLanguage.load();
    return configured != 0 ? configured : languageFromEnvironment();
}
LANGID GetSystemDefaultUILanguage() {
    return GetUserDefaultUILanguage();
}
LANGID GetUserDefaultLangID() {
    return GetUserDefaultUILanguage();
}
LANGID GetSystemDefaultLangID() {
    return GetUserDefaultUILanguage();
}
LCID GetUserDefaultLCID() {
    return MAKELCID(GetUserDefaultUILanguage(), 0);
}
LCID GetSystemDefaultLCID() {
    return GetUserDefaultLCID();
}
LCID GetThreadLocale() {
    return GetUserDefaultLCID();
}

void SdSetUILanguage(LANGID language) {
    g_uiLanguage.store(language);
}

// Resolves the locale to a table row and copies one text from it. A size of 0 asks for the space
// needed: "JPN" answers 4 with its terminator.
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
    if (size < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    LANGID id = (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == 0)
                    ? GetUserDefaultUILanguage()
                    : LANGIDFROMLCID(locale);
    const LanguageRow* row = rowOf(id);
    if (row == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only the low word names the item; option bits in the high word are ignored.
    switch (type & 0xFFFF) {
    case LOCALE_SABBREVLANGNAME:
        return copyCounted(row->abbreviation, data, size);
    case LOCALE_SISO639LANGNAME:
        return copyCounted(row->iso639, data, size);
    case LOCALE_SISO3166CTRYNAME:
        return copyCounted(row->iso3166, data, size);
    case LOCALE_SENGLANGUAGE:
        return copyCounted(row->english, data, size);
    case LOCALE_IDEFAULTANSICODEPAGE:
        return copyCounted(row->ansiCodePage, data, size);
    default:
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
}

void GetLocalTime(LPSYSTEMTIME time) {
    if (time == nullptr)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    toSystemTime(tm, ts.tv_nsec / 1000000, time);
}

void GetSystemTime(LPSYSTEMTIME time) {
    if (time == nullptr)
        return;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    toSystemTime(tm, ts.tv_nsec / 1000000, time);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    // With the top bit set the count would turn negative as a signed 64-bit value.
    if (fileTime == nullptr || systemTime == nullptr || (fileTime->dwHighDateTime & 0x80000000u) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t value = fileTimeValue(fileTime) - kUnixEpochIn100ns;
    // Rounds down also before 1970, so that the rest is never negative. A value of -1 gives second
    // -1 and rest 9999999, which is 999 ms into the last second of 1969; plain division would give
    // second 0 and a negative rest.
    int64_t seconds = value >= 0 ? value / 10000000 : -((-value + 9999999) / 10000000);
    int64_t rest = value - seconds * 10000000;
    time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    toSystemTime(tm, static_cast<long>(rest / 10000), systemTime);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime) {
    // The lower limit for the year keeps the result from going below zero, as FILETIME starts in
    // 1601. wDayOfWeek is not read.
    if (st == nullptr || fileTime == nullptr || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
        st->wDay > 31 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 ||
        st->wYear < 1601) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::tm tm{};
    tm.tm_year = st->wYear - 1900;
    tm.tm_mon = st->wMonth - 1;
    tm.tm_mday = st->wDay;
    tm.tm_hour = st->wHour;
    tm.tm_min = st->wMinute;
    tm.tm_sec = st->wSecond;
    // timegm takes the fields as UTC, so the result does not depend on the time zone of the
    // process.
    time_t t = timegm(&tm);
    setFileTime(static_cast<int64_t>(t) * 10000000 + kUnixEpochIn100ns + st->wMilliseconds * 10000LL,
                fileTime);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
    if (fileTime == nullptr || localFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t value = fileTimeValue(fileTime);
    time_t t = static_cast<time_t>((value - kUnixEpochIn100ns) / 10000000);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The offset is the one in force at the file's own time, daylight saving included. It is added
    // to the full value, so fractions of a second survive; one hour east adds 36000000000.
    setFileTime(value + static_cast<int64_t>(tm.tm_gmtoff) * 10000000, localFileTime);
    return TRUE;
}

ULONGLONG GetTickCount64() {
    struct timespec ts;
    // The monotonic clock does not jump when the system time is set, so differences between ticks
    // stay meaningful.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<ULONGLONG>(ts.tv_sec) * 1000 + static_cast<ULONGLONG>(ts.tv_nsec / 1000000);
}

DWORD GetTickCount() {
    // Keeps the low 32 bits, which wrap after about 49.7 days; an unsigned difference of two ticks
    // still comes out right across one wrap.
    return static_cast<DWORD>(GetTickCount64());
}

DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(syscall(SYS_gettid));
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    int64_t product = static_cast<int64_t>(number) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    uint64_t p = product < 0 ? static_cast<uint64_t>(-product) : static_cast<uint64_t>(product);
    uint64_t d = denominator < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(denominator))
                                 : static_cast<uint64_t>(denominator);
    // Adding half the divisor to the magnitudes rounds halves away from zero: -7 * 1 / 2 becomes
    // (7 + 1) / 2 = 4 and, with the sign back, -4.
    uint64_t q = (p + d / 2) / d;
    // A result too large for int answers -1, as a zero denominator does, so callers cannot tell
    // these from a true -1.
    if (q > 0x7FFFFFFFu)
        return -1;
    return negative ? -static_cast<int>(q) : static_cast<int>(q);
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* value = name ? std::getenv(name) : nullptr;
    if (value == nullptr) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    size_t n = std::strlen(value);
    // A return value of at least size means that nothing was copied and tells the space needed
    // with the terminator; a smaller one is the length copied without it. The last error is left
    // alone here.
    if (buffer == nullptr || size < n + 1)
        return static_cast<DWORD>(n + 1);
    std::memcpy(buffer, value, n + 1);
    return static_cast<DWORD>(n);
}

} // extern "C"

std::string SdRuntimeFolder() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        // A variable that is unset, empty or names a place this process cannot write to is passed
        // over, and the next one is tried.
        if (value != nullptr && value[0] != 0 && access(value, W_OK) == 0)
            return value;
    }
    return "/tmp";
}
