/*
 * Streams a value-run label image line by line and replaces the label of each run through a lookup
 * table, where a table value of 0 drops the run. The shared base owns the line buffer, the table
 * and the read loop. Its two subclasses only decide what the table holds, one from the pixel
 * counts in a rectangle list, the other from a list of labels to keep. The table has to be
 * complete before the first read, so initiate allocates it and then calls the subclass builder for
 * plain or renumbered output.
 */
#include "compactpdf/rst/mrc/label/RstModifyLabelRLE.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"
#include "compactpdf/rst/mrc/label/RstLabelingRLE.h"
#include "compactpdf/rst/ops/RstRLELineN.h"

#include <algorithm>
#include <new>

RstModifyLabelRLE::RstModifyLabelRLE(RstRead* source, uint32_t labelCount, bool renumber)
    : RstProcess(source), m_labelCount(labelCount), m_renumber(renumber) {}

bool RstModifyLabelRLE::initiate() {
    m_sourceLineBytes = source()->line_bytes();
    // A run record takes 12 bytes, so the buffer holds at least one even if the source reports a
    // shorter line.
    m_line.reset(new (std::nothrow) uint8_t[static_cast<size_t>(std::max(m_sourceLineBytes, 12))]);
    bool sized = m_line != nullptr;
    if (sized) {
        try {
            // One slot per label plus slot 0 for the background. The zero fill matters: a label
            // the subclass leaves untouched is dropped.
            m_table.assign(static_cast<size_t>(m_labelCount) + 1, 0);
        } catch (const std::bad_alloc&) {
            sized = false;
        }
    }
    if (!sized) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstModifyLabelRLE::initiate()");
        return false;
    }
    return m_renumber ? make_table_renumber() : make_table();
}

int RstModifyLabelRLE::read(uint8_t* line) {
    const int got = source()->read(m_line.get());
    if (got <= 0)
        return 0;
    RstRLELineN<uint32_t> in(m_line.get(), std::min(got, m_sourceLineBytes));
    RstRLELineN<uint32_t> out(line, m_sourceLineBytes);
    // The last 12-byte record closes the line and is not a run, so 36 bytes give 36 / 12 - 1 = 2
    // runs.
    const int32_t runs = std::max(got / 12 - 1, 0);
    for (int32_t i = 0; i < runs && in.runs[i].start >= 0; ++i) {
        const uint32_t old = in.value(i);
        if (old > m_labelCount)
            continue; // not a label of this image: nothing to map it to
        const int32_t label = m_table[old];
        if (label != 0)
            out.push(static_cast<uint32_t>(label), in.runs[i].start, in.runs[i].end);
    }
    return out.close();
}

namespace {

/// The checks every modify factory shares; make builds the node over the checked reader.
template <class Make>
auto finish_modify_create(RstRoot* labels, bool refuseParams, const char* text, Make make)
    -> decltype(make(static_cast<RstRead*>(nullptr))) {
    return rst_mrc_internal::create_checked(
        labels, refuseParams, [](const RstHeader& h) { return RstLabelingRLE::is_run_label_image(h); }, text,
        make);
}

} // namespace

RstRemoveLabelRLE* RstRemoveLabelRLE::create(RstRoot* labels, std::vector<RstLabelRect>* rects,
                                             bool renumber) {
    // Entry 0 stands for the background, so a single label already needs two entries; the
    // constructor takes size - 1 as the label count.
    const bool bad = rects == nullptr || rects->size() < 2;
    return finish_modify_create(labels, bad, "RstRemoveLabelRLE::create()", [&](RstRead* r) {
        return new (std::nothrow) RstRemoveLabelRLE(r, rects, renumber);
    });
}

RstRemoveLabelRLE::RstRemoveLabelRLE(RstRead* source, std::vector<RstLabelRect>* rects, bool renumber)
    : RstModifyLabelRLE(source, static_cast<uint32_t>(rects->size() - 1), renumber), m_rects(rects) {}

bool RstRemoveLabelRLE::make_table() {
    for (size_t i = 0; i < m_table.size(); ++i)
        m_table[i] = (*m_rects)[i].pixel_count != 0 ? static_cast<int32_t>(i) : 0;
    return true;
}

// Fills the table and closes the gaps in the caller's list in one pass. Pixel counts {0, 5, 0, 7}
// give the table {0, 1, 0, 2}; entry 3 moves to entry 2 and the list shrinks to 3 entries. With
// entry 0 empty, k never passes i, so no entry is overwritten before it has been read.
bool RstRemoveLabelRLE::make_table_renumber() {
    size_t k = 0;
    for (size_t i = 0; i < m_table.size(); ++i) {
        if ((*m_rects)[i].pixel_count == 0) {
            m_table[i] = 0;
            continue;
        }
        // Entry 0 (the background) never has pixels, so survivors are numbered from 1.
        ++k;
        m_table[i] = static_cast<int32_t>(k);
        if (i != k)
            (*m_rects)[k] = (*m_rects)[i];
    }
    m_rects->resize(k + 1);
    if (m_rects->size() != k + 1) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstRemoveLabelRLE::make_table_renumber()");
        return false;
    }
    return true;
}

RstExtractLabelRLE* RstExtractLabelRLE::create(RstRoot* labels, const std::vector<uint32_t>& keep,
                                               uint32_t labelCount, bool renumber) {
    bool bad = keep.empty() || labelCount == 0;
    for (uint32_t label : keep)
        bad = bad || label > labelCount;
    return finish_modify_create(labels, bad, "RstExtractLabelRLE::create()", [&](RstRead* r) {
        return new (std::nothrow) RstExtractLabelRLE(r, keep, labelCount, renumber);
    });
}

RstExtractLabelRLE::RstExtractLabelRLE(RstRead* source, std::vector<uint32_t> keep, uint32_t labelCount,
                                       bool renumber)
    : RstModifyLabelRLE(source, labelCount, renumber), m_keep(std::move(keep)) {}

bool RstExtractLabelRLE::make_table() {
    // create refuses labels above the label count, so each index fits the table.
    for (uint32_t label : m_keep)
        m_table[label] = static_cast<int32_t>(label);
    // A 0 in the keep list passes the check in create, so the background slot is cleared after the
    // loop.
    m_table[0] = 0;
    return true;
}

// Numbers follow the position in the list, not the label order: keeping {7, 3} maps 7 to 1 and 3
// to 2. A label listed twice takes its later position, and the earlier number stays unused.
bool RstExtractLabelRLE::make_table_renumber() {
    for (size_t p = 0; p < m_keep.size(); ++p)
        m_table[m_keep[p]] = static_cast<int32_t>(p + 1);
    m_table[0] = 0;
    return true;
}
