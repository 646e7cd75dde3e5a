#include "tools/scanserver/Page.h"

#include <algorithm>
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

Page cropPage(const Page& page, unsigned width, unsigned height) {
    Page out;
    out.dpi = page.dpi;
    out.width = std::min(width, page.width);
    out.height = std::min(height, page.height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (unsigned y = 0; y < out.height; ++y) {
        const uint8_t* src = page.rgb.data() + static_cast<std::size_t>(y) * page.width * 3;
        std::copy(src, src + static_cast<std::size_t>(out.width) * 3,
                  out.rgb.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * out.width * 3));
    }
    return out;
}

namespace {

// For one axis of `from` pixels resampled to `to`: the source pixels each new pixel covers and the
// part of each, in units of 1 / to of a source pixel (new pixel i spans [i * from, (i + 1) * from)
// in those units).
struct Span {
    unsigned first = 0;
    std::vector<unsigned> weights;
};

std::vector<Span> spans(unsigned from, unsigned to) {
    std::vector<Span> out(to);
    for (unsigned i = 0; i < to; ++i) {
        const uint64_t start = static_cast<uint64_t>(i) * from, end = start + from;
        Span& s = out[i];
        s.first = static_cast<unsigned>(start / to);
        for (uint64_t p = s.first; p * to < end && p < from; ++p) {
            const uint64_t lo = std::max(start, p * to), hi = std::min(end, (p + 1) * to);
            s.weights.push_back(static_cast<unsigned>(hi - lo));
        }
    }
    return out;
}

} // namespace

Page resamplePage(const Page& page, unsigned toDpi) {
    if (page.dpi == 0 || toDpi == 0 || page.dpi == toDpi || page.width == 0 || page.height == 0)
        return page;
    auto side = [&](unsigned n) {
        return std::max<unsigned>(
            1, static_cast<unsigned>((static_cast<uint64_t>(n) * toDpi + page.dpi / 2) / page.dpi));
    };
    Page out;
    out.dpi = toDpi;
    out.width = side(page.width);
    out.height = side(page.height);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    const std::vector<Span> columns = spans(page.width, out.width), rows = spans(page.height, out.height);
    // The weights of a new pixel add up to the page's width on one axis and its height on the other.
    const uint64_t total = static_cast<uint64_t>(page.width) * page.height;
    std::vector<uint64_t> sum(3);
    for (unsigned y = 0; y < out.height; ++y) {
        const Span& row = rows[y];
        for (unsigned x = 0; x < out.width; ++x) {
            const Span& column = columns[x];
            std::fill(sum.begin(), sum.end(), 0);
            for (std::size_t j = 0; j < row.weights.size(); ++j) {
                const uint8_t* src =
                    page.rgb.data() +
                    (static_cast<std::size_t>(row.first + j) * page.width + column.first) * 3;
                for (std::size_t i = 0; i < column.weights.size(); ++i) {
                    const uint64_t w = static_cast<uint64_t>(row.weights[j]) * column.weights[i];
                    for (int c = 0; c < 3; ++c)
                        sum[c] += w * src[3 * i + c];
                }
            }
            uint8_t* dst = out.rgb.data() + (static_cast<std::size_t>(y) * out.width + x) * 3;
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<uint8_t>((sum[c] + total / 2) / total);
        }
    }
    return out;
}

} // namespace scanserver
