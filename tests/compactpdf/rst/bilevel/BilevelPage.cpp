/*
 * Generates the 1-bit pages that tests feed to coders, and names them for traces. make_page starts
 * from an all-white buffer and each kind only adds black pixels through BilevelPage::set, drawing
 * from one seeded generator. The same arguments repeat a page within one standard library; the
 * distributions may differ between libraries.
 */
#include "tests/compactpdf/rst/bilevel/BilevelPage.h"

#include <algorithm>
#include <sstream>

namespace rsttest {

BilevelPage make_page(PageKind kind, int width, int height, double density, uint32_t seed) {
    BilevelPage page;
    page.width = width;
    page.height = height;
    page.bits.assign(static_cast<size_t>(page.row_bytes()) * height, 0);
    std::mt19937 rng(seed);
    switch (kind) {
    case PageKind::White:
        break;
    case PageKind::Black:
        // Pixels are set one by one so that padding stays clear: a row 100 wide ends in 0xF0,
        // where filling with bytes would leave 0xFF.
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                page.set(x, y);
            }
        }
        break;
    case PageKind::Random: {
        std::bernoulli_distribution flip(density);
        std::bernoulli_distribution keepAbove(0.7);
        for (int y = 0; y < height; ++y) {
            bool colour = false;
            for (int x = 0; x < width; ++x) {
                // The first row only flips. Lower rows copy the pixel above with chance 0.7, and
                // flip is drawn only when they don't, from the colour the copy left.
                if (y > 0 && keepAbove(rng)) {
                    colour = page.pixel(x, y - 1); // vertical correlation exercises vertical modes
                } else if (flip(rng)) {
                    colour = !colour;
                }
                if (colour) {
                    page.set(x, y);
                }
            }
        }
        break;
    }
    case PageKind::Text: {
        // Lines of glyph cells, each with a few strokes: vertical, horizontal and slanted bars.
        std::uniform_int_distribution<int> strokes(1, 4), shape(0, 3), thick(2, 4);
        const int cellW = 24, cellH = 36, lineGap = 14;
        // Cells must fit whole, so a page up to 46 rows high or 32 columns wide stays white.
        for (int top = 10; top + cellH < height; top += cellH + lineGap) {
            for (int left = 8; left + cellW < width; left += cellW + 4) {
                if (shape(rng) == 0) {
                    continue; // a space
                }
                for (int s = strokes(rng); s > 0; --s) {
                    const int t = thick(rng);
                    const int kindOfStroke = shape(rng);
                    for (int dy = 0; dy < cellH - 6; ++dy) {
                        for (int dx = 0; dx < cellW - 6; ++dx) {
                            bool on = false;
                            if (kindOfStroke == 0) {
                                on = dx >= 4 && dx < 4 + t;
                            } else if (kindOfStroke == 1) {
                                on = dy >= 12 && dy < 12 + t;
                            } else if (kindOfStroke == 2) {
                                // The bar's centre moves 18 columns over 30 rows: at dy 10 it is
                                // column 6, and t 2 blackens columns 5 to 7.
                                on = std::abs(dx - dy * (cellW - 6) / (cellH - 6)) < t;
                            } else {
                                on = std::abs((cellW - 7 - dx) - dy * (cellW - 6) / (cellH - 6)) < t;
                            }
                            if (on) {
                                page.set(left + 3 + dx, top + 3 + dy);
                            }
                        }
                    }
                }
            }
        }
        break;
    }
    }
    return page;
}

std::string describe(PageKind kind, int width, int height, double density) {
    std::ostringstream s;
    static const char* names[] = {"white", "black", "random", "text"};
    // Indexed by the enum's value, so names must keep the order of PageKind.
    s << names[static_cast<int>(kind)] << " " << width << "x" << height;
    if (kind == PageKind::Random) {
        s << " density " << density;
    }
    return s.str();
}

} // namespace rsttest
