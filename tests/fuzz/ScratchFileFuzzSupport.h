#pragma once
// What the fuzz targets over a named file share: one scratch file for the whole run, made under
// TMPDIR (else /tmp) and removed when the process ends, and the input written into it whole before
// each call.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sdfuzz {

/// The scratch files made so far. Never destroyed, so that the removal at exit can still read it
/// whatever order the other objects of the process are destroyed in.
inline std::vector<std::string>& scratchFiles() {
    static std::vector<std::string>* const files = [] {
        std::atexit([] {
            for (const std::string& path : scratchFiles())
                unlink(path.c_str());
        });
        return new std::vector<std::string>;
    }();
    return *files;
}

/// Makes an empty file named <TMPDIR>/<stem>XXXXXX (the X's made unique) and answers its path;
/// the file is removed when the process ends.
inline std::string makeScratchFile(const char* stem) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + stem + "XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd >= 0) {
        close(fd);
        scratchFiles().push_back(pattern);
    }
    return pattern;
}

/// Replaces the file's contents with the `size` bytes at `data`.
inline void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
}

} // namespace sdfuzz
