#pragma once
// Helpers of the codec tests: bit strings of coded output, little-endian field access, the
// contents of a memory file, and running the image tools of the oracle tests.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "scandesk/Common/CMemoryFile.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

// Keeps an option or page descriptor alive for the rest of the test, as the save flow does: a
// writer holds on to the pointers it is given.
template <class T> T* Keep(T value) {
    static std::deque<T> kept;
    kept.push_back(value);
    return &kept.back();
}

/// "0"/"1" text of the first `bitCount` bits of `bytes`, most significant bit first.
inline std::string BitString(const uint8_t* bytes, size_t byteCount) {
    std::string text;
    for (size_t i = 0; i < byteCount; ++i) {
        for (int b = 7; b >= 0; --b) {
            text += ((bytes[i] >> b) & 1) ? '1' : '0';
        }
    }
    return text;
}

/// Pads a bit string with zeros to whole bytes.
inline std::string PadToBytes(std::string bits) {
    while (bits.size() % 8 != 0) {
        bits += '0';
    }
    return bits;
}

inline uint16_t U16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline uint32_t U32(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16)) |
           (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

inline Bytes Contents(CMemoryFile& file) {
    file.Flush();
    const auto* data = static_cast<const uint8_t*>(file.DataPtr());
    return data == nullptr ? Bytes{} : Bytes(data, data + file.Length());
}

inline Bytes RandomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(random());
    }
    return bytes;
}

/// A scratch folder removed with the object.
class TempDir {
public:
    TempDir() {
        std::random_device device;
        path_ = std::filesystem::temp_directory_path() / ("sd_codecs_" + std::to_string(device()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs a shell command; answers its exit status.
inline int Run(const std::string& command) {
    return std::system(command.c_str());
}

inline std::string ReadText(const std::string& path) {
    Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Pnm {
    char kind = 0; // '4' bitmap, '5' grey, '6' RGB
    int width = 0;
    int height = 0;
    Bytes pixels; // rows as stored in the file
};

/// Reads a binary PBM, PGM or PPM; kind 0 when the file is not one.
inline Pnm ReadPnm(const std::string& path) {
    Pnm pnm;
    Bytes bytes = ReadFile(path);
    size_t at = 0;
    auto token = [&]() {
        std::string text;
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (std::isspace(bytes[at])) {
                if (!text.empty())
                    break;
                ++at;
            } else {
                text += static_cast<char>(bytes[at++]);
            }
        }
        return text;
    };
    const std::string magic = token();
    if (magic.size() != 2 || magic[0] != 'P' || magic[1] < '4' || magic[1] > '6') {
        return pnm;
    }
    pnm.kind = magic[1];
    pnm.width = std::stoi(token());
    pnm.height = std::stoi(token());
    if (pnm.kind != '4') {
        token(); // maxval
    }
    ++at; // the single white space before the raster
    pnm.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())), bytes.end());
    return pnm;
}

} // namespace codec_test
