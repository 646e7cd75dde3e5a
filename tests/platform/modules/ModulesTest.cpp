/*
 * Loads small shared objects through the Windows module calls and checks which file a name leads
 * to, how loads are counted, what a cut path looks like and how exports are found. A handle from
 * LoadLibraryA or GetModuleHandleA is turned back into a path by moduleFile, and that path is
 * compared with the expected file. The tests share process-wide state: the loaded modules, the
 * last error, the current folder and SD_WINDOWS_DIR. They therefore free what they load, and the
 * two folder settings are put back by scope objects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/modules/modules.h"
#include "tests/platform/modules/ModulesTestSupport.h"

namespace {

using sdtest::kLibFolder;
using sdtest::kProgramFolder;
using sdtest::kWindowsFolder;

// Function pointers from GetProcAddress are cast through void*, as their type is only known here.
template <typename F> F procAs(FARPROC proc) {
    // A null pointer stays null through both casts, so callers can test the result before calling
    // it.
    return reinterpret_cast<F>(reinterpret_cast<void*>(proc));
}

// Gives an empty string on failure and also for a path that does not fit: a cut path returns the
// full buffer size, so n < sizeof path accepts complete paths only.
std::string moduleFile(HMODULE module) {
    char path[4096];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

// The copies all come from one source file and behave alike once loaded, so the path reported for
// the handle is the only sign of which copy the search chose.
TEST(LoadLibrary, SearchesProgramFolderCurrentFolderThenWindowsFolder) {
    sdtest::ScratchFolder current, windows;
    // The same module under one name in the current and the Windows folder, and a module only in
    // the Windows folder, in both of the names a Windows module may have here.
    const std::string source = kWindowsFolder + "/libsd_modwinonly.so";
    // The program folder's libsd_modprobe.so also lies in the current and the Windows folder.
    std::filesystem::copy_file(source, current.file("libsd_modprobe.so"));
    std::filesystem::copy_file(source, windows.file("libsd_modprobe.so"));
    std::filesystem::copy_file(source, current.file("libsd_modcwd.so"));
    std::filesystem::copy_file(source, windows.file("libsd_modcwd.so"));
    // This name lies in neither the program folder nor the scratch current folder, so finding it
    // proves that the search goes on to the last place.
    std::filesystem::copy_file(source, windows.file("libsd_modwinfallback.so"));
    std::filesystem::copy_file(source, windows.file("sd_modplainname.so"));
    std::filesystem::copy_file(source, windows.file("sd_modnoext"));
    std::filesystem::copy_file(source, windows.file("libsd_modupper.so"));
    // Both scopes are declared after the scratch folders and so end before them: the environment
    // variable and the current folder are restored first, and only then are the folders deleted.
    sdtest::WindowsFolderScope windowsScope(windows.path());
    sdtest::CurrentFolderScope currentScope(current.path());

    struct Case {
        const char* reason;
        std::string name;
        std::string expectedFile;
    };
    // Names are mapped as well as searched: sd_modcwd.dll stands for libsd_modcwd.so, with "lib"
    // put in front and the extension exchanged. The case with a backslashed folder uses the
    // prebuilt Windows folder, not the scratch one, and must not fall back to the program folder's
    // module of the same name.
    const Case cases[] = {
        {"the program folder comes before the current and the Windows folder", "sd_modprobe.dll",
         kProgramFolder + "/libsd_modprobe.so"},
        {"the current folder comes before the Windows folder", "sd_modcwd.dll",
         current.file("libsd_modcwd.so")},
        {"the Windows folder is searched last", "sd_modwinfallback.dll",
         windows.file("libsd_modwinfallback.so")},
        {"X.dll may be X.so", "sd_modplainname.dll", windows.file("sd_modplainname.so")},
        {"a name without extension is a .dll", "sd_modwinfallback", windows.file("libsd_modwinfallback.so")},
        {"...or, failing that, the file of that very name", "sd_modnoext", windows.file("sd_modnoext")},
        {"module names ignore case, as Windows file names do", "SD_MODUPPER.DLL",
         windows.file("libsd_modupper.so")},
        {"a name with a folder is searched there only, with either separator",
         sdtest::backslashed(kWindowsFolder) + "\\sd_modprobe.dll", kWindowsFolder + "/libsd_modprobe.so"},
        {"a shared object's own name works too", kLibFolder + "/libsd_modplain.so",
         kLibFolder + "/libsd_modplain.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        HMODULE module = LoadLibraryA(c.name.c_str());
        // A null handle must stop here, because GetModuleFileNameA takes null to mean the program
        // itself and the next check would compare the wrong file.
        ASSERT_NE(module, nullptr) << c.name << " error " << GetLastError();
        // The expected path is resolved too, so a temporary folder reached through a symbolic link
        // still compares equal.
        EXPECT_EQ(moduleFile(module), sdtest::realPath(c.expectedFile));
        // Freed before the next round, so that the two cases for libsd_modwinfallback.so both have
        // to search for it.
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST(LoadLibrary, FailuresGiveWindowsErrorCodes) {
    sdtest::ScratchFolder folder;
    { std::ofstream(folder.file("libnotelf.so")) << "this is not a shared object"; }
    struct Case {
        const char* reason;
        std::string name;
        DWORD error;
    };
    // The second case names a module that does exist in the program folder, which shows that a
    // name with a folder is not looked up elsewhere. The third finds libnotelf.so under the name
    // notelf.dll, so its error tells a file that was found but refused from one that is missing.
    const Case cases[] = {
        {"no such module anywhere", "sd_no_such_module.dll", ERROR_MOD_NOT_FOUND},
        {"no such module in the folder named", folder.file("sd_modprobe.dll"), ERROR_MOD_NOT_FOUND},
        {"a file that is no shared object", folder.file("notelf.dll"), ERROR_BAD_EXE_FORMAT},
        {"an empty name", "", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Cleared so that a code left by the previous round cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Null is tried outside the table because the std::string in Case cannot hold it.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Loads the probe twice, by bare name and by full path, and follows the count 1, 2, 1, 0 through
// the handle lookups. GetModuleHandleA adds nothing to the count, or two FreeLibrary calls would
// not unload the module.
TEST(LoadLibrary, SameModuleGivesSameHandleAndCountsLoads) {
    HMODULE first = LoadLibraryA("sd_modprobe.dll");
    ASSERT_NE(first, nullptr);
    HMODULE byPath = LoadLibraryA(sdtest::backslashed(kProgramFolder + "/libsd_modprobe.so").c_str());
    EXPECT_EQ(byPath, first);
    EXPECT_EQ(GetModuleHandleA("sd_modprobe.dll"), first);
    EXPECT_EQ(GetModuleHandleA((kProgramFolder + "/sd_modprobe.dll").c_str()), first);

    // Two loads: the first FreeLibrary leaves the module mapped, the second unmaps it.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(GetModuleHandleA("sd_modprobe.dll"), first);
    EXPECT_TRUE(FreeLibrary(byPath));
    SetLastError(0);
    EXPECT_EQ(GetModuleHandleA("sd_modprobe.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(LoadLibrary, ProgramAndLinkedModulesAreKnown) {
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(moduleFile(program), sdtest::realPath(kProgramFolder + "/platform_modules_test"));
    // The .exe name has to match a program file that carries no extension.
    EXPECT_EQ(GetModuleHandleA("platform_modules_test.exe"), program);
    // The platform itself is linked, so it is found by its Windows-style name without loading.
    HMODULE platform = GetModuleHandleA("platform.dll");
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(moduleFile(platform), sdtest::realPath(kLibFolder + "/libplatform.so"));
    EXPECT_TRUE(FreeLibrary(platform)); // not loaded by LoadLibraryA: nothing to undo
    EXPECT_NE(GetModuleHandleA("platform.dll"), nullptr);

    // The address of a local variable is a non-null value that belongs to no module, which makes
    // it a handle that must be refused.
    int local = 0;
    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&local)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(GetModuleFileName, CutsToTheBuffer) {
    HMODULE program = GetModuleHandleA(nullptr);
    const std::string full = moduleFile(program);
    // Makes sure that the path is really cut by the 6-byte limit below.
    ASSERT_GT(full.size(), 8u);
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    SetLastError(0);
    // With a size of 6, five characters and the terminator are written and the return value is the
    // size, 6, not the text length, 5. The buffer has 8 bytes, so buf[6] can show an overrun.
    EXPECT_EQ(GetModuleFileNameA(program, buf, 6), 6u);
    EXPECT_EQ(std::string(buf), full.substr(0, 5));
    EXPECT_EQ(buf[6], 'x'); // nothing written past the size given
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

    int local = 0;
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(&local), buf, sizeof buf), 0u);
    // An unknown handle gives a different code here than in FreeLibrary and GetProcAddress, which
    // report ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(GetProcAddress, FindsOwnExportsByNameAndOrdinal) {
    HMODULE module = LoadLibraryA("sd_modprobe.dll");
    ASSERT_NE(module, nullptr);
    using Add = int (*)(int, int);
    using Twice = int (*)(int);
    auto add = procAs<Add>(GetProcAddress(module, "ProbeAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    // Ordinal 1 must lead to the very address found by name, not just to a function that behaves
    // the same.
    EXPECT_EQ(procAs<Add>(GetProcAddress(module, MAKEINTRESOURCEA(1))), add);
    auto twice = procAs<Twice>(GetProcAddress(module, MAKEINTRESOURCEA(7)));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);

    struct Case {
        const char* reason;
        LPCSTR name;
    };
    // The second case matters because a plain dlsym on a library handle also searches the
    // libraries it depends on. The lookup must turn down a symbol that comes from one of those.
    const Case missing[] = {
        {"no such export", "ProbeAbsent"},
        {"an export of a module the probe uses, not of the probe", "GetLastError"},
        {"an ordinal the table does not list", MAKEINTRESOURCEA(2)},
    };
    for (const Case& c : missing) {
        SCOPED_TRACE(c.reason);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, c.name), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    }
    // A module without a table has no ordinals, but its names are found.
    HMODULE plain = LoadLibraryA((kLibFolder + "/libsd_modplain.so").c_str());
    ASSERT_NE(plain, nullptr);
    EXPECT_NE(GetProcAddress(plain, "ProbeAdd"), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(plain, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(plain));
    EXPECT_TRUE(FreeLibrary(module));

    int local = 0;
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&local), "ProbeAdd"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
