#pragma once
// A fresh folder under the temporary folder, removed with its contents at the end.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace sdtest {

class ScratchFolder {
public:
    explicit ScratchFolder(const char* stem = "sd_routines") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace sdtest
