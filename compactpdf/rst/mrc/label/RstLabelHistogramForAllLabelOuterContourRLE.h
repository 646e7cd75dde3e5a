#pragma once

#include "compactpdf/rst/mrc/label/RstLabelHistogram.h"
#include "compactpdf/rst/mrc/label/RstLabelHistogramSet.h"

/// The histogram of what surrounds each label of a value-run label image: for every label L, the grey
/// value of every pixel that is not in L and has one of its eight neighbours in L is counted once in
/// L's histogram (holes count like the outside; nothing outside the image is counted). The counting
/// happens at creation; the node then passes the grey image through from its first line.
///
/// Method: row by row with the label rows above, at and below; for each label the runs of those three
/// rows, each widened by one column on both sides, are joined into intervals and the label's own runs
/// of the current row cut out; what remains is counted. Rows whose three label rows hold no runs are
/// never read from the grey image.
class RstLabelHistogramForAllLabelOuterContourRLE : public RstLabelHistogram {
public:
    /// The node, initiated, with the counts added to *set (label i in histogram i - 1; the set is never
    /// cleared). Null after a report under "RstLabelHistogramForAllLabelOuterContourRLE::create()": -2 a
    /// missing image or set, a label count of 0, or a set with fewer labels or bins than needed; -3
    /// images rejected by is_label_histogram_pair, a grey image of more than one sample or a label image
    /// that is not of value runs. Labels above labelCount are not counted. Takes ownership of both
    /// images.
    static RstLabelHistogramForAllLabelOuterContourRLE*
    create(RstRoot* grey, RstRoot* labels, RstLabelHistogramSet* set, uint32_t labelCount);

    bool initiate() override;

private:
    RstLabelHistogramForAllLabelOuterContourRLE(RstRead* grey, RstRead* labels, RstLabelHistogramSet* set,
                                                uint32_t labelCount);
    bool create_histogram_rle();

    uint32_t m_labelCount;
    RstLabelHistogramSet* m_set;
};
