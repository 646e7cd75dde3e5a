/*
 * Reads version blocks from module files and checks the fixed data, the translation and the texts
 * in them, then the errors for files without a block and for damaged blocks. versionBlock fetches
 * the raw bytes of a file's block, and text looks up one path in such bytes. The last test builds
 * its block by hand, so that single bytes can be spoiled. Whether the probe is already loaded
 * decides which way of reading is tested, so tests that load it must free it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/LastError.h"
#include "platform/base/WinError.h"
#include "platform/modules/modules.h"
#include "tests/platform/modules/ModulesTestSupport.h"

namespace {

// Initialised after kProgramFolder, whose inline definition comes earlier through the included
// header.
const std::string kProbePath = sdtest::kProgramFolder + "/libsd_modprobe.so";

// Asks for the size, then fetches that many bytes. An empty vector stands for failure of either
// step, and the last error is left for the caller to report.
std::vector<uint8_t> versionBlock(const std::string& path) {
    // Starts at a value other than zero, so that the check below proves the call has written to
    // it.
    DWORD handle = 123;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    std::vector<uint8_t> block(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), handle, size, block.data()))
        block.clear();
    return block;
}

// The value found points into the block, so it is copied into a string before the block can go
// away; callers may pass a temporary. A failed lookup gives "<absent>", which lets one table hold
// both hits and misses.
std::string text(const std::vector<uint8_t>& block, const char* query) {
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query, &value, &length))
        return "<absent>";
    EXPECT_EQ(std::strlen(static_cast<const char*>(value)) + 1, length) << query;
    return static_cast<const char*>(value);
}

TEST(VersionInfo, ReadsFixedInformationTranslationAndTexts) {
    // The probe is not loaded: its file is mapped just for the reading (path given Windows-style).
    ASSERT_EQ(GetModuleHandleA("sd_modprobe.dll"), nullptr);
    std::vector<uint8_t> block = versionBlock(sdtest::backslashed(kProbePath));
    ASSERT_FALSE(block.empty()) << GetLastError();
    EXPECT_EQ(GetModuleHandleA("sd_modprobe.dll"), nullptr);

    LPVOID value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    // Copied out because the value lies inside a byte buffer and need not be aligned for the
    // structure.
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed.dwFileType, 2u);

    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const auto* pair = static_cast<const uint8_t*>(value);
    // The pair is stored low byte first. Language 0x0411 and code page 1200, which is 0x04B0, form
    // the key 041104b0 used in the queries below.
    EXPECT_EQ(pair[0] | (pair[1] << 8), 0x0411);
    EXPECT_EQ(pair[2] | (pair[3] << 8), 1200);

    struct Case {
        const char* reason;
        const char* query;
        std::string expected;
    };
    const Case cases[] = {
        {"file version", "\\StringFileInfo\\041104b0\\FileVersion", "1.2.3.4"},
        {"copyright", "\\StringFileInfo\\041104b0\\LegalCopyright", "Copyright (C) Korvalis 2026"},
        {"names compare without case", "\\stringfileinfo\\041104B0\\companyname", "Korvalis"},
        {"a value the block does not hold", "\\StringFileInfo\\041104b0\\ProductName", "<absent>"},
        {"another translation", "\\StringFileInfo\\040904e4\\FileVersion", "<absent>"},
        {"a path below a value", "\\StringFileInfo\\041104b0\\FileVersion\\More", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(text(block, c.query), c.expected);
    }
}

TEST(VersionInfo, LoadedModuleAndProgramAreReadInPlace) {
    HMODULE probe = LoadLibraryA("sd_modprobe.dll");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(text(versionBlock(kProbePath), "\\StringFileInfo\\041104b0\\FileVersion"), "1.2.3.4");
    FreeLibrary(probe);
    char self[4096];
    ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
    // The program's block has the translation 040904e4, which the probe's lacks, so the two cannot
    // be mistaken for each other.
    EXPECT_EQ(text(versionBlock(self), "\\StringFileInfo\\040904e4\\FileVersion"), "9.8.7.6");
}

TEST(VersionInfo, FailuresGiveWindowsErrorCodes) {
    sdtest::ScratchFolder folder;
    { std::ofstream(folder.file("notelf.dll")) << "plain text"; }
    struct Case {
        const char* reason;
        std::string path;
        DWORD error;
    };
    // A missing file is reported as ERROR_FILE_NOT_FOUND here, unlike LoadLibraryA's
    // ERROR_MOD_NOT_FOUND. The last two cases share a code: having no resources and having only
    // strings both mean that the version type is absent.
    const Case cases[] = {
        {"no such file", folder.file("absent.dll"), ERROR_FILE_NOT_FOUND},
        {"a file that is no module", folder.file("notelf.dll"), ERROR_BAD_EXE_FORMAT},
        {"a module without version block", sdtest::kLibFolder + "/libsd_modplain.so",
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"a module whose table has strings only", sdtest::kLibFolder + "/libsd_modlang.so",
         ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(c.path.c_str(), nullptr), 0u);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A buffer smaller than the block is refused, not filled in part.
    DWORD size = GetFileVersionInfoSizeA(kProbePath.c_str(), nullptr);
    // Keeps size - 1 from wrapping round at zero and makes sure that small[0] exists.
    ASSERT_GT(size, 8u);
    std::vector<uint8_t> small(size - 1, 0xEE);
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoA(kProbePath.c_str(), 0, size - 1, small.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[0], 0xEE);
}

TEST(VersionInfo, DamagedBlocksAreRefusedWithoutReadingPastThem) {
    // Root "VS_VERSION_INFO" with a 52-byte value, then one child "A" with a 2-byte text value.
    auto make = [] {
        // The root takes 4 bytes for its two lengths and 16 for the key with its terminator, so
        // its value starts at 20 and the child at 20 + 52 = 72. The child's key ends at offset 6
        // and is padded to 8, where its text begins.
        std::vector<uint8_t> b(20 + 52, 0);
        const char key[] = "VS_VERSION_INFO";
        std::memcpy(&b[4], key, sizeof key);
        b[2] = 52;
        const uint8_t child[] = {12, 0, 2, 0, 'A', 0, 0, 0, 'x', 0, 0, 0};
        b.insert(b.end(), std::begin(child), std::end(child));
        // Set last because the root's length covers the child too: 72 + 12 = 84, which still fits
        // in the one byte written.
        b[0] = static_cast<uint8_t>(b.size());
        return b;
    };
    {
        // The undamaged block must be readable, or the refusals below would prove nothing about
        // the changed byte.
        std::vector<uint8_t> good = make();
        EXPECT_EQ(text(good, "\\A"), "x");
    }
    struct Case {
        const char* reason;
        size_t at;
        uint8_t value;
    };
    // Offsets 0 and 2 are the root's length and value length, 72 and 74 the child's. A child
    // length of 60 would end at 132, past the root's 84. A value of 9 bytes from offset 8 ends at
    // 17, past the child's 12. A child length of 5 stops right after the "A", before its
    // terminator.
    const Case cases[] = {
        {"root length below its header", 0, 3},
        {"root value longer than the root", 2, 200},
        {"child length beyond its parent", 72, 60},
        {"child value beyond the child", 74, 9},
        {"child key without terminator inside the child", 72, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::vector<uint8_t> bad = make();
        bad[c.at] = c.value;
        // Copy into an exact-size heap block so that any read past it is caught by the sanitizer.
        std::vector<uint8_t> exact(bad);
        // Both outputs start with recognisable values, so the checks show that a refused query
        // resets them.
        LPVOID value = reinterpret_cast<LPVOID>(1);
        UINT length = 7;
        EXPECT_FALSE(VerQueryValueA(exact.data(), "\\A", &value, &length));
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(length, 0u);
    }
}

} // namespace
