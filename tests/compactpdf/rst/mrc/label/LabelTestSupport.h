/*
 * Builds inputs and reference results for labelling tests. Pictures are drawn by hand or generated
 * as rows of booleans, encoded as 1-bit or 8-bit images, and labelled independently by a flood
 * fill. From such a labelling come the expected rectangles, and line sources can serve it as raw
 * rows or as value runs. Output takes the opposite way: raw rows and runs are decoded into plain
 * numbers, so both sides compare as vectors. Label 0 is background throughout. Width is passed
 * separately because a picture without rows cannot tell it, and no row may be shorter than that
 * width.
 */
#pragma once

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/ops/RstRLELineN.h"
#include "compactpdf/rst/mrc/label/RstLabelRect.h"

#include "tests/compactpdf/rst/ops/OpsTestSupport.h"

#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace labeltest {

/// A label image as rows of numbers.
using Labels = std::vector<std::vector<uint32_t>>;

/// A picture from rows of '#' (foreground) and '.'.
inline std::vector<std::vector<bool>> picture(const std::vector<std::string>& rows) {
    std::vector<std::vector<bool>> out;
    // Any character other than '#' counts as background. Row lengths are not checked against each
    // other, so the caller has to keep them equal.
    for (const auto& r : rows) {
        std::vector<bool> line;
        for (char c : r)
            line.push_back(c == '#');
        out.push_back(line);
    }
    return out;
}

inline std::vector<std::vector<bool>> random_picture(int w, int h, uint32_t seed, int percent) {
    // The standard fixes the output of mt19937 for a given seed, so a failing picture can be
    // reproduced on any platform; the remainder is used because the results of the library's
    // distributions are left to the implementation. A percent of 0 gives an empty picture and 100
    // a full one.
    std::mt19937 rng(seed);
    std::vector<std::vector<bool>> out(static_cast<size_t>(h), std::vector<bool>(static_cast<size_t>(w)));
    for (auto& row : out)
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<int>(rng() % 100) < percent;
    return out;
}

/// 1-bit raw image of a picture (set bit = foreground).
inline opstest::Image bits_of(const std::vector<std::vector<bool>>& p, int width) {
    return opstest::make_bits(width, static_cast<int>(p.size()), [&](int x, int y) {
        return p[static_cast<size_t>(y)][static_cast<size_t>(x)] ? 1 : 0;
    });
}

/// 8-bit image of a picture: foreground 255, background a mix of values other than 255 (254 among them).
inline opstest::Image bytes_of(const std::vector<std::vector<bool>>& p, int width) {
    return opstest::make_image(width, static_cast<int>(p.size()), 1, [&](int x, int y, int) {
        if (p[static_cast<size_t>(y)][static_cast<size_t>(x)])
            return uint8_t{255};
        // Background pixels alternate between 254 and 0 like a chessboard, so code that thresholds
        // instead of testing for exactly 255 would find extra components.
        return static_cast<uint8_t>((x + y) % 2 == 0 ? 254 : 0);
    });
}

/// Reference labelling by flood fill: 8-connected, numbered in raster order of each component's first
/// pixel.
inline Labels flood_labels(const std::vector<std::vector<bool>>& p, int width) {
    const int h = static_cast<int>(p.size());
    Labels out(static_cast<size_t>(h), std::vector<uint32_t>(static_cast<size_t>(width), 0));
    uint32_t next = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!p[static_cast<size_t>(y)][static_cast<size_t>(x)] ||
                out[static_cast<size_t>(y)][static_cast<size_t>(x)] != 0)
                continue;
            // The scan runs in raster order, so the first unlabelled foreground pixel it meets is
            // its component's first, and numbers rise from 1 without gaps.
            ++next;
            std::queue<std::pair<int, int>> todo;
            todo.push({x, y});
            // Labelled when queued rather than when taken out, here and for the neighbours below,
            // so no pixel enters the queue twice.
            out[static_cast<size_t>(y)][static_cast<size_t>(x)] = next;
            while (!todo.empty()) {
                auto [cx, cy] = todo.front();
                todo.pop();
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= width || ny >= h)
                            continue;
                        auto& cell = out[static_cast<size_t>(ny)][static_cast<size_t>(nx)];
                        // The centre pixel, dx = dy = 0, is visited too but is skipped because it
                        // already has a label.
                        if (p[static_cast<size_t>(ny)][static_cast<size_t>(nx)] && cell == 0) {
                            cell = next;
                            todo.push({nx, ny});
                        }
                    }
                }
            }
        }
    }
    return out;
}

/// Rectangles of a label image, n + 1 entries.
inline std::vector<RstLabelRect> rects_of(const Labels& l, int width, uint32_t n) {
    const auto h = static_cast<uint32_t>(l.size());
    // Left and top start one past the last column and row, right and bottom at 0, so the first
    // pixel of a label replaces them through min and max. Entry 0 and labels without pixels keep
    // these starting values. No label may exceed n, or the writes below leave the vector.
    std::vector<RstLabelRect> r(n + 1, RstLabelRect{static_cast<uint32_t>(width), 0, h, 0, 0});
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < static_cast<uint32_t>(width); ++x) {
            const uint32_t v = l[y][x];
            if (v == 0)
                continue;
            // Right and bottom are inclusive: a lone pixel at (3, 2) gives left = right = 3, top =
            // bottom = 2 and a count of 1.
            r[v].left = std::min(r[v].left, x);
            r[v].right = std::max(r[v].right, x);
            r[v].top = std::min(r[v].top, y);
            r[v].bottom = std::max(r[v].bottom, y);
            ++r[v].pixel_count;
        }
    }
    return r;
}

/// Raw label rows (width x 4 bytes each) as numbers.
inline Labels labels_of(const std::vector<std::vector<uint8_t>>& rows) {
    Labels out;
    for (const auto& row : rows) {
        std::vector<uint32_t> line(row.size() / 4);
        // Copying the bytes avoids reading them through a pointer of another type; labels are in
        // the machine's own byte order.
        std::memcpy(line.data(), row.data(), line.size() * 4);
        out.push_back(line);
    }
    return out;
}

inline bool same_rects(const std::vector<RstLabelRect>& a, const std::vector<RstLabelRect>& b) {
    if (a.size() != b.size())
        return false;
    // Compares whole entries, including entry 0 and labels without pixels, so the other side must
    // fill those with the same starting values as rects_of.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(RstLabelRect)) != 0)
            return false;
    return true;
}

/// Value-run lines of a label image: each maximal stretch of one non-zero label is a run.
inline std::vector<std::vector<uint8_t>> run_lines_of(const Labels& l) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& row : l) {
        // Sized for the worst case of a separate run on every pixel, as in labels 1 2 1 2, with
        // room for one more entry.
        std::vector<uint8_t> line(row.size() * 12 + 12);
        RstRLELineN<uint32_t> runs(line.data(), static_cast<int32_t>(line.size()));
        for (size_t x = 0; x < row.size();) {
            if (row[x] == 0) {
                ++x;
                continue;
            }
            const size_t s = x;
            // Stops at a change of label as well as at background, so touching labels become
            // separate runs. Ends are inclusive: the row 0 5 5 7 gives label 5 from 1 to 2 and
            // label 7 from 3 to 3.
            while (x < row.size() && row[x] == row[s])
                ++x;
            runs.push(row[s], static_cast<int32_t>(s), static_cast<int32_t>(x - 1));
        }
        // Cuts the line to the length close() reports, so the unused part of the worst-case buffer
        // is not served.
        line.resize(static_cast<size_t>(runs.close()));
        out.push_back(line);
    }
    return out;
}

/// Header of a label image of the given coding.
inline RstHeader label_header(int width, int height, int coding) {
    // One 32-bit sample per pixel, matching the uint32_t labels that are copied byte for byte.
    RstHeader h = rsttest::make_header(width, height, 32, 1, coding);
    h.color_type = RstColorType::unknown();
    return h;
}

/// A value-run label source serving l.
inline rsttest::FakeLineSource* run_label_source(const Labels& l, int width) {
    return new rsttest::FakeLineSource(
        label_header(width, static_cast<int>(l.size()), RstHeader::CODING_RLE_MULTI), run_lines_of(l),
        width * 12 + 12);
}

/// A raw label source serving l.
inline rsttest::FakeLineSource* raw_label_source(const Labels& l, int width) {
    std::vector<std::vector<uint8_t>> lines;
    for (const auto& row : l) {
        std::vector<uint8_t> line(row.size() * 4);
        std::memcpy(line.data(), row.data(), line.size());
        lines.push_back(line);
    }
    // The line size comes from width while the lines come from the rows themselves, so each row
    // has to hold exactly width labels.
    return new rsttest::FakeLineSource(label_header(width, static_cast<int>(l.size()), RstHeader::CODING_RAW),
                                       lines, width * 4);
}

/// Pixels of value-run lines; runs must be ascending and inside the width.
inline Labels expand_runs(const std::vector<std::vector<uint8_t>>& lines, int width) {
    Labels out;
    for (auto line : lines) {
        std::vector<uint32_t> row(static_cast<size_t>(width), 0);
        RstRLELineN<uint32_t> runs(line.data(), static_cast<int32_t>(line.size()));
        // Starts at -1 so that a run may begin at column 0. A run may directly follow the previous
        // one, but not overlap it.
        int32_t last = -1;
        // A line ends at a negative start or, when it is full, at its capacity.
        for (int32_t i = 0; i < runs.capacity && runs.runs[i].start >= 0; ++i) {
            EXPECT_GT(runs.runs[i].start, last) << "runs ascend";
            EXPECT_LT(runs.runs[i].end, width);
            EXPECT_NE(runs.value(i), 0u) << "no run carries label 0";
            // EXPECT does not stop the test, so the check against width keeps a run that is too
            // long from writing past the row.
            for (int32_t x = runs.runs[i].start; x <= runs.runs[i].end && x < width; ++x)
                row[static_cast<size_t>(x)] = runs.value(i);
            last = runs.runs[i].end;
        }
        out.push_back(row);
    }
    return out;
}

// Gives 0 for an image without labels. Since flood_labels numbers without gaps, for its results
// this is also the number of components, the n that rects_of needs.
inline uint32_t max_label(const Labels& l) {
    uint32_t n = 0;
    for (const auto& row : l)
        for (uint32_t v : row)
            n = std::max(n, v);
    return n;
}

} // namespace labeltest
