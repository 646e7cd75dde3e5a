/*
 * Finds the connected foreground areas of a picture in one pass over its rows. Each row is cut
 * into runs, the equivalence table numbers them against the runs of the row above, and the
 * provisional labels are painted into a buffer for the whole picture. Once the last row is in, the
 * table is resolved to final numbers, and rows are rewritten with them when first read. The
 * rectangle variant rewrites all rows at once and measures each label from the finished buffer, so
 * its reads only copy.
 */
#include "compactpdf/rst/mrc/label/RstLabeling.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <algorithm>
#include <cstring>
#include <new>

using rst_label_internal::LabelledRun;

bool RstLabeling::is_label_image(const RstHeader& h) {
    return h.bits_per_sample == 32 && h.samples_per_pixel == 1 && h.sample_format == 0 &&
           h.coding == RstHeader::CODING_RAW && h.color_type == RstColorType::unknown();
}

bool RstLabeling::is_labelable_source(const RstHeader& h) {
    if (h.samples_per_pixel != 1 || h.sample_format != 0 || h.width < 0 || h.height < 0)
        return false;
    if (h.bits_per_sample == 8)
        return h.coding == RstHeader::CODING_RAW;
    return h.bits_per_sample == 1 &&
           (h.coding == RstHeader::CODING_RAW || h.coding == RstHeader::CODING_RLE_BILEVEL);
}

RstLabeling::RstLabeling(RstRead* source, uint8_t labelValue, int* labelCount, bool endsSource)
    : RstProcess(source), m_labelValue(labelValue), m_labelCount(labelCount), m_endsSource(endsSource) {}

int RstLabeling::line_bytes() {
    return m_header.width * 4;
}

bool RstLabeling::initiate() {
    RstRead* src = source();
    const RstHeader in(src);
    // Kept for label_rows(), which sizes its line buffer by it and takes an 8-bit row of any other
    // length as broken.
    m_sourceLineBytes = src->line_bytes();
    m_header = RstHeader();
    m_header.width = in.width;
    m_header.height = in.height;
    m_header.samples_per_pixel = 1;
    m_header.bits_per_sample = 32;
    m_header.sample_format = 0;
    m_header.coding = RstHeader::CODING_RAW;
    m_header.color_type = RstColorType::unknown();

    // The product is formed in 64 bits so that it cannot wrap before the test. The second limit
    // keeps line_bytes() within int: a width of 536870911 gives 2147483644 bytes and passes, one
    // more pixel gives 2147483648 and is refused.
    const uint64_t words = static_cast<uint64_t>(in.width) * static_cast<uint64_t>(in.height);
    if (words > static_cast<uint64_t>(SIZE_MAX / 4) || static_cast<uint64_t>(in.width) * 4 > INT32_MAX) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabeling::initiate()");
        return false;
    }
    m_labels.reset(new (std::nothrow) uint32_t[words > 0 ? static_cast<size_t>(words) : 1]);
    if (!m_labels) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabeling::initiate()");
        return false;
    }
    if (!m_table.reset()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabeling::initiate()");
        return false;
    }
    if (!label_rows(in.bits_per_sample))
        return false;
    // Resolving has to wait for the last row, because a low row can join areas that began apart:
    // the two arms of a U carry different labels until its bottom row is seen. The buffer still
    // holds provisional labels after this; only map_rows() replaces them.
    m_count = m_table.resolve();
    *m_labelCount = static_cast<int>(m_count);
    m_row = 0;
    m_mapped = 0;
    // A subclass that passes false for endsSource calls end_sources() itself once its own work has
    // succeeded.
    if (m_endsSource)
        end_sources();
    return true;
}

bool RstLabeling::label_rows(int32_t bits) {
    const char* const kText = bits == 8 ? "RstLabeling::labeling()" : "RstLabeling::labeling1()";
    const int32_t width = m_header.width;
    std::vector<uint8_t> line;
    std::vector<LabelledRun> prev;
    std::vector<LabelledRun> cur;
    try {
        line.resize(static_cast<size_t>(std::max(m_sourceLineBytes, 0)) + 8);
        // Runs separated by a gap number at most (width + 1) / 2 in a row: 5 pixels hold at most
        // 3, at columns 0, 2 and 4.
        prev.reserve(static_cast<size_t>(width + 1) / 2);
        cur.reserve(static_cast<size_t>(width + 1) / 2);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
        return false;
    }
    if (width == 0)
        return true; // rows without pixels hold no component
    RstRead* src = source();
    for (int32_t y = 0; y < m_header.height; ++y) {
        const int got = src->read(line.data());
        cur.clear();
        try {
            if (bits == 8) {
                // The length must match what the source announced and also cover the width, since
                // the scan below looks at width bytes.
                if (got != m_sourceLineBytes || got < width) {
                    rst_mrc_internal::report(INVALID_DATA, "RstLabeling::labeling()");
                    return false;
                }
                for (int32_t x = 0; x < width;) {
                    if (line[static_cast<size_t>(x)] != m_labelValue) {
                        ++x;
                        continue;
                    }
                    // Both ends of a run are inclusive. With label value 7 the row 0 7 7 0 7 gives
                    // the runs 1..2 and 4..4; their label stays 0 until label_row() sets it.
                    const int32_t s = x;
                    while (x < width && line[static_cast<size_t>(x)] == m_labelValue)
                        ++x;
                    cur.push_back({s, x - 1, 0});
                }
            } else {
                if (got <= 0)
                    return false;
                // Run lines come from outside this node: runs are clamped to the row and a run that
                // does not follow the one before is dropped, so that the row stays ascending.
                rst_label_internal::append_row_runs(line.data(), got, width, cur);
            }
        } catch (const std::bad_alloc&) {
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
            return false;
        }
        // prev must already carry the labels of its own pass, so rows go in strictly from top to
        // bottom. For the first row it is empty.
        if (!m_table.label_row(prev, cur)) {
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, kText);
            return false;
        }
        // The buffer was allocated without initial values, so the background has to be written as
        // well as the runs.
        uint32_t* out = row_labels(y);
        std::fill(out, out + width, 0u);
        for (const LabelledRun& run : cur)
            std::fill(out + run.start, out + run.end + 1, run.label);
        // Swapping hands the labelled runs on as the row above and keeps both allocations for
        // reuse; cur is cleared at the top of the next turn.
        prev.swap(cur);
    }
    return true;
}

// m_mapped makes sure each row goes through the table once. A second pass would take a final
// number for a provisional one and could turn it into another label, which is why reset() moves
// only m_row.
void RstLabeling::map_rows(int32_t last) {
    for (; m_mapped < last; ++m_mapped) {
        uint32_t* row = row_labels(m_mapped);
        for (int32_t x = 0; x < m_header.width; ++x)
            row[x] = m_table.map(row[x]);
    }
}

int RstLabeling::read(uint8_t* line) {
    if (m_row >= m_header.height || m_header.width <= 0)
        return 0;
    // This also maps rows that skip() passed over, so that everything before m_mapped is final.
    map_rows(m_row + 1);
    const size_t bytes = static_cast<size_t>(m_header.width) * 4;
    std::memcpy(line, row_labels(m_row), bytes);
    ++m_row;
    return static_cast<int>(bytes);
}

int RstLabeling::skip(int n) {
    if (n <= 0)
        return 0;
    // Only the read position moves. At row 8 of 10, skip(5) answers 2, and a further call answers
    // 0.
    const int step = std::min(n, m_header.height - m_row);
    m_row += step;
    return step;
}

namespace {

/// The labelling reads run lines of a 1-bit source; a raw one is wrapped in the run encoder.
RstRead* labelling_input(RstRead* reader) {
    const RstHeader h(reader);
    // A raw picture of width 0 is passed on unwrapped, as label_rows() returns before it reads any
    // line.
    if (h.bits_per_sample == 1 && h.coding == RstHeader::CODING_RAW && h.width > 0)
        return dynamic_cast<RstRead*>(RstEncodeRLE::create(reader));
    return reader;
}

} // namespace

RstGetLabelRectInfo* RstGetLabelRectInfo::create(RstRoot* source, uint8_t labelValue, int* labelCount,
                                                 std::vector<RstLabelRect>* rects) {
    constexpr const char* kText = "RstGetLabelRectInfo::create()";
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || labelCount == nullptr || rects == nullptr) {
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    if (!is_labelable_source(RstHeader(reader))) {
        rst_mrc_internal::report(INVALID_DATA, kText);
        return nullptr;
    }
    RstRead* input = labelling_input(reader);
    if (input == nullptr)
        return nullptr;
    return rst_create_end(new (std::nothrow) RstGetLabelRectInfo(input, labelValue, labelCount, rects),
                          guard);
}

RstGetLabelRectInfo* RstGetLabelRectInfo::create(RstRoot* source, uint8_t labelValue, int* labelCount,
                                                 std::vector<RstLabelRect*>* rects) {
    // The guard is set up only on this path; on the other one the overload called below sets up
    // its own for the same source.
    if (rects == nullptr) {
        RstCreateGuard guard(source);
        rst_mrc_internal::report(INVALID_PARAM, "RstGetLabelRectInfo::create()");
        return nullptr;
    }
    // Labelling fills a local list first, so the caller's records are untouched if it fails. The
    // node writes to that list only in initiate(), which is over when create() returns.
    std::vector<RstLabelRect> local;
    RstGetLabelRectInfo* node = create(source, labelValue, labelCount, &local);
    if (node == nullptr)
        return nullptr;
    for (RstLabelRect* old : *rects)
        delete old;
    rects->clear();
    try {
        // All slots are null before the first record is made. If an allocation fails halfway, the
        // cleanup can delete every slot, because deleting null does nothing.
        rects->resize(local.size(), nullptr);
        for (size_t i = 0; i < local.size(); ++i)
            (*rects)[i] = new RstLabelRect(local[i]);
    } catch (const std::bad_alloc&) {
        for (RstLabelRect* made : *rects)
            delete made;
        rects->clear();
        node->release();
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstGetLabelRectInfo::create()");
        return nullptr;
    }
    return node;
}

RstGetLabelRectInfo::RstGetLabelRectInfo(RstRead* source, uint8_t labelValue, int* labelCount,
                                         std::vector<RstLabelRect>* rects)
    : RstLabeling(source, labelValue, labelCount, /*endsSource=*/false), m_rects(rects) {}

// The base class labels the picture but leaves the source attached, and it is given up here after
// the rectangles are complete.
bool RstGetLabelRectInfo::initiate() {
    if (!RstLabeling::initiate())
        return false;
    const auto w = static_cast<uint32_t>(m_header.width);
    const auto h = static_cast<uint32_t>(m_header.height);
    try {
        m_rects->clear();
        // The start values lie at the opposite ends so that the first pixel sets all four bounds.
        // In a picture 10 wide, a label with pixels in columns 3 and 5 goes from left 10, right 0
        // to left 3, right 3 and then right 5.
        m_rects->resize(static_cast<size_t>(m_count) + 1, RstLabelRect{w, 0, h, 0, 0});
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstGetLabelRectInfo::initiate()");
        return false;
    }
    // The labels must be final before they index the list: it has m_count + 1 entries, and
    // provisional numbers can run higher when areas were joined.
    map_rows(m_header.height);
    for (int32_t y = 0; y < m_header.height; ++y) {
        const uint32_t* row = row_labels(y);
        for (int32_t x = 0; x < m_header.width; ++x) {
            const uint32_t label = row[x];
            // Background pixels are left out, so entry 0 keeps its start values and a pixel count
            // of 0.
            if (label == 0)
                continue;
            RstLabelRect& r = (*m_rects)[label];
            r.left = std::min(r.left, static_cast<uint32_t>(x));
            r.right = std::max(r.right, static_cast<uint32_t>(x));
            r.top = std::min(r.top, static_cast<uint32_t>(y));
            r.bottom = std::max(r.bottom, static_cast<uint32_t>(y));
            ++r.pixel_count;
        }
    }
    end_sources();
    return true;
}
