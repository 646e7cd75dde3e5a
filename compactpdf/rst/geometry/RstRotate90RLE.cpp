/*
 * Turns a run-length page by collecting its runs per output line in one pass down the source, then
 * serves those lines from memory. create() checks the layout and makes the node. initiate() has to
 * run before header(), read() or skip() give useful results, since it sets the output sizes, fills
 * m_edges through turn() and ends the source. After that m_line is the only state that moves:
 * read() and skip() advance it, reset() rewinds it.
 */
#include "compactpdf/rst/geometry/RstRotate90RLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/GeometryReport_internal.h"
#include "compactpdf/rst/geometry/RstRotate90.h"
#include "compactpdf/rst/ops/RunLineCheck.h"

#include <algorithm>
#include <new>

RstRoot* RstRotate90RLE::create(RstRoot* source, int angle) {
    constexpr const char* kText = "RstRotate90RLE::create()";
    const int reduced = RstRotate90::reduce_angle(angle);
    // Answered before the guard and the layout checks, so a source of any coding, or null, passes
    // through here.
    if (reduced == 0) {
        return source;
    }
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || reduced % 90 != 0) {
        return rstgeometry::fail(INVALID_PARAM, kText);
    }
    const RstHeader h(source);
    if (h.bits_per_sample != 1 || h.samples_per_pixel != 1 || h.coding != RstHeader::CODING_RLE_BILEVEL ||
        h.width < 1 || h.height < 0) {
        return rstgeometry::fail(INVALID_DATA, kText);
    }
    return rst_create_end(new (std::nothrow) RstRotate90RLE(reader, reduced), guard);
}

RstRotate90RLE::RstRotate90RLE(RstRead* source, int angle)
    : RstProcess(source), m_header(source), m_angle(angle) {}

void RstRotate90RLE::header(RstHeader& out) {
    // The copy taken at construction is used because the source is ended after initiate(); only
    // the two sizes differ from it.
    out = m_header;
    out.width = m_outputWidth;
    out.height = m_outputHeight;
}

bool RstRotate90RLE::initiate() {
    m_outputWidth = m_angle == 180 ? m_header.width : m_header.height;
    m_outputHeight = m_angle == 180 ? m_header.height : m_header.width;
    m_line = m_outputHeight; // every read answers 0 unless the turn succeeds
    m_edges.reset(new (std::nothrow) RstEdgeList(m_outputHeight));
    if (!m_edges) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstRotate90RLE::initiate()");
        return false;
    }
    if (m_edges->count() != m_outputHeight) {
        return false; // reported by the list
    }
    const bool turned = m_angle == 90 ? rotate90() : (m_angle == 180 ? rotate180() : rotate270());
    if (!turned) {
        return false;
    }
    // Lines become readable only now that all runs are stored; turn() copied what it needs, so the
    // source can be ended.
    m_line = 0;
    end_sources();
    return true;
}

bool RstRotate90RLE::rotate90() {
    return turn(90, "RstRotate90RLE::rotate90()");
}

bool RstRotate90RLE::rotate180() {
    return turn(180, "RstRotate90RLE::rotate180()");
}

bool RstRotate90RLE::rotate270() {
    return turn(270, "RstRotate90RLE::rotate270()");
}

bool RstRotate90RLE::turn(int angle, const char* text) {
    const int32_t w = m_header.width;
    const int32_t h = m_header.height;
    std::vector<uint8_t> line;
    try {
        // At least 8 bytes, so line.data() is a real buffer even when the source reports a line
        // size of 0.
        line.resize(static_cast<size_t>(std::max(source()->line_bytes(), 8)));
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, text);
        return false;
    }
    RstEdgeList& edges = *m_edges;
    for (int32_t y = 0; y < h; ++y) {
        const int n = source()->read(line.data());
        const int32_t count = n <= 0 ? -1 : rstops::checked_runs(line.data(), n, w);
        if (count < 0) {
            // A short or malformed page is an error, not a turned page with missing lines.
            RstEnvironment::instance()->report(this, INVALID_DATA, text);
            return false;
        }
        for (const RstRLERun& r : rstops::load_runs(line.data(), count)) {
            if (angle == 180) {
                if (!edges[h - 1 - y].push(r.start, r.end)) {
                    return false;
                }
                continue;
            }
            // Vector x collects source column x (90) or W - 1 - x (270).
            for (int32_t x = r.start; x <= r.end; ++x) {
                EdgeVector& v = edges[angle == 90 ? x : w - 1 - x];
                // A column run grows while rows follow each other. Set pixels in rows 3, 4 and 6
                // open 3..3, extend it to 3..4, then row 6 stores 3..4 and opens 6..6.
                if (v.open && v.last == y - 1) {
                    v.last = y;
                } else {
                    if (v.open && !v.push(v.start, v.last)) {
                        return false;
                    }
                    v.open = true;
                    v.start = v.last = y;
                }
            }
        }
    }
    for (EdgeVector& v : edges) {
        // A run is stored only when a later one starts in its column, so the last one of each
        // column is still open here.
        if (v.open) {
            if (!v.push(v.start, v.last)) {
                return false;
            }
            v.open = false;
        }
        // At 90 the source rows count from the right edge; at 180 the columns are mirrored.
        if (angle != 270) {
            const int32_t last = angle == 90 ? h - 1 : w - 1;
            for (RstRLERun& r : v.runs) {
                // Mirroring swaps the ends and the order: with last = 9, runs 2..4 and 7..8 become
                // 5..7 and 1..2, and the reversal below puts them back in ascending order.
                r = RstRLERun{last - r.end, last - r.start};
            }
            std::reverse(v.runs.begin(), v.runs.end());
        }
    }
    return true;
}

int RstRotate90RLE::read(uint8_t* line) {
    if (m_line >= m_outputHeight) {
        return 0;
    }
    return rstops::store_runs((*m_edges)[m_line++].runs, line);
}

int RstRotate90RLE::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    // Clamped to the lines left, so m_line never passes m_outputHeight here and the caller learns
    // how many were really skipped.
    const int32_t skipped = std::min(n, m_outputHeight - m_line);
    m_line += skipped;
    return skipped;
}
