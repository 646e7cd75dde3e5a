#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/mrc/label/LabelTable_internal.h"
#include "compactpdf/rst/mrc/label/RstLabelRect.h"

#include <vector>

/// Labels the 8-connected components of a 1-bit picture without expanding it to pixels: the output is a
/// value-run label image (coding 16, 32-bit labels, colour type unknown) whose lines are runs {label,
/// start, end} in column order closed by {0, -1, -1}. Labels are numbered as by RstGetLabelRectInfo, and
/// a pixel has the same label in both forms. The picture is labelled at initiate and the source given up;
/// each row's runs are kept and mapped to their final numbers on first read.
class RstLabelingRLE : public RstProcess {
public:
    /// The labelled node, initiated, with *labelCount set. A raw 1-bit source is turned into run lines
    /// first. Null after a report under "RstLabelingRLE::create()": -2 no source or no count pointer,
    /// -3 a source that is not 1 bit, 1 sample, unsigned, raw or run lines. A source that runs short
    /// fails without a report of its own. Takes ownership of source.
    static RstLabelingRLE* create(RstRoot* source, int* labelCount);

    /// 1 for a 1-bit, 1-sample unsigned source with raw or run lines, -2 for no source, -3 otherwise.
    static int32_t is_rle_labelable_source(RstRoot* source);
    /// A 32-bit one-sample unsigned image of value runs and colour type unknown.
    static bool is_run_label_image(const RstHeader& h);

    void header(RstHeader& out) override { out = m_header; }
    bool initiate() override;
    /// One value-run line: 12 bytes a run and 12 for the closing marker; 0 past the last row.
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override { m_row = 0; }
    int line_bytes() override { return m_lineBytes; }

    /// The final runs of row y (mapped on demand); for the rectangle pass.
    const std::vector<rst_label_internal::LabelledRun>& row_runs(int32_t y);

private:
    RstLabelingRLE(RstRead* source, int* labelCount);
    bool label_rows();

    RstHeader m_header;
    int32_t m_lineBytes = 12;
    std::vector<std::vector<rst_label_internal::LabelledRun>> m_rows;
    rst_label_internal::EquivalenceTable m_table;
    int* m_labelCount;
    int32_t m_row = 0;
    int32_t m_mapped = 0;
};

/// Run-length labelling with one bounding rectangle and pixel count per label.
class RstGetLabelRectInfoRLE {
public:
    /// The RstLabelingRLE node of source, at row 0, with *labelCount set and *rects holding n + 1
    /// entries (entry 0 the background, {width, 0, height, 0, 0}). Refusals as RstLabelingRLE::create,
    /// under "RstGetLabelRectInfoRLE::create()".
    static RstLabelingRLE* create(RstRoot* source, int* labelCount, std::vector<RstLabelRect>* rects);
};
