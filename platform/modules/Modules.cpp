// Loading modules and finding their exports, over dlopen/dlsym.

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/files/KnownFolders.h"
#include "platform/files/PathMapping.h"
#include "platform/modules/ModuleRegistry_internal.h"
#include "platform/modules/modules.h"

namespace {

using sdmod::lowerAscii;

// The suffix must be given in lower case, since only the end of `s` is lowered before comparing.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && lowerAscii(s.substr(s.size() - n)) == suffix;
}

// File names a Windows module name may have here: "X.dll" → X.dll, libX.so, X.so; "X" → the same,
// then X as given; "X.exe" → X.exe, X; anything else only as given.
std::vector<std::string> candidateNames(const std::string& file) {
    std::string stem;
    if (endsWithNoCase(file, ".dll")) {
        // "Foo.DLL" leaves the stem "Foo" and so yields Foo.dll, libFoo.so and Foo.so. The
        // caller's spelling of the extension is lost, which does no harm because the later lookups
        // ignore ASCII case.
        stem = file.substr(0, file.size() - 4);
    } else if (endsWithNoCase(file, ".exe")) {
        return {file, file.substr(0, file.size() - 4)};
    } else if (file.find('.') == std::string::npos) {
        return {file + ".dll", "lib" + file + ".so", file + ".so", file};
    } else {
        return {file};
    }
    return {stem + ".dll", "lib" + stem + ".so", stem + ".so"};
}

std::string joinPath(const std::string& folder, const std::string& file) {
    if (folder.empty())
        return file;
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    // stat follows symbolic links, so a link to a library counts as a file while a directory of
    // the same name does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file in `folder` named `name` ignoring ASCII case, as Windows file names are; the exact name wins.
std::string findFileNoCase(const std::string& folder, const std::string& name) {
    std::string exact = joinPath(folder, name);
    if (isRegularFile(exact))
        return exact;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return {};
    const std::string wanted = lowerAscii(name);
    std::string found;
    // Entries come in directory order, so when several names differ from the wanted one only by
    // case, the first regular file met is taken.
    while (const dirent* entry = readdir(dir)) {
        if (lowerAscii(entry->d_name) != wanted)
            continue;
        std::string candidate = joinPath(folder, entry->d_name);
        if (isRegularFile(candidate)) {
            found = candidate;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool looksLikeElf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    // A missing or shorter file gives a count below four and so answers false.
    return in.gcount() == 4 && std::memcmp(magic,
                                           "\x7f"
                                           "ELF",
                                           4) == 0;
}

std::vector<std::string> searchFolders() {
    std::vector<std::string> folders;
    // The order is the search priority: the program's folder, the current directory, then the
    // Windows directory. A directory that can't be determined is left out rather than failing the
    // search.
    folders.push_back(SdFolderOf(sdmod::modulePath(sdmod::programModule())));
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd))
        folders.push_back(cwd);
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    // By the Windows convention a result of MAX_PATH or more is the size needed, not a length
    // written, so the buffer is used only below that.
    if (n > 0 && n < MAX_PATH)
        folders.push_back(sdmod::unixPath(windows));
    return folders;
}

// A loaded module whose file name is one of the candidates (as Windows reuses a module of the same name).
HMODULE findLoadedByName(const std::vector<std::string>& names) {
    // The outer loop runs over modules, so with several matches the linker's order decides, not
    // the order of the candidate names. Folders are ignored: only the file name is compared.
    for (const sdmod::LoadedObject& o : sdmod::listLoadedObjects()) {
        std::string file = lowerAscii(baseName(o.path));
        for (const std::string& n : names)
            if (file == lowerAscii(n))
                return o.base;
    }
    return nullptr;
}

HMODULE moduleOfDlHandle(void* handle) {
    // The module's handle is where it is mapped; dlinfo gives its dynamic section, which lies inside it.
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return nullptr;
    return sdmod::moduleContaining(map->l_ld);
}

HMODULE openModule(const std::string& path) {
    // Opening a module that is already mapped just adds a reference, so every load noted below is
    // backed by one dlopen that FreeLibrary can close. RTLD_NOW makes unresolved functions fail
    // here instead of at their first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // An ELF file that won't open is reported as a module not found, as when a library it
        // depends on is missing; other content is reported as a bad format.
        SetLastError(looksLikeElf(path) ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    HMODULE module = moduleOfDlHandle(handle);
    if (!module) {
        // Nothing has been recorded yet, so the reference just taken must be given back here.
        dlclose(handle);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    sdmod::noteLoad(module, handle);
    return module;
}

bool isModuleHandle(HMODULE module) {
    if (!module)
        return false;
    for (const sdmod::LoadedObject& o : sdmod::listLoadedObjects())
        if (o.base == module)
            return true;
    return false;
}

} // namespace

extern "C" {

// A name with a folder is looked for in that folder only: "plugins\Foo.dll" tries Foo.dll,
// libFoo.so and Foo.so there. A bare name first matches modules already mapped, then goes through
// the search folders.
HMODULE LoadLibraryA(LPCSTR fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string path = sdmod::unixPath(fileName);
    const std::string folder = SdFolderOf(path);
    const std::vector<std::string> names = candidateNames(baseName(path));
    std::vector<std::string> folders;
    if (path.find('/') != std::string::npos) {
        folders.push_back(folder);
    } else {
        if (HMODULE loaded = findLoadedByName(names)) {
            // The mapped module is opened again by its own path, so this call is counted and needs
            // its own FreeLibrary.
            std::string loadedPath = sdmod::modulePath(loaded);
            if (loaded != sdmod::programModule() && !loadedPath.empty())
                return openModule(loadedPath);
            return loaded; // the program itself: nothing to load or count
        }
        folders = searchFolders();
    }
    // Folders are the outer loop, so any candidate name in an earlier folder beats the preferred
    // name in a later one. The first file found settles the result: if it fails to open, the
    // search stops with the error openModule set.
    for (const std::string& f : folders) {
        for (const std::string& n : names) {
            std::string candidate = findFileNoCase(f, n);
            if (!candidate.empty())
                return openModule(candidate);
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    // Each call gives back one load. After two loads the first call closes one reference and the
    // module stays mapped by the other.
    if (void* handle = sdmod::takeLoad(module)) {
        dlclose(handle);
        return TRUE;
    }
    if (isModuleHandle(module))
        return TRUE; // a module the program was linked with stays
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (!module)
        module = sdmod::programModule();
    const std::string path = sdmod::modulePath(module);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Null has to be caught before the ordinal test, which it would pass as ordinal 0.
    if (procName == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    std::string symbol;
    // An ordinal travels in the pointer value itself, so such a pointer must not be read as text.
    // The value 7 selects the table entry with ordinal 7, whose name then goes through the same
    // dlsym lookup as a named export.
    if (IS_INTRESOURCE(procName)) {
        const WORD ordinal = static_cast<WORD>(reinterpret_cast<uintptr_t>(procName));
        if (const sdres::ModuleResourceTable* table = sdmod::resourceTable(module))
            for (uint32_t i = 0; i < table->ordinalCount; ++i)
                if (table->ordinals[i].ordinal == ordinal)
                    symbol = table->ordinals[i].name;
        if (symbol.empty()) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
    } else {
        symbol = procName;
    }
    // A handle of our own for the lookup: RTLD_NOLOAD never maps anything new.
    void* handle = module == sdmod::programModule() ? dlopen(nullptr, RTLD_LAZY)
                                                    : dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* address = dlsym(handle, symbol.c_str());
    // Drops only the reference taken for this lookup. The address stays valid as long as the
    // module's other references keep it mapped.
    dlclose(handle);
    // dlsym also searches the modules this one uses; Windows answers only the module's own exports.
    if (!address || sdmod::moduleContaining(address) != module) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

// Takes no reference and leaves the load count alone, so the handle lasts only as long as
// something else keeps the module mapped.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName == nullptr)
        return sdmod::programModule();
    const std::string path = sdmod::unixPath(moduleName);
    if (path.find('/') != std::string::npos) {
        char resolved[PATH_MAX];
        std::vector<std::string> names = candidateNames(baseName(path));
        for (const std::string& n : names) {
            std::string candidate = findFileNoCase(SdFolderOf(path), n);
            // Listed paths have their symbolic links resolved, so the candidate must be resolved
            // too before the two can be compared as text.
            if (candidate.empty() || !realpath(candidate.c_str(), resolved))
                continue;
            for (const sdmod::LoadedObject& o : sdmod::listLoadedObjects())
                if (o.path == resolved)
                    return o.base;
        }
    } else if (HMODULE loaded = findLoadedByName(candidateNames(path))) {
        return loaded;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    const std::string path = sdmod::modulePath(module ? module : sdmod::programModule());
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The terminator needs a place as well. A 20-character path with size 21 fits and returns 20;
    // with size 10 it is cut to 9 characters plus the terminator and returns 10, so a result equal
    // to `size` signals truncation.
    if (path.size() + 1 > size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

} // extern "C"
