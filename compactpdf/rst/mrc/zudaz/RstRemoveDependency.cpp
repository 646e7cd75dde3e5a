#include "compactpdf/rst/mrc/zudaz/RstRemoveDependency.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/label/RstLabelHistogram.h"
#include "compactpdf/rst/mrc/label/RstLabelHistogramForAllLabelOuterContourRLE.h"
#include "compactpdf/rst/mrc/label/RstLabelingRLE.h"
#include "compactpdf/rst/mrc/label/RstModifyLabelRLE.h"
#include "compactpdf/rst/mrc/label/RstProjectionData.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/ops/RstRLELineN.h"
#include "compactpdf/rst/ops/RstToneReductionWide.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr const char* kDependencyText = "RstRemoveDependency::create()";

/// Contrast record: margin, distance, share limit in percent.
struct ContrastLimits {
    uint32_t margin;
    uint32_t distance;
    uint32_t share;
};

/// Size record: resolution, aspect limit, fill limit (%), line share (%), line angle (degrees).
struct SizeLimits {
    uint32_t resolution;
    uint32_t aspect;
    uint32_t fill;
    uint32_t line_share;
    uint32_t line_angle;
};

/// Marks lines in the two halves of one direction from the counts along it (columns for vertical lines,
/// rows for horizontal ones): the set pixels of a band of 2k positions around each position, k from the
/// slant the line angle allows over the other extent, must exceed that extent times the line share.
void dependency_mark_lines(const std::vector<uint32_t>& counts, uint32_t across, const SizeLimits& s,
                           bool& low, bool& high) {
    const auto n = static_cast<int64_t>(counts.size());
    const double slope = std::tan(static_cast<double>(s.line_angle) * 3.14159265358979323846 / 180.0);
    const auto k = static_cast<int64_t>(slope * static_cast<double>(across) * 0.5);
    const uint64_t limit = static_cast<uint64_t>(across) * s.line_share / 100;
    if (k >= n) {
        uint64_t total = 0;
        for (uint32_t c : counts)
            total += c;
        low = high = total > limit;
        return;
    }
    for (int64_t x = 0; x < n && !(low && high); ++x) {
        uint64_t sum = 0;
        for (int64_t i = std::max<int64_t>(x - k + 1, 0); i <= std::min<int64_t>(x + k, n - 1); ++i)
            sum += counts[static_cast<size_t>(i)];
        if (sum > limit)
            (x < n / 2 ? low : high) = true;
    }
}

/// Whether label, inside rect, shows lines on at least three sides; the labels are read from reader.
bool dependency_is_frame(RstRead* reader, uint32_t label, const RstLabelRect& r, const SizeLimits& s,
                         std::vector<uint8_t>& line) {
    const uint32_t w = r.right - r.left + 1;
    const uint32_t h = r.bottom - r.top + 1;
    RstProjectionData proj;
    if (!proj.set_dimension(static_cast<int32_t>(w), static_cast<int32_t>(h)))
        return false;
    reader->reset();
    if (r.top > 0 && reader->skip(static_cast<int>(r.top)) != static_cast<int>(r.top))
        return false;
    for (uint32_t y = 0; y < h; ++y) {
        const int got = reader->read(line.data());
        if (got <= 0)
            return false;
        RstRLELineN<uint32_t> runs(line.data(), got);
        for (int32_t i = 0; i < runs.capacity && runs.runs[i].start >= 0; ++i) {
            if (runs.value(i) != label)
                continue;
            const int64_t s0 = std::max<int64_t>(runs.runs[i].start, r.left);
            const int64_t e0 = std::min<int64_t>(runs.runs[i].end, r.right);
            for (int64_t x = s0; x <= e0; ++x)
                ++proj.column_counts[static_cast<size_t>(x - r.left)];
            if (e0 >= s0)
                proj.row_counts[y] += static_cast<uint32_t>(e0 - s0 + 1);
        }
    }
    bool left = false, right = false, top = false, bottom = false;
    dependency_mark_lines(proj.column_counts, h, s, left, right);
    dependency_mark_lines(proj.row_counts, w, s, top, bottom);
    return (left && right && (top || bottom)) || (top && bottom && (left || right));
}

/// The raw 1-bit mask of the labels a node delivers.
RstRoot* dependency_mask_of(RstRoot* labels) {
    RstRoot* bits = RstConvertBits32To1ThresholdRLE::create(labels, 0, RstColorType::gray_reverse());
    return bits == nullptr ? nullptr : RstDecodeRLE::create(bits);
}

} // namespace

RstRoot* RstRemoveDependency::create(RstRoot* grey, RstRoot* mask, bool strict, const RstALiVEParam* block,
                                     bool* found) {
    RstCreateGuard guard(grey, mask);
    auto* greyReader = dynamic_cast<RstRead*>(grey);
    auto* maskReader = dynamic_cast<RstRead*>(mask);
    if (greyReader == nullptr || maskReader == nullptr ||
        (strict && (block == nullptr || found == nullptr))) {
        rst_mrc_internal::report(INVALID_PARAM, kDependencyText);
        return nullptr;
    }
    const RstHeader gh(greyReader);
    const RstHeader mh(maskReader);
    if (!rst_mrc_internal::is_plain(gh, 8, 1) || !rst_mrc_internal::is_plain(mh, 1, 1) ||
        !rst_mrc_internal::same_size(gh, mh)) {
        rst_mrc_internal::report(INVALID_DATA, kDependencyText);
        return nullptr;
    }
    const ContrastLimits contrast{1, strict ? block->contour_distance : 20,
                                  strict ? block->contour_share : 10};
    const SizeLimits size{strict ? block->resolution : 400, 10, 20, 100, 5};
    const auto width = static_cast<uint32_t>(gh.width);
    const auto height = static_cast<uint32_t>(gh.height);

    // Label the mask.
    int count = 0;
    std::vector<RstLabelRect> rects;
    RstRoot* labels = RstGetLabelRectInfoRLE::create(mask, &count, &rects);
    if (labels == nullptr)
        return nullptr;

    // Strict: tiny components go before any test.
    if (strict && count > 0) {
        for (RstLabelRect& r : rects)
            if (r.pixel_count != 0 && r.right - r.left + 1 <= block->small_size &&
                r.bottom - r.top + 1 <= block->small_size)
                r = RstLabelRect{0, 0, 0, 0, 0};
        labels = RstRemoveLabelRLE::create(labels, &rects, /*renumber=*/true);
        if (labels == nullptr)
            return nullptr;
        count = static_cast<int>(rects.size()) - 1;
    }

    if (count > 0) {
        RstDivide* divide = RstDivide::create(dynamic_cast<RstRead*>(labels), 0, 0);
        if (divide == nullptr)
            return nullptr;
        // Every reader is made before any consumer runs: the divide goes with its last reader.
        RstDivideReader* innerLabels = divide->create_reader();
        RstDivideReader* surroundLabels = divide->create_reader();
        RstDivideReader* frameReader = divide->create_reader();
        RstDivideReader* resultLabels = divide->create_reader();
        const auto n = static_cast<uint32_t>(count);
        std::vector<RstLabelHistogramSet> inner;
        RstLabelHistogramSet surround(n, 8);
        RstRoot* innerNode = RstLabelHistogramForAllLabelRLE::create(grey, innerLabels, &inner, n);
        if (innerNode == nullptr)
            return nullptr;
        RstRoot* surroundNode =
            RstLabelHistogramForAllLabelOuterContourRLE::create(innerNode, surroundLabels, &surround, n);
        if (surroundNode == nullptr)
            return nullptr;
        surroundNode->release(); // the grey image is no longer needed
        grey = nullptr;

        std::vector<uint8_t> line(static_cast<size_t>(width) * 12 + 24);
        uint32_t removed = 0;
        for (uint32_t i = 1; i <= n; ++i) {
            RstLabelRect& r = rects[i];
            const RstHistogramData& around = surround.histogram(i);
            bool remove = strict && around.total == 0;
            if (!remove && around.total != 0) {
                const double mean = inner[0].histogram(i).total != 0 ? inner[0].mean(i) : 0.0;
                const auto m = static_cast<int32_t>(static_cast<uint8_t>(mean + 0.5));
                const int32_t d = static_cast<int32_t>(static_cast<uint8_t>(contrast.distance));
                const int32_t lo = std::max(m - d, 0);
                const int32_t hi = std::min(m + d, 255);
                uint64_t near = 0;
                for (int32_t v = lo; v <= hi; ++v)
                    near += around.count(static_cast<uint32_t>(v));
                remove = near != 0 && near * 100 / around.total > contrast.share;
            }
            if (!remove && strict) {
                // The box grown by the margin, kept inside the strip.
                RstLabelRect g = r;
                g.left = g.left >= contrast.margin ? g.left - contrast.margin : 0;
                g.top = g.top >= contrast.margin ? g.top - contrast.margin : 0;
                g.right = std::min(g.right + contrast.margin, width - 1);
                g.bottom = std::min(g.bottom + contrast.margin, height - 1);
                r = g;
                const uint32_t w = g.right - g.left + 1;
                const uint32_t h = g.bottom - g.top + 1;
                if (w >= size.resolution || h >= size.resolution) {
                    if (h / w <= size.aspect && w / h <= size.aspect) {
                        const uint64_t fill =
                            static_cast<uint64_t>(r.pixel_count) * 100 / (static_cast<uint64_t>(w) * h);
                        remove = fill > size.fill || !dependency_is_frame(frameReader, i, g, size, line);
                    }
                }
            }
            if (remove) {
                r = RstLabelRect{0, 0, 0, 0, 0};
                ++removed;
            }
        }
        labels = resultLabels;
        frameReader->release();
        if (removed > 0) {
            labels = RstRemoveLabelRLE::create(labels, &rects, /*renumber=*/false);
            if (labels == nullptr)
                return nullptr;
        }
        count -= static_cast<int>(removed);
    } else {
        // Nothing to judge: the grey image is not read.
        grey->release();
        grey = nullptr;
    }
    if (strict)
        *found = count != 0;
    RstRoot* result = dependency_mask_of(labels);
    if (result != nullptr)
        guard.disarm();
    return result;
}
