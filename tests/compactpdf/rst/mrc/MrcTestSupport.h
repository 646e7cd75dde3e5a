#pragma once

#include "compactpdf/rst/colour/RstLABColorType.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <array>
#include <string>
#include <vector>

namespace mrctest {

inline const RstColorType* itu() {
    return RstLABColorType::itu_instance();
}

/// The three samples of pixel (x, y).
inline std::array<uint8_t, 3> pixel(const opstest::Image& im, int x, int y) {
    return {im.at(x, y, 0), im.at(x, y, 1), im.at(x, y, 2)};
}

/// An 8-bit 0/255 mask from rows of '#' (255) and '.' (0).
inline opstest::Image mask8(const std::vector<std::string>& rows) {
    opstest::Image im;
    im.width = static_cast<int>(rows[0].size());
    im.height = static_cast<int>(rows.size());
    for (const auto& r : rows) {
        std::vector<uint8_t> line;
        for (char c : r)
            line.push_back(c == '#' ? 255 : 0);
        im.rows.push_back(line);
    }
    return im;
}

/// The rows of an 8-bit mask as '#' (255), '.' (0) and '?' (anything else).
inline std::vector<std::string> patterns(const opstest::Image& im) {
    std::vector<std::string> out;
    for (const auto& r : im.rows) {
        std::string s;
        for (uint8_t v : r)
            s += v == 255 ? '#' : (v == 0 ? '.' : '?');
        out.push_back(s);
    }
    return out;
}

/// A 1-bit image from rows of '#' (set) and '.'.
inline opstest::Image bits(const std::vector<std::string>& rows) {
    return opstest::make_bits(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()),
                              [&](int x, int y) { return rows[size_t(y)][size_t(x)] == '#' ? 1 : 0; });
}

/// The rows of a 1-bit image as '#' (set) and '.'.
inline std::vector<std::string> bit_patterns(const opstest::Image& im) {
    std::vector<std::string> out;
    for (int y = 0; y < im.height; ++y) {
        std::string s;
        for (int x = 0; x < im.width; ++x)
            s += im.at(x, y) != 0 ? '#' : '.';
        out.push_back(s);
    }
    return out;
}

} // namespace mrctest
