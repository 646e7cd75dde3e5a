#pragma once
// A generated test page for the segmentation: white paper with text-like strokes of
// two colours and a photo-like gradient, as pixel-interleaved sYCC (or grey).

#include <cmath>
#include <vector>

namespace nlaytest {

struct Ycc {
    int y, cb, cr;
};

/// JFIF conversion of an RGB colour.
inline Ycc FromRgb(int r, int g, int b) {
    auto round = [](double v) { return static_cast<int>(std::lround(v < 0 ? 0 : (v > 255 ? 255 : v))); };
    return {round(0.299 * r + 0.587 * g + 0.114 * b), round(128 - 0.168736 * r - 0.331264 * g + 0.5 * b),
            round(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)};
}

struct Rect {
    int left, top, right, bottom; // inclusive
    bool Contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

struct Page {
    int width = 480;
    int height = 320;
    Ycc paper = FromRgb(240, 240, 240);
    Ycc red = FromRgb(200, 20, 20);
    Ycc blue = FromRgb(20, 40, 190);
    std::vector<Rect> redStrokes;
    std::vector<Rect> blueStrokes;
    Rect photo{300, 150, 429, 279};
    std::vector<unsigned char> pixels; // Y Cb Cr per pixel

    /// Letter-like shapes: an "H" and an "E" per glyph cell, 3-pixel strokes, 30 rows high.
    static void Glyphs(std::vector<Rect>& out, int left, int top, int count) {
        for (int i = 0; i < count; ++i) {
            const int x = left + i * 28;
            if (i % 2 == 0) { // H
                out.push_back({x, top, x + 2, top + 29});
                out.push_back({x + 15, top, x + 17, top + 29});
                out.push_back({x + 3, top + 14, x + 14, top + 16});
            } else { // E
                out.push_back({x, top, x + 2, top + 29});
                out.push_back({x + 3, top, x + 16, top + 2});
                out.push_back({x + 3, top + 14, x + 12, top + 16});
                out.push_back({x + 3, top + 27, x + 16, top + 29});
            }
        }
    }

    Page() {
        Glyphs(redStrokes, 40, 40, 6);
        Glyphs(blueStrokes, 40, 120, 6);
        pixels.resize(static_cast<size_t>(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                Ycc c = paper;
                for (const Rect& r : redStrokes)
                    if (r.Contains(x, y))
                        c = red;
                for (const Rect& r : blueStrokes)
                    if (r.Contains(x, y))
                        c = blue;
                if (photo.Contains(x, y)) {
                    // Smooth in both directions: luminance 90..200, a slight warm tint.
                    c = {90 + (x - photo.left) * 110 / 129, 120 + (y - photo.top) / 16, 136};
                }
                unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
                p[0] = static_cast<unsigned char>(c.y);
                p[1] = static_cast<unsigned char>(c.cb);
                p[2] = static_cast<unsigned char>(c.cr);
            }
        }
    }

    bool InRed(int x, int y) const {
        for (const Rect& r : redStrokes)
            if (r.Contains(x, y))
                return true;
        return false;
    }
    bool InBlue(int x, int y) const {
        for (const Rect& r : blueStrokes)
            if (r.Contains(x, y))
                return true;
        return false;
    }
};

} // namespace nlaytest
