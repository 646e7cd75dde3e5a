#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/mrc/label/RstLabelRect.h"
#include "compactpdf/rst/mrc/label/RstRectangleRange.h"

#include <cstddef>
#include <memory>
#include <vector>

/// Minimum pixel count, width and height a label must reach to stay.
struct RstAreaThresholds {
    uint32_t min_pixels;
    uint32_t min_width;
    uint32_t min_height;
};

/// The base of the nodes that remove labels from a raw 32-bit label image and its rectangle list: a
/// removed label's pixels become 0 and its entry is cleared; with renumbering the survivors become 1..m
/// in their old order and the list is cut to m + 1 entries. All decisions are made while the node is
/// created; reading applies the renumbering table.
class RstRemoveLabel : public RstProcess {
public:
    void header(RstHeader& out) override { out = m_header; }
    int line_bytes() override { return m_sourceLineBytes; }

protected:
    enum class Mode { ThinLine = 2, Size = 3, Cleared = 4 };

    RstRemoveLabel(RstRead* source, std::vector<RstLabelRect*>* rects, Mode mode, bool renumber);
    /// Takes the source's description and allocates the table (-1 "RstRemoveLabel::initiate()").
    bool initiate_base();
    /// Table from the list: entry i with pixels keeps label i (renumbered or not), others map to 0.
    bool make_tables();

    RstHeader m_header;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_sourceLineBytes = 0;
    std::vector<RstLabelRect*>* m_rects;
    std::vector<uint32_t> m_table;
    Mode m_mode;
    bool m_renumber;
    int32_t m_row = 0;

    /// Label value to its new number; values beyond the list (not labels of this image) become 0.
    uint32_t map(uint32_t label) const { return label < m_table.size() ? m_table[label] : 0; }
};

/// Removes labels below size minimums (mode 3) or the labels whose entries the caller cleared (mode 4).
class RstRemoveArea : public RstRemoveLabel {
public:
    /// Mode 3: clears every entry whose pixel count, width or height is below thresholds. Null after a
    /// report under "RstRemoveArea::create()": -2 no source, no thresholds or a list of fewer than 2
    /// entries, -3 not a raw label image. Takes ownership of labels; the list stays the caller's.
    static RstRemoveArea* create(RstRoot* labels, std::vector<RstLabelRect*>* rects,
                                 const RstAreaThresholds* thresholds, bool renumber,
                                 const RstRectangleRange* range);
    /// Mode 4: removes the labels whose pixel_count the caller has set to 0.
    static RstRemoveArea* create(RstRoot* labels, std::vector<RstLabelRect*>* rects, bool renumber,
                                 const RstRectangleRange* range);

    bool initiate() override;
    /// The source row with the labels in the range's extent of that row renumbered.
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;

private:
    RstRemoveArea(RstRead* source, std::vector<RstLabelRect*>* rects, Mode mode, bool renumber,
                  const RstAreaThresholds& thresholds, const RstRectangleRange* range);

    RstAreaThresholds m_thresholds;
    std::unique_ptr<RstRectangleRange> m_callerRange;
    std::unique_ptr<RstRectangleRange> m_range;
};

/// Removes labels too thin to hold a solid block of (2h + 1) rows by 2h columns, h = size / 2.
class RstRemoveThinLine : public RstRemoveLabel {
public:
    /// Null after a report under "RstRemoveThinLine::create()": -2 no source, a list of fewer than 2
    /// entries or size 0, -3 not a raw label image. Takes ownership of labels.
    static RstRemoveThinLine* create(RstRoot* labels, std::vector<RstLabelRect*>* rects, uint32_t size,
                                     bool renumber);

    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override { m_row = 0; }

private:
    RstRemoveThinLine(RstRead* source, std::vector<RstLabelRect*>* rects, uint32_t size, bool renumber);
    bool has_full_window(uint32_t label, const RstLabelRect& r) const;
    uint32_t at(int64_t x, int64_t y) const {
        return m_image[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    }

    uint32_t m_half;
    std::vector<uint32_t> m_image;
};
