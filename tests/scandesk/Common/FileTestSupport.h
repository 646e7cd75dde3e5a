/*
 * Gives tests real files on disk and a file object held in memory. TempFolder hands out paths
 * inside a directory that its destructor removes, and ReadAll and WriteAll move whole files to and
 * from byte vectors. CountingFile overrides the raw operations of CComFile, so its bytes, position
 * and counters show what the inherited code did.
 */
#pragma once
// Shared helpers of the file tests: a temporary folder per test and an in-memory file that
// counts its raw calls, to see what the buffered interface asks of a file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "scandesk/Common/CComFile.h"

class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("sdfiles_" + std::to_string(random()) + std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        // File system errors land in this variable instead of being thrown, since an exception
        // leaving a destructor ends the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

inline std::vector<uint8_t> ReadAll(const std::string& path) {
    // A file that cannot be opened gives an empty vector, the same result as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> Ramp(size_t n) {
    std::vector<uint8_t> bytes(n);
    // Values run 1, 8, 15 and wrap at a byte: index 37 gives 260, stored as 4. As 7 is odd, the
    // first repeat comes after 256 bytes.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

/// A file over a byte vector whose raw operations are counted.
class CountingFile : public CComFile {
public:
    explicit CountingFile(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) { m_open = 1; }
    uint32_t RawRead(void* buffer, uint32_t count) override {
        ++reads;
        // A position at or past the end leaves nothing to read; with 10 bytes, position 8 and
        // count 5, n is 2.
        const size_t n = std::min<size_t>(count, bytes.size() - std::min(raw, bytes.size()));
        if (n > 0)
            std::memcpy(buffer, bytes.data() + raw, n);
        raw += n;
        return static_cast<uint32_t>(n);
    }
    uint32_t RawWrite(const void* buffer, uint32_t count) override {
        ++writes;
        // A write past the end grows the vector, and a gap left by a seek is filled with zeros.
        if (raw + count > bytes.size())
            bytes.resize(raw + count);
        std::memcpy(bytes.data() + raw, buffer, count);
        raw += count;
        return count;
    }
    int32_t RawTell() override { return static_cast<int32_t>(raw); }
    void RawSeek(int32_t offset, int origin) override {
        ++seeks;
        // Origin 1 counts from the start, 2 from the end, other values from the current position.
        const int64_t base = origin == 1   ? 0
                             : origin == 2 ? static_cast<int64_t>(bytes.size())
                                           : static_cast<int64_t>(raw);
        raw = static_cast<size_t>(base + offset);
    }
    uint32_t SizeByName() override { return static_cast<uint32_t>(bytes.size()); }
    uint32_t Length() override { return static_cast<uint32_t>(bytes.size()); }
    int FileType() override { return 99; }
    void CopyNameA(char* d) override { d[0] = 0; }
    void CopyNameW(WCHAR* d) override { d[0] = 0; }
    const WCHAR* NameW() override { return u""; }
    const char* NameA() override { return ""; }

    std::vector<uint8_t> bytes;
    size_t raw = 0;
    int reads = 0;
    int writes = 0;
    int seeks = 0;
};
