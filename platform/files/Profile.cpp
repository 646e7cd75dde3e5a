#include "platform/files/Profile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/IniDocument.h"
#include "platform/files/KnownFolders.h"
#include "platform/files/PathMapping.h"

// Reads and writes of profile files are serialised within the process.
std::mutex& SdProfileFileLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::string SdProfileFilePath(const char* fileName) {
    std::string native = SdNativePath(fileName);
    if (native.find('/') != std::string::npos)
        return native;
    char folder[MAX_PATH];
    UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return native;
    return std::string(folder) + "/" + native;
}

namespace {

std::mutex& profileLock() {
    return SdProfileFileLock();
}

std::string profilePath(LPCSTR fileName) {
    return SdProfileFilePath(fileName);
}

// Copies one string, cut to size - 1 bytes at a UTF-8 boundary; answers the bytes copied.
DWORD copyCut(const std::string& text, LPSTR buffer, DWORD size) {
    size_t n = SdUtf8CutLength(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    if (n < text.size())
        SetLastError(ERROR_MORE_DATA);
    return static_cast<DWORD>(n);
}

// Copies a list of strings, each followed by a 0 and the list by another. When it does
// not fit, the list is cut, ends with two 0 bytes and the answer is size - 2. An item that
// ended exactly at size - 1 leaves no room for another: its terminator becomes the first of
// the two.
DWORD copyList(const std::vector<std::string>& items, LPSTR buffer, DWORD size) {
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    const size_t last = static_cast<size_t>(size) - 2; // where the cut list's two 0 bytes start
    size_t used = 0;
    for (const std::string& item : items) {
        if (used + item.size() + 2 > size) {
            size_t start = std::min(used, last);
            size_t n = SdUtf8CutLength(item, last - start);
            std::memcpy(buffer + start, item.data(), n);
            std::memset(buffer + start + n, 0, size - start - n);
            SetLastError(ERROR_MORE_DATA);
            return size - 2;
        }
        std::memcpy(buffer + used, item.c_str(), item.size() + 1);
        used += item.size() + 1;
    }
    buffer[used] = 0;
    return static_cast<DWORD>(used);
}

std::string trimTrailingBlanks(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Leading integer of a profile value as Windows reads it: blanks skipped, an optional sign, then
// decimal digits (hexadecimal after "0x"); the first other character ends it. Unlike a plain
// 32-bit loop, digits that take the number beyond 32 bits give no value: a positive number may go
// up to 0xFFFFFFFF (the caller may read it as unsigned), a negative one down to INT_MIN.
std::optional<UINT> leadingInteger(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const uint64_t limit = negative ? uint64_t{0x80000000u} : uint64_t{0xFFFFFFFFu};
    uint64_t value = 0;
    bool beyond = false;
    auto take = [&](unsigned base, unsigned digit) {
        value = value * base + digit;
        if (value > limit) {
            beyond = true;
            value = limit; // keeps the product in 64 bits while the remaining digits are skipped
        }
    };
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        for (i += 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
            char c = text[i];
            take(16, static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10));
        }
    } else {
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            take(10, static_cast<unsigned>(text[i] - '0'));
    }
    if (beyond)
        return std::nullopt;
    const auto magnitude = static_cast<uint32_t>(value);
    return negative ? static_cast<UINT>(0u - magnitude) : magnitude;
}

// Loads a file about to be rewritten. A file that cannot be read, or is too large to hold,
// is refused rather than replaced by a document that lacks its contents.
bool loadForWrite(IniDocument& doc, const std::string& path) {
    switch (doc.load(path)) {
    case IniDocument::LoadResult::Loaded:
    case IniDocument::LoadResult::Missing:
        return true;
    case IniDocument::LoadResult::TooLarge:
        SetLastError(ERROR_FILE_TOO_LARGE);
        return false;
    case IniDocument::LoadResult::Unreadable:
        break;
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
}

bool hasLineBreak(LPCSTR s) {
    return s != nullptr && std::strpbrk(s, "\r\n") != nullptr;
}

// A section or key name that the file could not give back as written. Values may hold line
// breaks: IniDocument stores them escaped on their key's line.
bool validName(LPCSTR section, LPCSTR key) {
    if (hasLineBreak(section) || hasLineBreak(key))
        return false;
    if (section != nullptr && std::strchr(section, ']') != nullptr)
        return false;
    if (key != nullptr) {
        const char* k = key;
        while (*k == ' ' || *k == '\t')
            ++k;
        if (std::strchr(key, '=') != nullptr || *k == ';' || *k == '[' || *k == 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" {

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (buffer == nullptr || size == 0)
        return 0;
    std::lock_guard<std::mutex> guard(profileLock());
    IniDocument doc;
    bool missing = fileName == nullptr || doc.load(profilePath(fileName)) != IniDocument::LoadResult::Loaded;
    SetLastError(missing ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    if (section == nullptr)
        return copyList(doc.sectionNames(), buffer, size);
    if (key == nullptr) {
        auto keys = doc.keys(section);
        return copyList(keys ? *keys : std::vector<std::string>(), buffer, size);
    }
    auto found = doc.value(section, key);
    return copyCut(found ? *found : trimTrailingBlanks(defaultValue ? defaultValue : ""), buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (section == nullptr || key == nullptr)
        return static_cast<UINT>(defaultValue);
    std::lock_guard<std::mutex> guard(profileLock());
    IniDocument doc;
    if (fileName == nullptr || doc.load(profilePath(fileName)) != IniDocument::LoadResult::Loaded) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return static_cast<UINT>(defaultValue);
    }
    auto found = doc.value(section, key);
    if (!found || found->empty())
        return static_cast<UINT>(defaultValue);
    if (std::optional<UINT> value = leadingInteger(*found))
        return *value;
    // A number that 32 bits cannot hold would come out as another number, which a program takes
    // for a setting nobody wrote. The default stands in for it, as for a value that is absent.
    std::fprintf(stderr, "profile %s: [%s] %s=%s lies beyond 32 bits; the default %d is used\n", fileName,
                 section, key, found->c_str(), defaultValue);
    SetLastError(ERROR_INVALID_DATA);
    return static_cast<UINT>(defaultValue);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr && key == nullptr && value == nullptr)
        return TRUE; // nothing cached to flush
    if (section == nullptr || fileName == nullptr || !validName(section, key)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(profileLock());
    std::string path = profilePath(fileName);
    IniDocument doc;
    if (!loadForWrite(doc, path))
        return FALSE;
    bool changed = true;
    if (key == nullptr)
        changed = doc.removeSection(section);
    else if (value == nullptr)
        changed = doc.removeKey(section, key);
    else
        doc.set(section, key, value);
    if (!changed)
        return TRUE;
    if (!doc.save(path)) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : SdErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
    if (buffer == nullptr || size == 0 || section == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard(profileLock());
    IniDocument doc;
    if (fileName == nullptr || doc.load(profilePath(fileName)) != IniDocument::LoadResult::Loaded)
        SetLastError(ERROR_FILE_NOT_FOUND);
    auto entries = doc.entries(section);
    return copyList(entries ? *entries : std::vector<std::string>(), buffer, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName) {
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, fileName);
}

BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR entries, LPCSTR fileName) {
    if (section == nullptr || fileName == nullptr || !validName(section, nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(profileLock());
    std::string path = profilePath(fileName);
    IniDocument doc;
    if (!loadForWrite(doc, path))
        return FALSE;
    if (entries == nullptr) {
        doc.removeSection(section);
    } else {
        std::vector<std::string> lines;
        for (LPCSTR p = entries; *p != 0; p += std::strlen(p) + 1) {
            if (hasLineBreak(p)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            lines.emplace_back(p);
        }
        doc.replaceSection(section, lines);
    }
    if (!doc.save(path)) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : SdErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
    if (buffer == nullptr || size == 0)
        return 0;
    std::string s = SdUtf16ToUtf8(section), k = SdUtf16ToUtf8(key), d = SdUtf16ToUtf8(defaultValue),
                f = SdUtf16ToUtf8(fileName);
    // Read generously in UTF-8, then cut in UTF-16 units.
    std::vector<char> narrow(static_cast<size_t>(size) * 4 + 4);
    DWORD n = GetPrivateProfileStringA(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                                       defaultValue ? d.c_str() : nullptr, narrow.data(),
                                       static_cast<DWORD>(narrow.size()), fileName ? f.c_str() : nullptr);
    DWORD error = GetLastError();
    if (section == nullptr || key == nullptr) {
        // A list: convert item by item.
        std::u16string out;
        for (size_t i = 0; i < n && narrow[i] != 0; i += std::strlen(narrow.data() + i) + 1) {
            out += SdUtf8ToUtf16(narrow.data() + i);
            out += u'\0';
        }
        if (out.size() + 1 > size) {
            size_t keep = size >= 2 ? size - 2 : 0;
            // Never keep half of a surrogate pair.
            if (keep > 0 && out[keep - 1] >= 0xD800 && out[keep - 1] <= 0xDBFF)
                --keep;
            std::char_traits<char16_t>::copy(buffer, out.data(), keep);
            std::char_traits<char16_t>::assign(buffer + keep, size - keep, u'\0');
            keep = size >= 2 ? size - 2 : 0;
            SetLastError(ERROR_MORE_DATA);
            return static_cast<DWORD>(keep);
        }
        std::char_traits<char16_t>::copy(buffer, out.data(), out.size());
        buffer[out.size()] = 0;
        SetLastError(error);
        return static_cast<DWORD>(out.size());
    }
    std::u16string wide = SdUtf8ToUtf16(std::string_view(narrow.data(), n));
    size_t keep = wide.size() < size ? wide.size() : size - 1;
    if (keep < wide.size() && keep > 0 && wide[keep - 1] >= 0xD800 && wide[keep - 1] <= 0xDBFF)
        --keep;
    std::char_traits<char16_t>::copy(buffer, wide.data(), keep);
    buffer[keep] = 0;
    SetLastError(keep < wide.size() ? ERROR_MORE_DATA : error);
    return static_cast<DWORD>(keep);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    if (section == nullptr || key == nullptr || fileName == nullptr)
        return static_cast<UINT>(defaultValue);
    return GetPrivateProfileIntA(SdUtf16ToUtf8(section).c_str(), SdUtf16ToUtf8(key).c_str(), defaultValue,
                                 SdUtf16ToUtf8(fileName).c_str());
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    std::string s = SdUtf16ToUtf8(section), k = SdUtf16ToUtf8(key), v = SdUtf16ToUtf8(value),
                f = SdUtf16ToUtf8(fileName);
    return WritePrivateProfileStringA(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr,
                                      value ? v.c_str() : nullptr, fileName ? f.c_str() : nullptr);
}

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size) {
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, "win.ini");
}

UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue) {
    return GetPrivateProfileIntA(section, key, defaultValue, "win.ini");
}

BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value) {
    return WritePrivateProfileStringA(section, key, value, "win.ini");
}

} // extern "C"
