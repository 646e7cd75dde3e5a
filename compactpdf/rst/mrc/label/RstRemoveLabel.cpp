/*
 * Removes labels from a raw 32-bit label image and keeps the caller's rectangle list in step with
 * it. Each node first decides which entries survive and zeroes the others, then make_tables turns
 * the list into a table from old to new label, and only then are pixels mapped. The area node
 * judges by the list alone and maps rows as they stream through. The thin-line node has to look at
 * neighbouring rows, so it loads the whole image in initiate, maps it there and serves later reads
 * from memory.
 */
#include "compactpdf/rst/mrc/label/RstRemoveLabel.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/label/RstLabeling.h"

#include <algorithm>
#include <cstring>
#include <new>

RstRemoveLabel::RstRemoveLabel(RstRead* source, std::vector<RstLabelRect*>* rects, Mode mode, bool renumber)
    : RstProcess(source), m_rects(rects), m_mode(mode), m_renumber(renumber) {}

bool RstRemoveLabel::initiate_base() {
    RstRead* src = source();
    src->header(m_header);
    m_width = m_header.width;
    m_height = m_header.height;
    m_sourceLineBytes = src->line_bytes();
    try {
        // Sized to the list and zero-filled, so entry 0 maps to 0 even in the branch of
        // make_tables that never writes it.
        m_table.assign(m_rects->size(), 0);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstRemoveLabel::initiate()");
        return false;
    }
    return true;
}

bool RstRemoveLabel::make_tables() {
    std::vector<RstLabelRect*>& list = *m_rects;
    if (!m_renumber) {
        for (size_t i = 1; i < list.size(); ++i)
            m_table[i] = list[i]->pixel_count != 0 ? static_cast<uint32_t>(i) : 0;
        return true;
    }
    // Survivors are packed to the front by copying record contents, not pointers, so no two slots
    // share a record. With pixel counts 5, 0, 7 for labels 1 to 3, the table becomes {0, 1, 0, 2},
    // record 3 is copied into record 2, and the list is cut to 3 entries. n never exceeds i, so a
    // record is read before it can be overwritten.
    size_t n = 0;
    // Entry 0 is the background: it stays 0 whatever its record holds, and survivors count from 1.
    m_table[0] = 0;
    for (size_t i = 1; i < list.size(); ++i) {
        if (list[i] == nullptr || list[i]->pixel_count == 0) {
            m_table[i] = 0;
            continue;
        }
        ++n;
        m_table[i] = static_cast<uint32_t>(n);
        if (i != n)
            *list[n] = *list[i];
    }
    // The leftover records are deleted here, so they must have been allocated with new, and
    // pointers the caller kept to them become invalid.
    for (size_t i = n + 1; i < list.size(); ++i)
        delete list[i];
    list.resize(n + 1);
    if (list.size() != n + 1) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstRemoveLabel::make_table_renumber()");
        return false;
    }
    return true;
}

namespace {

template <class Make>
auto finish_remove_create(RstRoot* labels, bool refuseParams, const char* text, Make make)
    -> decltype(make(static_cast<RstRead*>(nullptr))) {
    return rst_mrc_internal::create_checked(
        labels, refuseParams, [](const RstHeader& h) { return RstLabeling::is_label_image(h); }, text, make);
}

// make_tables and the thin-line check dereference the entries from 1 on without a null test, so a
// list with such a gap has to be refused here.
bool too_short_list(const std::vector<RstLabelRect*>* rects) {
    if (rects == nullptr || rects->size() < 2)
        return true;
    // Entry 0 may be null (the background is never filled); every label needs its record.
    for (size_t i = 1; i < rects->size(); ++i)
        if ((*rects)[i] == nullptr)
            return true;
    return false;
}

} // namespace

RstRemoveArea* RstRemoveArea::create(RstRoot* labels, std::vector<RstLabelRect*>* rects,
                                     const RstAreaThresholds* thresholds, bool renumber,
                                     const RstRectangleRange* range) {
    return finish_remove_create(
        labels, too_short_list(rects) || thresholds == nullptr, "RstRemoveArea::create()", [&](RstRead* r) {
            return new (std::nothrow) RstRemoveArea(r, rects, Mode::Size, renumber, *thresholds, range);
        });
}

RstRemoveArea* RstRemoveArea::create(RstRoot* labels, std::vector<RstLabelRect*>* rects, bool renumber,
                                     const RstRectangleRange* range) {
    return finish_remove_create(labels, too_short_list(rects), "RstRemoveArea::create()", [&](RstRead* r) {
        // The zero thresholds are placeholders; this mode skips the size test and relies on
        // entries the caller has already cleared.
        return new (std::nothrow)
            RstRemoveArea(r, rects, Mode::Cleared, renumber, RstAreaThresholds{0, 0, 0}, range);
    });
}

RstRemoveArea::RstRemoveArea(RstRead* source, std::vector<RstLabelRect*>* rects, Mode mode, bool renumber,
                             const RstAreaThresholds& thresholds, const RstRectangleRange* range)
    : RstRemoveLabel(source, rects, mode, renumber), m_thresholds(thresholds) {
    if (range != nullptr)
        m_callerRange = std::make_unique<RstRectangleRange>(*range);
}

bool RstRemoveArea::initiate() {
    if (!initiate_base())
        return false;
    // Has to run before make_tables, which recognises a removed label only by a pixel count of 0.
    // With a minimum width of 3, a label spanning columns 4..5 has width 2 and is zeroed whatever
    // its pixel count.
    if (m_mode == Mode::Size) {
        for (RstLabelRect* r : *m_rects) {
            if (r == nullptr)
                continue;
            // Widths and heights are worked out unsigned, as the entries hold them: an entry no pixel
            // reached (left > right) wraps to a huge width and is judged by its pixel count alone.
            if (r->pixel_count < m_thresholds.min_pixels || r->right - r->left + 1 < m_thresholds.min_width ||
                r->bottom - r->top + 1 < m_thresholds.min_height)
                *r = RstLabelRect{0, 0, 0, 0, 0};
        }
    }
    if (!make_tables())
        return false;
    try {
        m_range = m_callerRange ? std::make_unique<RstRectangleRange>(*m_callerRange)
                                : std::make_unique<RstRectangleRange>(m_width, m_height);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstRemoveArea::initiate");
        return false;
    }
    return true;
}

// Maps labels only inside the range. Pixels outside it keep their source value, so there even
// removed labels remain, and with renumbering the old numbers do too.
int RstRemoveArea::read(uint8_t* line) {
    if (m_row >= m_height)
        return 0;
    if (source()->read(line) != m_sourceLineBytes)
        return 0;
    // The row advances only after a complete source read, so a failed read does not shift later
    // rows against the range.
    const int32_t y = m_row++;
    // The size test covers a range with fewer rows than the image, including one whose vectors are
    // empty.
    if (y < m_range->top || y > m_range->bottom || static_cast<size_t>(y) >= m_range->left.size())
        return m_sourceLineBytes;
    const int32_t from = std::max(m_range->left[static_cast<size_t>(y)], 0);
    const int32_t to = std::min(m_range->right[static_cast<size_t>(y)], m_width - 1);
    for (int32_t x = from; x <= to; ++x) {
        uint32_t label;
        // The line is a plain byte buffer, so memcpy avoids assuming that it is aligned for 32-bit
        // access.
        std::memcpy(&label, line + static_cast<size_t>(x) * 4, 4);
        label = map(label);
        std::memcpy(line + static_cast<size_t>(x) * 4, &label, 4);
    }
    return m_sourceLineBytes;
}

int RstRemoveArea::skip(int n) {
    if (n <= 0)
        return 0;
    // Limited to the rows left: at row 95 of 100, skip(10) moves 5 rows. m_row and the source must
    // move together, because read picks the extent by m_row.
    const int step = std::min(n, m_height - m_row);
    m_row += step;
    source()->skip(step);
    return step;
}

void RstRemoveArea::reset() {
    m_row = 0;
    source()->reset();
}

RstRemoveThinLine* RstRemoveThinLine::create(RstRoot* labels, std::vector<RstLabelRect*>* rects,
                                             uint32_t size, bool renumber) {
    return finish_remove_create(
        labels, too_short_list(rects) || size == 0, "RstRemoveThinLine::create()",
        [&](RstRead* r) { return new (std::nothrow) RstRemoveThinLine(r, rects, size, renumber); });
}

// Sizes 4 and 5 both give h = 2, a window of 5 rows by 4 columns. Size 1 gives h = 0 and a window
// without columns, so only the rectangle test in initiate decides.
RstRemoveThinLine::RstRemoveThinLine(RstRead* source, std::vector<RstLabelRect*>* rects, uint32_t size,
                                     bool renumber)
    : RstRemoveLabel(source, rects, Mode::ThinLine, renumber), m_half(size / 2) {}

// Slides the window over the label's rectangle and stops at the first position filled entirely
// with the label. The loop limits keep the window inside the clamped rectangle, which matters
// because at() does no bounds check.
bool RstRemoveThinLine::has_full_window(uint32_t label, const RstLabelRect& r) const {
    const int64_t h = m_half;
    // Only labels at least 2h + 2 wide and high are examined; the rectangle is clamped to the image.
    const int64_t right = std::min<int64_t>(r.right, m_width - 1);
    const int64_t bottom = std::min<int64_t>(r.bottom, m_height - 1);
    for (int64_t y = static_cast<int64_t>(r.top) + h; y <= bottom - h; ++y) {
        int64_t x = static_cast<int64_t>(r.left) + h;
        while (x <= right - h) {
            // The window holds rows y - h .. y + h and columns x - h .. x + h - 1.
            int64_t miss = -1;
            for (int64_t wy = y - h; wy <= y + h && miss < 0; ++wy)
                for (int64_t wx = x - h; wx < x + h; ++wx)
                    if (at(wx, wy) != label) {
                        miss = wx;
                        break;
                    }
            if (miss < 0)
                return true;
            // Each window up to x = miss + h would contain the same differing pixel, so none of
            // them can succeed. With h = 2, x = 12 covers columns 10..13; a mismatch in column 11
            // moves x to 14, which covers 12..15.
            x = miss + h + 1; // the next window that leaves the differing column out
        }
    }
    return false;
}

// Works in a fixed order: load the image, judge each label against its original number, clear the
// losers, build the table, and map the image last. Mapping earlier would break the comparison with
// j, since j is the old label.
bool RstRemoveThinLine::initiate() {
    if (!initiate_base())
        return false;
    const uint64_t words = static_cast<uint64_t>(m_width) * static_cast<uint64_t>(m_height);
    std::vector<uint8_t> keep;
    try {
        m_image.assign(static_cast<size_t>(words), 0);
        keep.assign(m_rects->size(), 0);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstRemoveThinLine::make_check()");
        return false;
    }
    RstRead* src = source();
    const int lineBytes = m_width * 4;
    std::vector<uint8_t> line(static_cast<size_t>(std::max(m_sourceLineBytes, lineBytes)) + 4);
    for (int32_t y = 0; y < m_height; ++y) {
        if (m_width > 0 && src->read(line.data()) < lineBytes)
            return false;
        std::memcpy(m_image.data() + static_cast<size_t>(y) * static_cast<size_t>(m_width), line.data(),
                    static_cast<size_t>(lineBytes));
    }
    const uint32_t span = 2 * m_half;
    for (size_t j = 1; j < m_rects->size(); ++j) {
        const RstLabelRect& r = *(*m_rects)[j];
        // The subtractions below are unsigned, so a reversed rectangle would wrap to a huge extent
        // and pass the size test.
        if (r.pixel_count == 0 || r.right < r.left || r.bottom < r.top)
            continue;
        // With h = 2 the span is 4, so columns 10..15 qualify (15 - 10 = 5) and 10..14 do not.
        if (r.right - r.left > span && r.bottom - r.top > span &&
            has_full_window(static_cast<uint32_t>(j), r))
            keep[j] = 1;
    }
    // Starts at 0, so a background record, if there is one, is cleared as well.
    for (size_t j = 0; j < m_rects->size(); ++j)
        if (keep[j] == 0 && (*m_rects)[j] != nullptr)
            *(*m_rects)[j] = RstLabelRect{0, 0, 0, 0, 0};
    if (!make_tables())
        return false;
    for (uint32_t& v : m_image)
        v = map(v);
    return true;
}

int RstRemoveThinLine::read(uint8_t* line) {
    if (m_row >= m_height || m_width <= 0)
        return 0;
    // The image is already in memory, so the sources can be ended at the first row delivered; a
    // later reset only sets m_row back and does not need them.
    if (!sources().empty())
        end_sources();
    const size_t bytes = static_cast<size_t>(m_width) * 4;
    std::memcpy(line, m_image.data() + static_cast<size_t>(m_row) * static_cast<size_t>(m_width), bytes);
    ++m_row;
    return static_cast<int>(bytes);
}

int RstRemoveThinLine::skip(int n) {
    if (n <= 0)
        return 0;
    // No source is involved here: rows come from m_image, so moving the counter is enough.
    const int step = std::min(n, m_height - m_row);
    m_row += step;
    return step;
}
