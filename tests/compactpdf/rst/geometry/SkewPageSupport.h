#pragma once

// Pages for the skew tests: a real text page rendered by Ghostscript from PostScript, turned by a known
// angle with our own rotation and sprinkled with noise.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/geometry/RstRotate.h"

#include "tests/common/ScratchFolder.h"
#include "tests/compactpdf/rst/ops/FakeLineSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace skewtest {

struct Page {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> rows; // 8-bit grey, 255 white
};

// This process's scratch folder, which goes with everything in it when the process ends.
inline std::string temp_dir() {
    static const sdtest::ScratchFolder dir("rstskew");
    return dir.path() + "/";
}

/// PostScript of a page of running text: a heading and paragraphs set in Times at 11 points, left
/// aligned, lines 14 points apart, inside 0.6 inch margins of a 6 x 8 inch page.
inline std::string text_page_postscript() {
    static const char* const kWords[] = {
        "The",      "scanner",   "feeds",    "each",   "sheet", "past",    "a",          "row",
        "of",       "sensors,",  "and",      "the",    "page",  "arrives", "in",         "strips",
        "that",     "are",       "coded",    "as",     "they",  "come.",   "Skew",       "creeps",
        "in",       "when",      "the",      "guides", "sit",   "loose",   "or",         "a",
        "corner",   "catches;",  "straight", "lines",  "of",    "print",   "then",       "fall",
        "slightly", "across",    "the",      "image,", "which", "costs",   "legibility", "and",
        "bytes.",   "Measuring", "the",      "slope",  "of",    "the",     "baselines",  "lets",
        "the",      "program",   "turn",     "the",    "page",  "back",    "before",     "it",
        "is",       "split",     "into",     "layers."};
    std::ostringstream ps;
    ps << "%!PS\n/Times-Bold findfont 16 scalefont setfont\n43 520 moveto (Notes on paper handling) show\n"
       << "/Times-Roman findfont 11 scalefont setfont\n";
    size_t word = 0;
    double y = 494;
    for (int line = 0; line < 30; ++line) {
        if (line % 8 == 7) {
            y -= 14; // paragraph gap
            continue;
        }
        std::string text;
        while (text.size() < 70) {
            text += std::string(kWords[word % (sizeof(kWords) / sizeof(kWords[0]))]) + " ";
            ++word;
        }
        ps << "43 " << y << " moveto (" << text << ") show\n";
        y -= 14;
    }
    ps << "showpage\n";
    return ps.str();
}

/// The text page rendered by Ghostscript at dpi (6 x 8 inches), or an empty page when gs fails.
inline Page render_text_page(int dpi) {
    const std::string ps = temp_dir() + "page.ps";
    const std::string pgm = temp_dir() + "page" + std::to_string(dpi) + ".pgm";
    {
        std::ofstream out(ps);
        out << text_page_postscript();
    }
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r" + std::to_string(dpi) +
                                " -g" + std::to_string(6 * dpi) + "x" + std::to_string(8 * dpi) + " -o " +
                                pgm + " " + ps + " >/dev/null 2>&1";
    Page page;
    if (std::system(command.c_str()) != 0) {
        return page;
    }
    std::ifstream in(pgm, std::ios::binary);
    // Netpbm header: magic, width, height, maximum, with blanks and comment lines between them.
    std::vector<std::string> fields;
    while (fields.size() < 4 && in) {
        in >> std::ws;
        if (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            continue;
        }
        std::string field;
        in >> field;
        fields.push_back(field);
    }
    in.get();
    if (fields.size() < 4) {
        return page;
    }
    const std::string magic = fields[0];
    page.width = std::atoi(fields[1].c_str());
    page.height = std::atoi(fields[2].c_str());
    const int maxval = std::atoi(fields[3].c_str());
    if (magic != "P5" || maxval != 255 || page.width <= 0 || page.height <= 0) {
        return Page{};
    }
    page.rows.assign(static_cast<size_t>(page.height), std::vector<uint8_t>(static_cast<size_t>(page.width)));
    for (auto& row : page.rows) {
        in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    return in ? page : Page{};
}

inline RstHeader grey_header(const Page& p) {
    RstHeader h = rsttest::make_header(p.width, p.height, 8, 1);
    h.color_type = RstColorType::gray();
    return h;
}

inline rsttest::FakeLineSource* source_of(const Page& p) {
    return new rsttest::FakeLineSource(grey_header(p), p.rows);
}

/// Every line of node, which is released.
inline Page drain_page(RstRoot* node) {
    Page p;
    auto* reader = dynamic_cast<RstRead*>(node);
    if (reader == nullptr) {
        return p;
    }
    const RstHeader h(node);
    p.width = h.width;
    p.height = h.height;
    p.rows = rsttest::read_all(reader);
    node->release();
    return p;
}

/// The page turned clockwise by angleDegrees (linear interpolation, white corners), cut back to its size
/// around the centre, with a sprinkle of dark and light specks (about 0.3 % of the pixels).
inline Page turned_with_noise(const Page& page, double angleDegrees, uint32_t seed) {
    static const uint8_t kWhite[1] = {255};
    Page turned = drain_page(RstRotate::create(source_of(page), angleDegrees, kWhite, 1));
    Page out;
    out.width = page.width;
    out.height = page.height;
    out.rows.assign(static_cast<size_t>(page.height),
                    std::vector<uint8_t>(static_cast<size_t>(page.width), 255));
    const int dx = (turned.width - page.width) / 2;
    const int dy = (turned.height - page.height) / 2;
    std::mt19937 rng(seed);
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const int sx = x + dx;
            const int sy = y + dy;
            uint8_t v = 255;
            if (sx >= 0 && sy >= 0 && sx < turned.width && sy < static_cast<int>(turned.rows.size())) {
                v = turned.rows[static_cast<size_t>(sy)][static_cast<size_t>(sx)];
            }
            const uint32_t r = rng() % 1000;
            if (r < 2) {
                v = static_cast<uint8_t>(rng() % 80);
            } else if (r < 3) {
                v = 255;
            }
            out.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = v;
        }
    }
    return out;
}

} // namespace skewtest
