/*
 * Labels a 1-bit picture on its runs alone, without a pixel buffer. Each row's runs are stored and
 * numbered against the stored runs of the row above; after the last row the table is resolved and
 * the source given up. Rows receive their final numbers through row_runs(), which both read() and
 * the rectangle factory use. That factory adds no node type of its own: it walks the runs of a
 * finished labelling node, collects the bounds and returns the same node.
 */
#include "compactpdf/rst/mrc/label/RstLabelingRLE.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/ops/RstEncodeRLE.h"
#include "compactpdf/rst/framework/RstRLELine.h"
#include "compactpdf/rst/ops/RstRLELineN.h"

#include <algorithm>
#include <new>

using rst_label_internal::LabelledRun;

int32_t RstLabelingRLE::is_rle_labelable_source(RstRoot* source) {
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr)
        return INVALID_PARAM;
    const RstHeader h(reader);
    // The width limit keeps width * 12 + 12, the line size computed in initiate(), within int. The
    // largest width accepted is 178956968, which gives 2147483628 bytes.
    const bool ok = h.bits_per_sample == 1 && h.samples_per_pixel == 1 && h.sample_format == 0 &&
                    (h.coding == RstHeader::CODING_RAW || h.coding == RstHeader::CODING_RLE_BILEVEL) &&
                    h.width >= 0 && h.height >= 0 && h.width < (INT32_MAX - 12) / 12;
    return ok ? 1 : INVALID_DATA;
}

bool RstLabelingRLE::is_run_label_image(const RstHeader& h) {
    return h.bits_per_sample == 32 && h.samples_per_pixel == 1 && h.sample_format == 0 &&
           h.coding == RstHeader::CODING_RLE_MULTI && h.color_type == RstColorType::unknown();
}

namespace {

// The node is made through a function pointer because the constructor is private: the lambda in
// RstLabelingRLE::create() may call it, this free function may not.
RstLabelingRLE* make_run_labelling(RstRoot* source, int* labelCount, const char* text,
                                   RstLabelingRLE* (*construct)(RstRead*, int*)) {
    RstCreateGuard guard(source);
    const int32_t status = RstLabelingRLE::is_rle_labelable_source(source);
    if (status != 1 || labelCount == nullptr) {
        // A refused source takes precedence over a missing count pointer when both apply.
        rst_mrc_internal::report(status != 1 ? status : INVALID_PARAM, text);
        return nullptr;
    }
    auto* reader = dynamic_cast<RstRead*>(source);
    const RstHeader h(reader);
    // With width 0 no line is ever read from the source, so the encoder is not needed.
    if (h.coding == RstHeader::CODING_RAW && h.width > 0) {
        reader = dynamic_cast<RstRead*>(RstEncodeRLE::create(reader));
        if (reader == nullptr)
            return nullptr;
    }
    return rst_create_end(construct(reader, labelCount), guard);
}

} // namespace

RstLabelingRLE* RstLabelingRLE::create(RstRoot* source, int* labelCount) {
    return make_run_labelling(source, labelCount, "RstLabelingRLE::create()",
                              [](RstRead* r, int* c) { return new (std::nothrow) RstLabelingRLE(r, c); });
}

RstLabelingRLE::RstLabelingRLE(RstRead* source, int* labelCount)
    : RstProcess(source), m_labelCount(labelCount) {}

bool RstLabelingRLE::initiate() {
    const RstHeader in(source());
    m_header = RstHeader();
    m_header.width = in.width;
    m_header.height = in.height;
    m_header.bits_per_sample = 32;
    m_header.samples_per_pixel = 1;
    m_header.coding = RstHeader::CODING_RLE_MULTI;
    m_header.color_type = RstColorType::unknown();
    // Room for a separate run on every pixel plus the closing marker: a width of 4 gives 4 * 12 +
    // 12 = 60 bytes.
    m_lineBytes = in.width * 12 + 12;
    try {
        m_rows.assign(static_cast<size_t>(in.height), {});
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabeling::initiate()");
        return false;
    }
    if (!m_table.reset()) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelingRLE::labeling");
        return false;
    }
    if (!label_rows())
        return false;
    *m_labelCount = static_cast<int>(m_table.resolve());
    m_row = 0;
    m_mapped = 0;
    // From here on the stored runs answer every read, so the source is no longer needed.
    end_sources();
    return true;
}

bool RstLabelingRLE::label_rows() {
    const int32_t width = m_header.width;
    if (width == 0)
        return true; // rows without pixels hold no component
    RstRead* src = source();
    std::vector<uint8_t> line;
    try {
        line.resize(static_cast<size_t>(std::max(src->line_bytes(), 0)) + 8);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelingRLE::labeling");
        return false;
    }
    // Stands in for the row above the first one.
    static const std::vector<LabelledRun> kNoRuns;
    for (size_t y = 0; y < m_rows.size(); ++y) {
        const int got = src->read(line.data());
        if (got <= 0)
            return false;
        // A reference into m_rows, so the labels set by label_row() are stored at once. It stays
        // valid because m_rows is not resized during the loop.
        std::vector<LabelledRun>& cur = m_rows[y];
        try {
            // Runs are clamped to the row and kept ascending, whatever the source delivers.
            rst_label_internal::append_row_runs(line.data(), got, width, cur);
        } catch (const std::bad_alloc&) {
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelingRLE::labeling");
            return false;
        }
        // The row above still has its provisional labels here, as the table expects; final numbers
        // may be written only after resolve().
        if (!m_table.label_row(y == 0 ? kNoRuns : m_rows[y - 1], cur)) {
            rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstLabelingRLE::labeling");
            return false;
        }
    }
    return true;
}

// Maps every row up to y that is not final yet, each exactly once, since a final number must not
// go through the table again. With m_mapped at 2, asking for row 4 maps rows 2, 3 and 4. The
// caller keeps y between 0 and height - 1; the read position does not move.
const std::vector<LabelledRun>& RstLabelingRLE::row_runs(int32_t y) {
    for (; m_mapped <= y; ++m_mapped)
        for (LabelledRun& run : m_rows[static_cast<size_t>(m_mapped)])
            run.label = m_table.map(run.label);
    return m_rows[static_cast<size_t>(y)];
}

int RstLabelingRLE::read(uint8_t* line) {
    if (m_row >= m_header.height)
        return 0;
    const std::vector<LabelledRun>& runs = row_runs(m_row);
    RstRLELineN<uint32_t> out(line, m_lineBytes);
    // The line wants the label first, whereas a stored run begins with its start column. A row
    // without runs still yields its closing marker, even at width 0, where RstLabeling::read()
    // answers 0.
    for (const LabelledRun& run : runs)
        out.push(run.label, run.start, run.end);
    ++m_row;
    return out.close();
}

int RstLabelingRLE::skip(int n) {
    if (n <= 0)
        return 0;
    // Skipped rows are not mapped here; the next row_runs() call catches up on them.
    const int step = std::min(n, m_header.height - m_row);
    m_row += step;
    return step;
}

RstLabelingRLE* RstGetLabelRectInfoRLE::create(RstRoot* source, int* labelCount,
                                               std::vector<RstLabelRect>* rects) {
    constexpr const char* kText = "RstGetLabelRectInfoRLE::create()";
    // Each refusal sets up a guard of its own, because RstLabelingRLE::create() does so for the
    // source it is given.
    if (rects == nullptr || labelCount == nullptr) {
        RstCreateGuard guard(source);
        rst_mrc_internal::report(INVALID_PARAM, kText);
        return nullptr;
    }
    // The same check runs again inside RstLabelingRLE::create(); doing it here first puts this
    // factory's name in the report.
    const int32_t status = RstLabelingRLE::is_rle_labelable_source(source);
    if (status != 1) {
        RstCreateGuard guard(source);
        rst_mrc_internal::report(status, kText);
        return nullptr;
    }
    RstLabelingRLE* node = RstLabelingRLE::create(source, labelCount);
    if (node == nullptr)
        return nullptr;
    const RstHeader h(node);
    const auto w = static_cast<uint32_t>(h.width);
    const auto ht = static_cast<uint32_t>(h.height);
    try {
        rects->clear();
        // *labelCount was set while the node was created, so the list has an entry for every label
        // that the runs can carry.
        rects->resize(static_cast<size_t>(*labelCount) + 1, RstLabelRect{w, 0, ht, 0, 0});
    } catch (const std::bad_alloc&) {
        node->release();
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstGetLabelRectInfoRLE::initiate()");
        return nullptr;
    }
    for (int32_t y = 0; y < h.height; ++y) {
        // As a side effect this walk maps all rows, and later reads find them final.
        for (const LabelledRun& run : node->row_runs(y)) {
            RstLabelRect& r = (*rects)[run.label];
            r.left = std::min(r.left, static_cast<uint32_t>(run.start));
            r.right = std::max(r.right, static_cast<uint32_t>(run.end));
            r.top = std::min(r.top, static_cast<uint32_t>(y));
            r.bottom = std::max(r.bottom, static_cast<uint32_t>(y));
            // Both ends count: a run from column 3 to 7 adds 5 pixels.
            r.pixel_count += static_cast<uint32_t>(run.end - run.start + 1);
        }
    }
    node->reset();
    return node;
}
