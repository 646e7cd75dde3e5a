#pragma once
// Paths and a scratch folder for the module tests.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

namespace sdtest {

inline const std::string kProgramFolder = SD_BIN_DIR;
inline const std::string kLibFolder = SD_LIB_DIR;
inline const std::string kWindowsFolder = std::string(SD_LIB_DIR) + "/modules_test_windows";

/// A fresh folder under the temporary folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sd_modules_XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

/// Points the Windows folder at `folder` for the life of the object.
class WindowsFolderScope {
public:
    explicit WindowsFolderScope(const std::string& folder) {
        const char* old = getenv("SD_WINDOWS_DIR");
        hadOld_ = old != nullptr;
        if (hadOld_)
            old_ = old;
        setenv("SD_WINDOWS_DIR", folder.c_str(), 1);
    }
    ~WindowsFolderScope() {
        if (hadOld_)
            setenv("SD_WINDOWS_DIR", old_.c_str(), 1);
        else
            unsetenv("SD_WINDOWS_DIR");
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

/// Makes `folder` the current folder for the life of the object.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const std::string& folder) {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf))
            old_ = buf;
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~CurrentFolderScope() {
        if (!old_.empty() && chdir(old_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << old_;
    }

private:
    std::string old_;
};

inline std::string realPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

inline std::string backslashed(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

} // namespace sdtest
