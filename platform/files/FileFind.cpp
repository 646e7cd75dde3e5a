// FindFirstFile / FindNextFile: the matching entries of a folder are collected when the
// search starts and handed out one by one.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/KernelObject.h"
#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/PathMapping.h"
#include "platform/files/WinFiles.h"

namespace {

struct FoundEntry {
    std::string name;
    struct stat status;
};

class FindObject : public KernelObject {
public:
    explicit FindObject(std::vector<FoundEntry> entries)
        : KernelObject(Kind::Find), entries_(std::move(entries)) {}
    // The pointer leads into entries_, which stays unchanged after construction, so it holds as
    // long as this object lives. Past the end the position stays put and further calls give
    // nullptr again.
    const FoundEntry* next() { return position_ < entries_.size() ? &entries_[position_++] : nullptr; }

private:
    std::vector<FoundEntry> entries_;
    size_t position_ = 0;
};

char fold(char c) {
    // tolower is undefined for negative values, which bytes above 127 become where char is signed;
    // hence the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Windows wildcard match: `*` any run, `?` one character; letters compared without case.
bool matches(const char* pattern, const char* name) {
    // Only the latest star is remembered: on a mismatch it swallows one more byte and matching
    // resumes behind it. "*.txt" against "a.b.txt" fails at "a", then at "b" after the first dot,
    // and succeeds from the second dot.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != 0) {
        // Tested before the literal comparison, else a '*' in the name would use up the pattern's
        // star as an ordinary character.
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern != 0 && fold(*pattern) == fold(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern != nullptr) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

bool hasWildcards(const std::string& s) {
    return s.find_first_of("*?") != std::string::npos;
}

// Gives a search with at least one entry, or nullptr with the last error set; findFirst relies on
// this when it takes the first entry unchecked.
std::shared_ptr<FindObject> startSearch(const std::string& native) {
    if (native.empty() || native.back() == '/') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    size_t slash = native.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    std::vector<FoundEntry> entries;
    // A plain name needs no folder scan: one stat decides, and the entry carries the name as
    // spelled in the path.
    if (!hasWildcards(pattern)) {
        FoundEntry entry;
        if (stat(native.c_str(), &entry.status) != 0) {
            SdSetLastErrorForPath(native, errno);
            return nullptr;
        }
        entry.name = pattern;
        entries.push_back(std::move(entry));
    } else {
        // On Windows "*.*" also finds names without a dot, which matches() would refuse.
        if (pattern == "*.*")
            pattern = "*";
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr) {
            // A missing folder is a path error; a folder without a match gives
            // ERROR_FILE_NOT_FOUND, further down.
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                             : SdErrorFromErrno(errno));
            return nullptr;
        }
        // The entries "." and ".." are not filtered out, so "*" hands them out when readdir yields
        // them.
        while (struct dirent* d = readdir(dir)) {
            if (!matches(pattern.c_str(), d->d_name))
                continue;
            FoundEntry entry;
            entry.name = d->d_name;
            std::string full = folder == "/" ? "/" + entry.name : folder + "/" + entry.name;
            if (stat(full.c_str(), &entry.status) != 0)
                continue; // a dangling link or a file gone meanwhile
            entries.push_back(std::move(entry));
        }
        closedir(dir);
        if (entries.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return nullptr;
        }
        // readdir promises no order; sorting by bytes makes the results repeatable, with "B"
        // before "a".
        std::sort(entries.begin(), entries.end(),
                  [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    }
    return std::make_shared<FindObject>(std::move(entries));
}

template <typename Data> void fillCommon(const FoundEntry& entry, Data* data) {
    data->dwFileAttributes = SdAttributesOf(entry.status);
    data->ftCreationTime = SdFileTimeOf(entry.status.st_ctim);
    data->ftLastAccessTime = SdFileTimeOf(entry.status.st_atim);
    data->ftLastWriteTime = SdFileTimeOf(entry.status.st_mtim);
    uint64_t size = S_ISDIR(entry.status.st_mode) ? 0 : static_cast<uint64_t>(entry.status.st_size);
    // A size of 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    data->dwReserved0 = 0;
    data->dwReserved1 = 0;
}

void fill(const FoundEntry& entry, WIN32_FIND_DATAA* data) {
    fillCommon(entry, data);
    size_t n = SdUtf8CutLength(entry.name, MAX_PATH - 1);
    std::memcpy(data->cFileName, entry.name.data(), n);
    data->cFileName[n] = 0;
    data->cAlternateFileName[0] = 0;
}

void fill(const FoundEntry& entry, WIN32_FIND_DATAW* data) {
    fillCommon(entry, data);
    std::u16string name = SdUtf8ToUtf16(entry.name);
    // A name of 300 units is cut to 259, which leaves index 259 for the terminator.
    size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::char_traits<char16_t>::copy(data->cFileName, name.data(), n);
    data->cFileName[n] = 0;
    data->cAlternateFileName[0] = 0;
}

template <typename Data> HANDLE findFirst(const std::string& native, Data* data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto search = startSearch(native);
    if (!search)
        return INVALID_HANDLE_VALUE;
    // This uses up the first entry, so the first FindNextFile call gives the second.
    fill(*search->next(), data);
    return KernelHandles::add(search);
}

template <typename Data> BOOL findNext(HANDLE handle, Data* data) {
    // The local shared pointer keeps the search, and with it the entry pointer below, alive until
    // the copy is done. The static cast relies on the lookup being asked for Kind::Find.
    auto search = std::static_pointer_cast<FindObject>(KernelHandles::find(handle, KernelObject::Kind::Find));
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const FoundEntry* entry = search->next();
    if (entry == nullptr) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    fill(*entry, data);
    return TRUE;
}

} // namespace

extern "C" {

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    return findFirst(SdNativePath(pattern), data);
}
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    return findFirst(SdNativePath(pattern), data);
}
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
    return findNext(find, data);
}
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    return findNext(find, data);
}

BOOL FindClose(HANDLE find) {
    // The kind check keeps a handle of another sort, such as a file's, from being closed through
    // this call.
    if (!KernelHandles::find(find, KernelObject::Kind::Find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(find);
}

} // extern "C"
