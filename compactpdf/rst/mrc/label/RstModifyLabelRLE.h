#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/mrc/label/RstLabelRect.h"

#include <memory>
#include <vector>

/// Rewrites a value-run label image through a renumbering table: each run {L, start, end} becomes
/// {table[L], start, end}, and runs whose new label is 0 are dropped. Runs are neither merged nor
/// reordered. The table is made at initiate by the subclass; lines are streamed from the source.
class RstModifyLabelRLE : public RstProcess {
public:
    void header(RstHeader& out) override { source()->header(out); }
    /// Allocates the line buffer and the table (-1 "RstModifyLabelRLE::initiate()"), then builds it.
    bool initiate() override;
    /// One value-run line; 0 when the source has none. Labels above the label count are dropped.
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_sourceLineBytes; }

protected:
    RstModifyLabelRLE(RstRead* source, uint32_t labelCount, bool renumber);
    virtual bool make_table() = 0;
    virtual bool make_table_renumber() = 0;

    uint32_t m_labelCount;
    bool m_renumber;
    int32_t m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_line;
    std::vector<int32_t> m_table;
};

/// Drops the labels whose rectangle entry has pixel_count 0.
class RstRemoveLabelRLE : public RstModifyLabelRLE {
public:
    /// The node over labels (a value-run label image) and rects (entry i for label i, at least 2
    /// entries). With renumber the survivors become 1..m in their order and *rects is compacted to m + 1
    /// entries while the node is made. Null after a report under "RstRemoveLabelRLE::create()": -2 no
    /// source or fewer than 2 entries, -3 not a value-run label image. Takes ownership of labels.
    static RstRemoveLabelRLE* create(RstRoot* labels, std::vector<RstLabelRect>* rects, bool renumber);

protected:
    bool make_table() override;
    bool make_table_renumber() override;

private:
    RstRemoveLabelRLE(RstRead* source, std::vector<RstLabelRect>* rects, bool renumber);
    std::vector<RstLabelRect>* m_rects;
};

/// Keeps only the listed labels.
class RstExtractLabelRLE : public RstModifyLabelRLE {
public:
    /// The node over labels keeping the labels of keep (each at most labelCount); with renumber the label
    /// at position p (from 1) of keep becomes p. Null after a report under "RstExtractLabelRLE::create()":
    /// -2 no source, an empty keep list, a label count of 0 or a listed label above it, -3 not a value-run
    /// label image. Takes ownership of labels.
    static RstExtractLabelRLE* create(RstRoot* labels, const std::vector<uint32_t>& keep, uint32_t labelCount,
                                      bool renumber);

protected:
    bool make_table() override;
    bool make_table_renumber() override;

private:
    RstExtractLabelRLE(RstRead* source, std::vector<uint32_t> keep, uint32_t labelCount, bool renumber);
    std::vector<uint32_t> m_keep;
};
