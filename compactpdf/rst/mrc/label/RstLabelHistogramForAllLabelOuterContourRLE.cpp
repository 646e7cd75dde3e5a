/*
 * Counts, for each label, the grey values of pixels that touch the label on a side or corner
 * without belonging to it. A row is handled together with the label runs of the rows above and
 * below, so labels are read one row ahead of the grey image. Runs are widened by a column, joined
 * into intervals per label, and the label's own runs are left out. A pixel next to two labels
 * counts for both, even if it carries a label itself. Counts are added to the caller's set, which
 * is not cleared first.
 */
#include "compactpdf/rst/mrc/label/RstLabelHistogramForAllLabelOuterContourRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/ops/RstRLELineN.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

/// A run of one label: columns start..end.
struct ContourRun {
    uint32_t label;
    int32_t start;
    int32_t end;
    // Ordering by label and then by start puts the runs of one label side by side from left to
    // right; the joining and the leaving out of own runs both depend on it.
    bool operator<(const ContourRun& o) const { return label != o.label ? label < o.label : start < o.start; }
};

/// Parses a value-run line into runs clamped to the row, dropping label 0 and labels above count.
void contour_parse(const uint8_t* line, int bytes, int32_t width, uint32_t count,
                   std::vector<ContourRun>& out) {
    out.clear();
    RstRLELineN<uint32_t> runs(const_cast<uint8_t*>(line), bytes);
    for (int32_t i = 0; i < runs.capacity && runs.runs[i].start >= 0; ++i) {
        const uint32_t label = runs.value(i);
        const int32_t s = std::max(runs.runs[i].start, 0);
        const int32_t e = std::min(runs.runs[i].end, width - 1);
        if (label != 0 && label <= count && s <= e)
            out.push_back({label, s, e});
    }
}

} // namespace

RstLabelHistogramForAllLabelOuterContourRLE*
RstLabelHistogramForAllLabelOuterContourRLE::create(RstRoot* grey, RstRoot* labels, RstLabelHistogramSet* set,
                                                    uint32_t labelCount) {
    constexpr const char* kText = "RstLabelHistogramForAllLabelOuterContourRLE::create()";
    RstCreateGuard guard(grey, labels);
    auto* g = dynamic_cast<RstRead*>(grey);
    auto* l = dynamic_cast<RstRead*>(labels);
    if (g == nullptr || l == nullptr || set == nullptr || labelCount == 0 ||
        set->histograms.size() < labelCount) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    // An 8-bit grey value can be as high as 255, so each histogram needs 256 bins; checking once
    // here spares the counting loop a range test.
    for (uint32_t i = 0; i < labelCount; ++i) {
        if (set->histograms[i].bins < 256) {
            rst_mrc_internal::report(INVALID_PARAM, kText);
            return nullptr;
        }
    }
    const RstHeader gh(g);
    const RstHeader lh(l);
    // With one sample per pixel, the column serves directly as the index into the grey line.
    if (!is_label_histogram_pair(gh, lh) || gh.samples_per_pixel != 1 ||
        lh.coding != RstHeader::CODING_RLE_MULTI) {
        rst_mrc_internal::report(INVALID_DATA, kText);
        return nullptr;
    }
    return rst_create_end(
        new (std::nothrow) RstLabelHistogramForAllLabelOuterContourRLE(g, l, set, labelCount), guard);
}

RstLabelHistogramForAllLabelOuterContourRLE::RstLabelHistogramForAllLabelOuterContourRLE(
    RstRead* grey, RstRead* labels, RstLabelHistogramSet* set, uint32_t labelCount)
    : RstLabelHistogram(grey, labels), m_labelCount(labelCount), m_set(set) {}

bool RstLabelHistogramForAllLabelOuterContourRLE::initiate() {
    const bool ok = create_histogram_rle();
    release_labels();
    if (!ok)
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelHistogramForAllLabelRLE::initiate()");
    return ok;
}

bool RstLabelHistogramForAllLabelOuterContourRLE::create_histogram_rle() {
    RstRead* labels = label_source();
    const int labelBytes = std::max(labels->line_bytes(), 12);
    std::vector<uint8_t> grey;
    std::vector<uint8_t> line;
    try {
        grey.resize(static_cast<size_t>(m_width) + 8);
        line.resize(static_cast<size_t>(labelBytes));
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY,
                                 "RstLabelHistogramForAllLabelOuterContour::create_histogram_rle()");
        return false;
    }
    // An image without pixels succeeds with nothing counted; this must come before the first label
    // read, where a result of 0 bytes counts as failure.
    if (m_height == 0 || m_width == 0)
        return true;
    std::vector<ContourRun> above, current, below, widened, own;
    auto read_labels = [&](std::vector<ContourRun>& into) {
        const int got = labels->read(line.data());
        if (got <= 0)
            return false;
        contour_parse(line.data(), std::min(got, labelBytes), m_width, m_labelCount, into);
        return true;
    };
    if (!read_labels(current))
        return false;
    int pending = 0;
    for (int32_t y = 0; y < m_height; ++y) {
        below.clear();
        // For the last row nothing is read and below stays empty, so only the row itself and the
        // one above contribute.
        if (y + 1 < m_height && !read_labels(below))
            return false;
        if (above.empty() && current.empty() && below.empty()) {
            ++pending; // nothing touches this row: its grey line is not needed
        } else {
            if (pending > 0 && source()->skip(pending) != pending)
                return false;
            pending = 0;
            if (source()->read(grey.data()) != m_width)
                return false;
            widened.clear();
            // A run 5..8 reaches columns 4..9 in its own row and in both neighbouring rows, which
            // takes in the diagonal neighbours. At the image edges the widened run is cut to the
            // row.
            for (const auto* row : {&above, &current, &below})
                for (const ContourRun& r : *row)
                    widened.push_back({r.label, std::max(r.start - 1, 0), std::min(r.end + 1, m_width - 1)});
            std::sort(widened.begin(), widened.end());
            own = current;
            // The cursor o only moves forward, so own needs the same order as widened.
            std::sort(own.begin(), own.end());
            size_t o = 0;
            for (size_t i = 0; i < widened.size();) {
                // Join the widened runs of one label that overlap or touch into one interval.
                const uint32_t label = widened[i].label;
                const int32_t s = widened[i].start;
                int32_t e = widened[i].end;
                size_t j = i + 1;
                // Joining ensures that a column reached from several rows or runs is counted once
                // per label.
                while (j < widened.size() && widened[j].label == label && widened[j].start <= e + 1) {
                    e = std::max(e, widened[j].end);
                    ++j;
                }
                i = j;
                // Count the interval's columns outside the label's own runs of this row.
                while (o < own.size() && (own[o].label < label || (own[o].label == label && own[o].end < s)))
                    ++o;
                RstHistogramData& hist = m_set->histogram(label);
                // Walks the interval and jumps over own runs. With own runs 5..6 and 9..9 and
                // empty neighbour rows, 4..7 and 8..10 join to 4..10, and columns 4, 7, 8 and 10
                // are counted.
                int32_t x = s;
                size_t k = o;
                while (x <= e) {
                    if (k < own.size() && own[k].label == label && own[k].start <= e) {
                        for (; x < own[k].start; ++x)
                            hist.add(grey[static_cast<size_t>(x)], 1);
                        // Taking the maximum keeps x from stepping back when own runs overlap.
                        x = std::max(x, own[k].end + 1);
                        ++k;
                    } else {
                        for (; x <= e; ++x)
                            hist.add(grey[static_cast<size_t>(x)], 1);
                    }
                }
            }
        }
        // After both swaps, above holds this row and current the next one. The runs left in below
        // are stale until the loop clears them.
        above.swap(current);
        current.swap(below);
    }
    return true;
}
