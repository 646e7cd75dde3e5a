#include "common/LanguageLibrary.h"

#include "platform/files/SplitPath.h"
#include "platform/files/WinFiles.h"
#include "platform/modules/modules.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

constexpr size_t kPatternMax = 260; // the name pattern, terminator included
constexpr size_t kCodePageNameMax = 272;
constexpr UINT kJapaneseCodePage = 932;

std::atomic<HINSTANCE> g_languageLibrary{nullptr};

// Fills each "%s" of `format` with the next argument in turn; "%%" gives "%". Anything else is
// copied as it is, so a folder name holding "%" can never act as a conversion.
std::string fillPattern(const std::string& format, std::initializer_list<const char*> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next != args.end())
                out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string escapePercent(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '%')
            out += '%';
    }
    return out;
}

} // namespace

HINSTANCE LoadCodePageLanguageLibrary(LPCSTR prefix, LPCSTR format) {
    if (format == nullptr)
        return nullptr;
    const char* abbreviation = nullptr;
    switch (GetACP()) {
    case 936:
        abbreviation = "CHS";
        break;
    case 949:
        abbreviation = "KOR";
        break;
    case 950:
        abbreviation = "CHT";
        break;
    default:
        return nullptr; // 932, 1252 and every other code page have no library of their own
    }
    const std::string name = fillPattern(format, {prefix ? prefix : "", abbreviation});
    if (name.size() >= kCodePageNameMax)
        return nullptr;
    return LoadLibraryA(name.c_str());
}

BOOL LoadLanguageLibrary(HMODULE module, BOOL probeCodePage, BOOL* found, HINSTANCE* library,
                         BOOL makeResourceHandle) {
    if (found)
        *found = FALSE;
    if (library)
        *library = nullptr;

    // 1. The module's file, in its long form when there is one.
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return FALSE;
    char longPath[MAX_PATH];
    n = GetLongPathNameA(path, longPath, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        std::memcpy(path, longPath, n + 1);

    // 2. Folder and stem of the module followed by "%s.dll".
    char drive[_MAX_DRIVE], dir[_MAX_DIR], stem[_MAX_FNAME], ext[_MAX_EXT];
    if (_splitpath_s(path, drive, sizeof drive, dir, sizeof dir, stem, sizeof stem, ext, sizeof ext) != 0)
        return FALSE;
    if (stem[0] == '\0')
        return FALSE; // no file name to build on
    const std::string pattern = escapePercent(drive) + escapePercent(dir) + escapePercent(stem) + "%s.dll";
    if (pattern.size() >= kPatternMax)
        return FALSE;

    HINSTANCE result = nullptr;
    // 3. The library of the ANSI code page.
    if (probeCodePage)
        result = LoadCodePageLanguageLibrary("", ("%s" + pattern).c_str());
    // 4. The libraries of the user-interface languages, except under the Japanese code page.
    if (result == nullptr && GetACP() != kJapaneseCodePage)
        result = AfxLoadLangResourceDLL(pattern.c_str());
    // 5. A Japanese user interface keeps the program's own resources; any other falls back to English.
    if (result == nullptr) {
        if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE)
            return TRUE;
        result = LoadLibraryA(fillPattern(pattern, {"ENU"}).c_str());
        if (result == nullptr)
            return TRUE;
    }
    // 6. Report, and on request make it the resource module.
    if (makeResourceHandle) {
        AfxSetResourceHandle(result);
        g_languageLibrary.store(result);
    }
    if (found)
        *found = TRUE;
    if (library)
        *library = result;
    return TRUE;
}

HINSTANCE GetLanguageLibrary() {
    return g_languageLibrary.load();
}
