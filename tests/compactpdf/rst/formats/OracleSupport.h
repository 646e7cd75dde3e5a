#pragma once

// Helpers of the oracle tests of the format readers: a scratch folder, running a Debian tool, a PNM
// reader for what netpbm and ImageMagick decode, and the pixels of a reader chain as RGB.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "tests/compactpdf/rst/framework/PipelineTestSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

namespace formatstest {

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/sdformatsXXXXXX";
        const char* d = mkdtemp(pattern);
        path = d != nullptr ? d : "";
    }
    ~TempDir() {
        if (!path.empty()) {
            const std::string cmd = "rm -rf '" + path + "'";
            (void)std::system(cmd.c_str());
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline bool run(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An image as 8-bit RGB triples, row after row.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const Rgb& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
};

// Reads a raw PNM (P4, P5 or P6 with maxval 255) into RGB; width 0 when it is none of those.
inline Rgb read_pnm(const std::vector<uint8_t>& bytes) {
    Rgb out;
    size_t pos = 0;
    auto token = [&]() -> std::string {
        std::string t;
        while (pos < bytes.size()) {
            const char c = static_cast<char>(bytes[pos]);
            if (c == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                if (!t.empty())
                    break;
                ++pos;
            } else {
                t += c;
                ++pos;
            }
        }
        return t;
    };
    const std::string magic = token();
    const int w = std::atoi(token().c_str());
    const int h = std::atoi(token().c_str());
    const int maxval = magic == "P4" ? 1 : std::atoi(token().c_str());
    ++pos; // the single white space before the raster
    if (w <= 0 || h <= 0 || (magic != "P4" && maxval != 255))
        return out;
    const size_t rowBytes =
        magic == "P4" ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w) * (magic == "P6" ? 3 : 1);
    if (bytes.size() < pos + rowBytes * static_cast<size_t>(h) ||
        (magic != "P4" && magic != "P5" && magic != "P6"))
        return out;
    out.width = w;
    out.height = h;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = bytes.data() + pos + rowBytes * static_cast<size_t>(y);
        for (int x = 0; x < w; ++x) {
            if (magic == "P4") {
                const uint8_t v = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? 0 : 255;
                out.pixels.insert(out.pixels.end(), {v, v, v});
            } else if (magic == "P5") {
                out.pixels.insert(out.pixels.end(), {row[x], row[x], row[x]});
            } else {
                out.pixels.insert(out.pixels.end(), row + 3 * x, row + 3 * x + 3);
            }
        }
    }
    return out;
}

// The lines of node as RGB: 1 bit (through the map, else 1 is black for reversed grey and white for grey),
// 8-bit grey, 8-bit indices through the colour map, 8-bit RGB of 3 or 4 samples (the first three). Height 0
// when a read fails.
inline Rgb rgb_of(RstRead* node) {
    RstHeader h;
    node->header(h);
    Rgb out;
    std::vector<uint8_t> line(static_cast<size_t>(node->line_bytes()));
    const bool oneIsBlack = h.color_type != nullptr && h.color_type->is_gray_reverse();
    for (int y = 0; y < h.height; ++y) {
        if (node->read(line.data()) != h.raw_line_bytes())
            return Rgb{};
        for (int x = 0; x < h.width; ++x) {
            if (h.bits_per_sample == 1) {
                const int bit = (line[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
                const int index = bit;
                if (h.colormap) {
                    const uint8_t* e = h.colormap->table() + 3 * index;
                    out.pixels.insert(out.pixels.end(), e, e + 3);
                } else {
                    const uint8_t v = (bit != 0) == oneIsBlack ? 0 : 255;
                    out.pixels.insert(out.pixels.end(), {v, v, v});
                }
            } else if (h.samples_per_pixel == 1 && h.colormap) {
                const uint8_t* e = h.colormap->table() + 3 * line[static_cast<size_t>(x)];
                out.pixels.insert(out.pixels.end(), e, e + 3);
            } else if (h.samples_per_pixel == 1) {
                const uint8_t v = line[static_cast<size_t>(x)];
                out.pixels.insert(out.pixels.end(), {v, v, v});
            } else {
                const uint8_t* p =
                    line.data() + static_cast<size_t>(x) * static_cast<size_t>(h.samples_per_pixel);
                out.pixels.insert(out.pixels.end(), p, p + 3);
            }
        }
    }
    out.width = h.width;
    out.height = h.height;
    return out;
}

// command with its first %in and %out replaced by the paths.
inline std::string fill_command(std::string command, const std::string& in, const std::string& out) {
    command.replace(command.find("%in"), 3, in);
    command.replace(command.find("%out"), 4, out);
    return command;
}

// The pixels that the reader factory(storage) makes of bytes, as RGB; *raised is what was raised on the
// way (1: nothing). factory answers a reader node owned by the caller.
template <class Factory>
Rgb decode_to_rgb(const std::vector<uint8_t>& bytes, Factory factory, int32_t* raised) {
    ByteArrayInputStorage storage(bytes.data(), static_cast<int32_t>(bytes.size()));
    RstRootPtr node;
    Rgb actual;
    *raised = pipelinetest::raised_status([&] {
        node.reset(factory(&storage));
        actual = rgb_of(static_cast<RstRead*>(node.get()));
    });
    return actual;
}

// A raw PNM of the given kind with pixels from a small linear congruential sequence; colours limits the
// distinct values (so that netpbm chooses a colour-mapped file) or 0 for any.
inline std::vector<uint8_t> make_pnm(const std::string& magic, int width, int height, int colours) {
    std::string head = magic + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    if (magic != "P4")
        head += "255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        const uint32_t v = (seed >> 16) & 0xFF;
        return static_cast<uint8_t>(colours == 0 ? v
                                                 : (v % colours) * (255 / (colours > 1 ? colours - 1 : 1)));
    };
    const int samples = magic == "P6" ? 3 : 1;
    const size_t rowBytes =
        magic == "P4" ? static_cast<size_t>(width + 7) / 8 : static_cast<size_t>(width * samples);
    for (int y = 0; y < height; ++y)
        for (size_t i = 0; i < rowBytes; ++i)
            out.push_back(next());
    return out;
}

} // namespace formatstest
