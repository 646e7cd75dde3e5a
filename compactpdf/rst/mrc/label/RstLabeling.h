#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/mrc/label/LabelTable_internal.h"
#include "compactpdf/rst/mrc/label/RstLabelRect.h"

#include <cstddef>
#include <memory>
#include <vector>

/// Labels the 8-connected components of a bilevel picture: the output is a label image of the source's
/// size, one unsigned 32-bit label per pixel in native byte order (32 bits, 1 sample, raw lines, colour
/// type unknown), 0 for background and 1..n for the components in the raster order of their first
/// pixel. The whole picture is labelled at initiate and the source is given up; reads then hand out the
/// label rows, mapped to their final numbers on first use.
///
/// The N-layer library of compactpdf/src keeps a labelling of its own: it labels classes of pixels
/// chosen by its parameter table with at most 255 labels a row and hands out blobs bottom-up, which is
/// not this label image; the two are kept apart for that reason.
class RstLabeling : public RstProcess {
public:
    void header(RstHeader& out) override { out = m_header; }
    /// Labels the whole source. -1 "RstLabeling::initiate()" when the label buffer cannot be had;
    /// statuses of the row passes as documented at the factory.
    bool initiate() override;
    /// One label row of width x 4 bytes; 0 past the last row.
    int read(uint8_t* line) override;
    /// Advances by min(n, rows left) and answers that.
    int skip(int n) override;
    /// Back to row 0; the labels stay.
    void reset() override { m_row = 0; }
    int line_bytes() override;

    /// An unsigned 32-bit one-sample raw image of colour type unknown.
    static bool is_label_image(const RstHeader& h);
    /// One sample, unsigned, and 8 bits raw or 1 bit raw or run lines.
    static bool is_labelable_source(const RstHeader& h);

protected:
    RstLabeling(RstRead* source, uint8_t labelValue, int* labelCount, bool endsSource);

    /// Rewrites rows m_mapped..last-1 through the final table.
    void map_rows(int32_t last);
    uint32_t* row_labels(int32_t y) {
        return m_labels.get() + static_cast<size_t>(y) * static_cast<size_t>(m_header.width);
    }

    RstHeader m_header;
    int32_t m_sourceLineBytes = 0;
    std::unique_ptr<uint32_t[]> m_labels;
    rst_label_internal::EquivalenceTable m_table;
    uint8_t m_labelValue;
    uint32_t m_count = 0;
    int* m_labelCount;
    int32_t m_row = 0;
    int32_t m_mapped = 0;
    bool m_endsSource;

private:
    bool label_rows(int32_t bits);
};

/// Labelling with one bounding rectangle and pixel count per label.
class RstGetLabelRectInfo : public RstLabeling {
public:
    /// The label image of source, initiated: *labelCount holds n and *rects n + 1 entries (entry 0 the
    /// background, {width, 0, height, 0, 0}). For an 8-bit source the pixels equal to labelValue are
    /// foreground; for a 1-bit source the set pixels (a raw one is turned into run lines first).
    /// Null after a report under "RstGetLabelRectInfo::create()": -2 no source or no result pointers, -3
    /// a source other than those above. A source whose rows run short: -3 "RstLabeling::labeling()"
    /// (8-bit) or null without report (run lines). Takes ownership of source.
    static RstGetLabelRectInfo* create(RstRoot* source, uint8_t labelValue, int* labelCount,
                                       std::vector<RstLabelRect>* rects);
    /// The same, handing out each entry as a new record: the records *rects held before are deleted.
    static RstGetLabelRectInfo* create(RstRoot* source, uint8_t labelValue, int* labelCount,
                                       std::vector<RstLabelRect*>* rects);

    bool initiate() override;

private:
    RstGetLabelRectInfo(RstRead* source, uint8_t labelValue, int* labelCount,
                        std::vector<RstLabelRect>* rects);

    std::vector<RstLabelRect>* m_rects;
};
