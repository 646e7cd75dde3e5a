#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/mrc/label/RstLabelHistogramSet.h"
#include "compactpdf/rst/mrc/label/RstRectangleRange.h"
#include "compactpdf/rst/ops/RstHistogramData.h"

#include <memory>
#include <vector>

/// The base of the nodes that count, per label of a label image, the values of a colour or grey image
/// under that label. The counting happens at initiate; the label image is given up then, and the node
/// passes the colour image through unchanged from its first line (the colour source is rewound on the
/// first read or skip, since counting consumed it).
class RstLabelHistogram : public RstProcess {
public:
    void header(RstHeader& out) override { source()->header(out); }
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_samples * m_width; }

    /// The colour image is 8 bits, unsigned and raw; the label image 32 bits, 1 sample, unsigned, without
    /// colour map, of colour type unknown; both of one size.
    static bool is_label_histogram_pair(const RstHeader& colour, const RstHeader& labels);

protected:
    RstLabelHistogram(RstRead* colour, RstRead* labels);
    RstRead* label_source() const { return m_labels; }
    /// Gives up the label image.
    void release_labels();

    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_samples = 0;

private:
    void rewind_once();

    RstRead* m_labels;
    bool m_rewound = false;
};

/// The histograms of one label: one 8-bit histogram per channel.
class RstLabelChannelHistograms {
public:
    explicit RstLabelChannelHistograms(int32_t channels);
    std::vector<std::unique_ptr<RstHistogramData>> channels;
};

/// Counts over a raw 32-bit label image: the result vector gets label count + 1 elements, element 0
/// null and element L the channel histograms of label L.
class RstLabelHistogramForAllLabel : public RstLabelHistogram {
public:
    /// The node, initiated, with *result filled (records it held before are deleted; the new ones are the
    /// caller's). range, when given, restricts counting to its rows and extents. Null after a report
    /// under "RstLabelHistogramForAllLabel::create()": -2 a missing image or result, -3 images rejected
    /// by is_label_histogram_pair or a label image that is not raw. Labels above labelCount are not
    /// counted. Takes ownership of both images.
    static RstLabelHistogramForAllLabel* create(RstRoot* colour, RstRoot* labels,
                                                std::vector<RstLabelChannelHistograms*>* result,
                                                uint32_t labelCount, const RstRectangleRange* range);

    bool initiate() override;

private:
    RstLabelHistogramForAllLabel(RstRead* colour, RstRead* labels,
                                 std::vector<RstLabelChannelHistograms*>* result, uint32_t labelCount,
                                 const RstRectangleRange* range);
    bool create_histogram();

    uint32_t m_labelCount;
    std::unique_ptr<RstRectangleRange> m_range;
    std::vector<RstLabelChannelHistograms*>* m_result;
};

/// Counts over a value-run label image: the result gets one RstLabelHistogramSet per channel, each with
/// one histogram of 2^bits bins per label.
class RstLabelHistogramForAllLabelRLE : public RstLabelHistogram {
public:
    /// The node, initiated, with *result filled. Null after a report under
    /// "RstLabelHistogramForAllLabelRLE::create()": -2 a missing image or result, -3 rejected images or a
    /// label image that is not of value runs. Labels above labelCount are not counted. Takes ownership of
    /// both images.
    static RstLabelHistogramForAllLabelRLE*
    create(RstRoot* colour, RstRoot* labels, std::vector<RstLabelHistogramSet>* result, uint32_t labelCount);

    bool initiate() override;

private:
    RstLabelHistogramForAllLabelRLE(RstRead* colour, RstRead* labels,
                                    std::vector<RstLabelHistogramSet>* result, uint32_t labelCount);
    bool create_histogram();

    uint32_t m_labelCount;
    uint32_t m_bits = 8;
    std::vector<RstLabelHistogramSet>* m_result;
};
