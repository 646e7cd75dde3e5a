/*
 * Prepares an affine transform of a raster so that its output can be produced row by row.
 * create_edge_list maps the source corners through the 1/4096 matrix, finds the covered columns of
 * each output row, and inverts the matrix to get the source position where each row starts.
 * initiate runs that first, then reads the whole source into m_page, since an output row may need
 * any source row. next_row and skip then share m_row and walk the stored edges and starts.
 */
#include "compactpdf/rst/geometry/RstAffine.h"

#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"

#include <algorithm>
#include <cmath>
#include <new>

using rstgeometry::fix_mul;

namespace {
struct Point {
    double x;
    double y;
};

// For the non-negative corner positions used here, halves go up: 2.5 gives 3.
int32_t round_half(double v) {
    return static_cast<int32_t>(std::trunc(v + 0.5));
}

/// Fills column values for rows [from, to) along the edge from p to q, sampled at row centres.
void fill_edge(std::vector<int64_t>& column, int32_t from, int32_t to, const Point& p, const Point& q,
               bool fromTop) {
    if (to <= from) {
        return;
    }
    // Upright edges need no stepping, and catching level ones here keeps the slope below from
    // dividing by zero.
    if (round_half(p.x) == round_half(q.x) || q.y == p.y) {
        for (int32_t r = from; r < to; ++r) {
            column[static_cast<size_t>(r)] = round_half(p.x);
        }
        return;
    }
    const double s = (q.x - p.x) / (q.y - p.y);
    // The top corner lies at y = 0, so its first row centre is half a row down. Other edges start
    // at a rounded row and must allow for the corner's fraction: from (0, 2.4) to (6, 5.4) the
    // slope is 2, row 2 starts at (2.5 - 2.4) x 2 = 0.2, and rows 2 to 4 get columns 0, 2 and 4.
    double x = fromTop ? p.x + s * 0.5 : (from + 0.5 - p.y) * s + p.x;
    for (int32_t r = from; r < to; ++r) {
        column[static_cast<size_t>(r)] = round_half(x);
        x += s;
    }
}
} // namespace

RstAffine::RstAffine(RstRead* source, const int32_t matrix[4], const uint8_t* background,
                     const char* initiateText, bool reportShortLine)
    : RstProcess(source), m_header(source), m_initiateText(initiateText), m_reportShortLine(reportShortLine) {
    std::copy(matrix, matrix + 4, m_matrix);
    m_sourceLineBytes = m_header.raw_line_bytes();
    // The source size is kept apart because create_edge_list later overwrites the width and height
    // in m_header with those of the output.
    m_sourceWidth = m_header.width;
    m_sourceHeight = m_header.height;
    m_samples = m_header.samples_per_pixel;
    const bool bilevel = m_header.bits_per_sample == 1;
    for (int32_t s = 0; s < m_samples; ++s) {
        // A bilevel background becomes a whole byte of equal bits, so it can fill eight pixels at
        // once.
        m_background.push_back(bilevel ? (background[s] != 0 ? 0xFF : 0x00) : background[s]);
    }
}

// Compares the same rounded products whose difference create_edge_list divides by, so a matrix
// that passes cannot give a zero determinant there. Very small matrices count as singular: for 1,
// 0, 0, 1 both products round down to 0.
bool RstAffine::singular(const int32_t matrix[4]) {
    return fix_mul(matrix[1], matrix[2]) == fix_mul(matrix[0], matrix[3]);
}

bool RstAffine::identity(const int32_t matrix[4]) {
    return matrix[0] == 4096 && matrix[1] == 0 && matrix[2] == 0 && matrix[3] == 4096;
}

// Fills m_edges and m_starts with two entries per output row and sets the output size in m_header.
// Failures are reported on this node and answered with false.
bool RstAffine::create_edge_list() {
    constexpr const char* kText = "RstAffine::create_edge_list()";
    const double a = m_matrix[0];
    const double b = m_matrix[1];
    const double c = m_matrix[2];
    const double d = m_matrix[3];
    const double W = m_sourceWidth;
    const double H = m_sourceHeight;
    // The corners run around the parallelogram, so neighbours in the array share an edge; the
    // rotation to the top corner below relies on that.
    Point p[4] = {{0, 0},
                  {a * W / 4096, c * W / 4096},
                  {(a * W + b * H) / 4096, (c * W + d * H) / 4096},
                  {b * H / 4096, d * H / 4096}};
    // Starting from 0 is enough because the first corner is the origin. The shift makes all corner
    // coordinates non-negative.
    double minx = 0;
    double miny = 0;
    for (const Point& q : p) {
        minx = std::min(minx, q.x);
        miny = std::min(miny, q.y);
    }
    for (Point& q : p) {
        q.x -= minx;
        q.y -= miny;
    }
    const double tx = -minx;
    const double ty = -miny;
    int top = 0;
    for (int i = 1; i < 4; ++i) {
        if (p[i].y < p[top].y || (p[i].y == p[top].y && p[i].x < p[top].x)) {
            top = i;
        }
    }
    Point q[4];
    for (int i = 0; i < 4; ++i) {
        q[i] = p[(top + i) % 4];
    }
    // Decides whether q[1] or q[3] is the left neighbour by testing on which side of the edge q[0]
    // to q[1] the opposite corner lies. For an unrotated 10 x 5 image q[1] is (10, 0), the slope
    // is 0, yi is 0 and q[2].y is 5, so keep is false and the left corner becomes q[3] = (0, 5).
    bool keep;
    if (q[0].x == q[1].x) {
        keep = q[0].x <= q[2].x;
    } else {
        const double slope = (q[0].y - q[1].y) / (q[0].x - q[1].x);
        const double yi = q[0].y - (q[0].x - q[2].x) * slope;
        keep = slope >= 0 ? q[2].y <= yi : q[2].y >= yi;
    }
    const Point T = q[0];
    const Point L = keep ? q[1] : q[3];
    const Point B = q[2];
    const Point R = keep ? q[3] : q[1];
    double maxx = 0;
    double maxy = 0;
    for (const Point& k : p) {
        maxx = std::max(maxx, k.x);
        maxy = std::max(maxy, k.y);
    }
    const int32_t outW = round_half(maxx);
    int32_t outH = round_half(maxy);
    if (outW <= 0 || outH <= 0 || static_cast<int64_t>(outH) > (int64_t{1} << 28)) {
        RstEnvironment::instance()->report(this, INVALID_PARAM, kText);
        return false;
    }
    std::vector<int64_t> firsts;
    std::vector<int64_t> ends;
    try {
        firsts.assign(static_cast<size_t>(outH), 0);
        ends.assign(static_cast<size_t>(outH), 0);
        m_edges.assign(static_cast<size_t>(outH) * 2, 0);
        m_starts.assign(static_cast<size_t>(outH) * 2, 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    // Capping at outH keeps the edge fills inside the arrays.
    const int32_t ya = std::min(round_half(L.y), outH);
    const int32_t yb = std::min(round_half(B.y), outH);
    const int32_t yc = std::min(round_half(R.y), outH);
    // Each side is a chain of two edges from top to bottom corner, split at the row of its middle
    // corner.
    fill_edge(firsts, 0, ya, T, L, true);
    fill_edge(firsts, ya, yb, L, B, false);
    fill_edge(ends, 0, yc, T, R, true);
    fill_edge(ends, yc, yb, R, B, false);

    // Inverse mapping in 1/4096, each coefficient truncated toward zero.
    const int64_t ia = m_matrix[0];
    const int64_t ib = m_matrix[1];
    const int64_t ic = m_matrix[2];
    const int64_t id = m_matrix[3];
    const int64_t det =
        static_cast<int64_t>(fix_mul(m_matrix[0], m_matrix[3])) - fix_mul(m_matrix[1], m_matrix[2]);
    const int32_t txF = static_cast<int32_t>(std::trunc(tx * 4096));
    const int32_t tyF = static_cast<int32_t>(std::trunc(ty * 4096));
    // The division is done in integers so that it truncates. For a scale of 2, id is 8192 and det
    // 16384, giving 2048 / 4096 = 0.5.
    const double i0 = static_cast<double>(id * 4096 / det) / 4096;
    const double i1 = static_cast<double>(-(ib * 4096 / det)) / 4096;
    const double i2 =
        static_cast<double>((static_cast<int64_t>(fix_mul(m_matrix[1], tyF)) - fix_mul(m_matrix[3], txF)) *
                            4096 / det) /
        4096;
    const double i3 = static_cast<double>(-(ic * 4096 / det)) / 4096;
    const double i4 = static_cast<double>(ia * 4096 / det) / 4096;
    const double i5 =
        static_cast<double>((static_cast<int64_t>(fix_mul(m_matrix[2], txF)) - fix_mul(m_matrix[0], tyF)) *
                            4096 / det) /
        4096;
    const double maxSx = static_cast<double>(m_sourceWidth - 1) * 4096;
    const double maxSy = static_cast<double>(m_sourceHeight - 1) * 4096;
    // Source movement in 1/4096 for one output column to the right.
    m_xStep = static_cast<int32_t>(std::trunc(i0 * 4096));
    m_yStep = static_cast<int32_t>(std::trunc(i3 * 4096));

    // Rows, dropping empty ones at the top and the bottom.
    int32_t kept = 0;
    // Holds a count of kept rows rather than an index, so it can serve directly as the height once
    // trailing empty rows are cut.
    int32_t lastCovered = -1;
    int64_t minFirst = INT64_MAX;
    int64_t maxEnd = 0;
    for (int32_t r = 0; r < outH; ++r) {
        const int64_t first = std::max<int64_t>(firsts[static_cast<size_t>(r)], 0);
        const int64_t end = std::min<int64_t>(ends[static_cast<size_t>(r)], outW);
        const bool empty = first >= end;
        // Only leading empty rows are dropped here; one between covered rows must stay, or the
        // rows below it would move up.
        if (empty && kept == 0) {
            continue;
        }
        const double X = static_cast<double>(first);
        // Uses the untrimmed row number and column, so removing the margins later does not change
        // which source pixel a row starts from. The clamp keeps the start between the first and
        // last source pixel.
        const double sx = std::clamp(std::trunc((X * i0 + r * i1 + i2) * 4096), 0.0, maxSx);
        const double sy = std::clamp(std::trunc((X * i3 + r * i4 + i5) * 4096), 0.0, maxSy);
        const size_t k = static_cast<size_t>(kept) * 2;
        m_edges[k] = static_cast<uint32_t>(empty ? 0 : first);
        m_edges[k + 1] = static_cast<uint32_t>(empty ? 0 : end);
        m_starts[k] = static_cast<int32_t>(sx);
        m_starts[k + 1] = static_cast<int32_t>(sy);
        ++kept;
        if (!empty) {
            lastCovered = kept;
            minFirst = std::min(minFirst, first);
            maxEnd = std::max(maxEnd, end);
        }
    }
    outH = lastCovered < 0 ? 0 : lastCovered;
    if (outH == 0 || maxEnd <= minFirst) {
        RstEnvironment::instance()->report(this, INVALID_PARAM, kText);
        return false;
    }
    for (int32_t r = 0; r < outH; ++r) {
        uint32_t& first = m_edges[static_cast<size_t>(r) * 2];
        uint32_t& end = m_edges[static_cast<size_t>(r) * 2 + 1];
        // Empty rows stay at 0, 0, as subtracting from them would wrap the unsigned values. With
        // minFirst 3, a row covering 3 to 8 becomes 0 to 5.
        if (first < end) {
            first -= static_cast<uint32_t>(minFirst);
            end -= static_cast<uint32_t>(minFirst);
        }
    }
    m_header.width = static_cast<int32_t>(maxEnd - minFirst);
    m_header.height = outH;
    // Must follow the new width, from which the output line length is worked out.
    m_outputLineBytes = m_header.raw_line_bytes();
    return true;
}

bool RstAffine::initiate() {
    if (!create_edge_list()) {
        return false;
    }
    // Every row is written by the reads below (a short source fails), so the page is not cleared first.
    const size_t pageBytes = static_cast<size_t>(m_sourceLineBytes) * static_cast<size_t>(m_sourceHeight) +
                             static_cast<size_t>(std::max(source()->line_bytes(), m_sourceLineBytes));
    // The spare line at the end leaves room for line_bytes() from the start of the last row, even
    // where that exceeds the raw line length.
    m_page.reset(new (std::nothrow) uint8_t[pageBytes]);
    if (!m_page) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, m_initiateText);
        return false;
    }
    for (int32_t y = 0; y < m_sourceHeight; ++y) {
        if (source()->read(m_page.get() + static_cast<size_t>(y) * m_sourceLineBytes) != m_sourceLineBytes) {
            // Without m_reportShortLine a short source does not fail initiate; next_row then
            // answers false from the first call, so no rows come out.
            m_readable = false;
            if (m_reportShortLine) {
                RstEnvironment::instance()->report(this, INVALID_DATA, m_initiateText);
                return false;
            }
            break;
        }
    }
    end_sources();
    return true;
}

int RstAffine::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    const uint32_t height = static_cast<uint32_t>(m_header.height);
    // Guards the unsigned subtraction and limits the skip to the rows that remain, so the answer
    // may be less than n.
    const uint32_t left = height > m_row ? height - m_row : 0;
    const uint32_t skipped = std::min(left, static_cast<uint32_t>(n));
    m_row += skipped;
    return static_cast<int>(skipped);
}

// Hands out the covered columns [first, end) and the source start in 1/4096, then advances. A row
// with first equal to end has no source pixels; on false the outputs are left as they were.
bool RstAffine::next_row(uint32_t& first, uint32_t& end, int32_t& sx, int32_t& sy) {
    if (!m_readable || m_row >= static_cast<uint32_t>(m_header.height)) {
        return false;
    }
    const size_t k = static_cast<size_t>(m_row) * 2;
    first = m_edges[k];
    end = m_edges[k + 1];
    sx = m_starts[k];
    sy = m_starts[k + 1];
    ++m_row;
    return true;
}
