#include "tools/scanserver/Page.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace scanserver {
namespace {

// Netpbm header fields are decimal numbers separated by white space and "#" comments.
bool readHeaderNumber(const std::string& data, std::size_t* pos, unsigned long* value) {
    std::size_t p = *pos;
    for (;;) {
        while (p < data.size() && std::isspace(static_cast<unsigned char>(data[p])))
            ++p;
        if (p < data.size() && data[p] == '#') {
            while (p < data.size() && data[p] != '\n')
                ++p;
            continue;
        }
        break;
    }
    if (p >= data.size() || !std::isdigit(static_cast<unsigned char>(data[p])))
        return false;
    unsigned long v = 0;
    while (p < data.size() && std::isdigit(static_cast<unsigned char>(data[p]))) {
        v = v * 10 + static_cast<unsigned long>(data[p] - '0');
        if (v > 1000000)
            return false;
        ++p;
    }
    *value = v;
    *pos = p;
    return true;
}

constexpr unsigned long kMaxSide = 30000;

} // namespace

bool readPnm(const std::string& path, Page* page, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot open";
        return false;
    }
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '4' && data[1] != '5' && data[1] != '6')) {
        *error = path + ": not a binary PBM, PGM or PPM file";
        return false;
    }
    const char kind = data[1];
    std::size_t pos = 2;
    unsigned long width = 0, height = 0, maxValue = 1;
    if (!readHeaderNumber(data, &pos, &width) || !readHeaderNumber(data, &pos, &height) ||
        (kind != '4' && !readHeaderNumber(data, &pos, &maxValue))) {
        *error = path + ": malformed header";
        return false;
    }
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || maxValue == 0 ||
        maxValue > 255) {
        *error = path + ": size " + std::to_string(width) + "x" + std::to_string(height) + " or maximum " +
                 std::to_string(maxValue) + " out of range";
        return false;
    }
    ++pos; // the single white-space byte before the raster
    const std::size_t row = kind == '4' ? (width + 7) / 8 : width * (kind == '6' ? 3 : 1);
    if (pos > data.size() || data.size() - pos < row * height) {
        *error = path + ": raster holds " + std::to_string(data.size() - std::min(pos, data.size())) +
                 " bytes, expected " + std::to_string(row * height);
        return false;
    }
    page->width = static_cast<unsigned>(width);
    page->height = static_cast<unsigned>(height);
    page->rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    const auto* raster = reinterpret_cast<const uint8_t*>(data.data()) + pos;
    for (unsigned long y = 0; y < height; ++y) {
        const uint8_t* src = raster + y * row;
        uint8_t* dst = page->rgb.data() + y * width * 3;
        for (unsigned long x = 0; x < width; ++x) {
            uint8_t r, g, b;
            if (kind == '4') {
                // PBM: a 1 bit is black.
                r = g = b = (src[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
            } else if (kind == '5') {
                r = g = b = static_cast<uint8_t>(src[x] * 255 / maxValue);
            } else {
                r = static_cast<uint8_t>(src[3 * x] * 255 / maxValue);
                g = static_cast<uint8_t>(src[3 * x + 1] * 255 / maxValue);
                b = static_cast<uint8_t>(src[3 * x + 2] * 255 / maxValue);
            }
            dst[3 * x] = r;
            dst[3 * x + 1] = g;
            dst[3 * x + 2] = b;
        }
    }
    return true;
}

std::size_t rowBytes(unsigned width, int colourMode) {
    switch (colourMode) {
    case 1:
        return width;
    case 2:
        return (width + 7) / 8;
    default:
        return static_cast<std::size_t>(width) * 3;
    }
}

std::vector<uint8_t> pageBytes(const Page& page, int colourMode) {
    const std::size_t row = rowBytes(page.width, colourMode);
    std::vector<uint8_t> out(row * page.height, 0);
    for (unsigned y = 0; y < page.height; ++y) {
        const uint8_t* src = page.rgb.data() + static_cast<std::size_t>(y) * page.width * 3;
        uint8_t* dst = out.data() + y * row;
        for (unsigned x = 0; x < page.width; ++x) {
            const uint8_t* p = src + 3 * x;
            const unsigned grey = (19595u * p[0] + 38470u * p[1] + 7471u * p[2] + 32768u) >> 16;
            if (colourMode == 1) {
                dst[x] = static_cast<uint8_t>(grey);
            } else if (colourMode == 2) {
                if (grey >= 128)
                    dst[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            } else {
                dst[3 * x] = p[0];
                dst[3 * x + 1] = p[1];
                dst[3 * x + 2] = p[2];
            }
        }
    }
    return out;
}

} // namespace scanserver
