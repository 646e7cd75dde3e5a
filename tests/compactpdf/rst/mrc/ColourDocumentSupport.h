#pragma once
// A colour document page rendered by Ghostscript: a coloured heading, body text and a photograph-like
// picture, set as PostScript by the test and rendered without anti-aliasing.

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <unistd.h>

namespace colourdoc {

using opstest::Image;

/// Page size in points and where the picture lies (points from the lower left corner).
constexpr int kPageWidthPt = 342;
constexpr int kPageHeightPt = 216;
constexpr int kPhotoX = 236, kPhotoY = 40, kPhotoSize = 96;

/// The picture: 96 x 96 samples of a sky over foliage crossed by dark twigs, with fine texture.
inline std::string photo_hex() {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-28, 28);
    std::ostringstream out;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            int r, g, b;
            if (y < 30 + (x % 24) / 3) { // sky with clouds, top of the image
                r = 70 + y * 2;
                g = 100 + y * 2;
                b = 200;
            } else if ((x + y / 3) % 17 == 0 || (2 * x - y) % 23 == 0) { // dark twigs, stroke-like
                r = 25;
                g = 35;
                b = 20;
            } else { // foliage
                r = 40 + (x * 3 + y) % 50;
                g = 90 + (x + 2 * y) % 70;
                b = 30 + (x * y) % 40;
            }
            const int n = noise(rng);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", std::clamp(r + n, 0, 255),
                          std::clamp(g + n, 0, 255), std::clamp(b + n / 2, 0, 255));
            out << hex;
        }
        out << '\n';
    }
    return out.str();
}

/// The PostScript of the page; withPhoto false leaves the picture out.
inline std::string page_ps(bool withPhoto) {
    std::ostringstream ps;
    ps << "%!PS\n<< /PageSize [" << kPageWidthPt << ' ' << kPageHeightPt << "] >> setpagedevice\n";
    // Heading in dark red.
    ps << "0.65 0.05 0.1 setrgbcolor /Helvetica-Bold findfont 15 scalefont setfont\n"
       << "18 188 moveto (Field Notes: River Survey) show\n";
    // Body text in black, left of the picture.
    static const char* kLines[] = {
        "The survey team walked the east bank from the",  "old mill to the footbridge, counting nests and",
        "noting where the water ran clear over gravel.",  "Samples were taken every fifty metres and kept",
        "cold until they reached the laboratory, where",  "each was weighed, labelled and photographed.",
        "Results for the spring visit are listed below;", "the summer figures follow in the next issue.",
        "Nests counted: 41.  Clear stretches: 12.",       "Gravel beds: 7.  Fallen trees across: 3.",
        "Weather: dry, light wind from the south west.",  "Next visit: early June, same route and team.",
    };
    ps << "0 0 0 setrgbcolor /Times-Roman findfont 9 scalefont setfont\n";
    int y = 168;
    for (const char* line : kLines) {
        ps << "18 " << y << " moveto (" << line << ") show\n";
        y -= 12;
    }
    if (withPhoto) {
        ps << "gsave " << kPhotoX << ' ' << kPhotoY << " translate " << kPhotoSize << ' ' << kPhotoSize
           << " scale\n/line 288 string def\n96 96 8 [96 0 0 -96 0 96] { currentfile line readhexstring pop }"
           << " false 3 colorimage\n"
           << photo_hex() << "grestore\n";
    }
    ps << "showpage\n";
    return ps.str();
}

/// Reads a binary PPM (P6) into an RGB image.
inline Image parse_ppm(const std::string& bytes) {
    Image im;
    std::istringstream in(bytes);
    // Header fields, skipping the comment lines Ghostscript writes between them.
    auto field = [&in]() {
        std::string token;
        while (in >> token && token[0] == '#')
            in.ignore(1 << 20, '\n');
        return token;
    };
    const std::string magic = field();
    im.width = std::atoi(field().c_str());
    im.height = std::atoi(field().c_str());
    const int maxval = std::atoi(field().c_str());
    in.get();
    if (magic != "P6" || maxval != 255 || im.width <= 0 || im.height <= 0)
        return Image{};
    im.samples = 3;
    im.rows.assign(static_cast<size_t>(im.height), std::vector<uint8_t>(static_cast<size_t>(im.width) * 3));
    for (auto& row : im.rows)
        in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
    return in ? im : Image{};
}

/// The page rendered at dpi as RGB (empty when Ghostscript fails); alphaBits 4 smooths the edges of
/// text and graphics as a scanner's optics do, 1 leaves them hard.
inline Image render(bool withPhoto, int dpi, int alphaBits = 1) {
    char dir[] = "/tmp/colourdocXXXXXX";
    if (mkdtemp(dir) == nullptr)
        return Image{};
    const std::string ps = std::string(dir) + "/page.ps";
    const std::string ppm = std::string(dir) + "/page.ppm";
    std::ofstream(ps) << page_ps(withPhoto);
    const std::string alpha = std::to_string(alphaBits);
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -dTextAlphaBits=" + alpha +
                                " -dGraphicsAlphaBits=" + alpha + " -r" + std::to_string(dpi) + " -o " + ppm +
                                " " + ps;
    Image page;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(ppm, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        page = parse_ppm(bytes.str());
    }
    std::remove(ps.c_str());
    std::remove(ppm.c_str());
    rmdir(dir);
    return page;
}

/// The picture's pixel rectangle on a page rendered at dpi: [x0, x1) x [y0, y1).
struct Rect {
    int x0, y0, x1, y1;
};
inline Rect photo_rect(int dpi) {
    const auto px = [dpi](int pt) { return pt * dpi / 72; };
    return {px(kPhotoX), px(kPageHeightPt - kPhotoY - kPhotoSize), px(kPhotoX + kPhotoSize),
            px(kPageHeightPt - kPhotoY)};
}

} // namespace colourdoc
