#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/ops/RstHistogramData.h"

#include <cstdint>
#include <memory>
#include <vector>

using RstHistogramDataList = std::vector<RstHistogramData>;

/// A node that takes the histogram of every channel of its source while it is initiated (one full pass)
/// and afterwards passes the source through from its first line. The list belongs to the caller; the node
/// writes it only during the pass.
class RstHistogramCore : public RstProcess {
public:
    void header(RstHeader& out) override { out = RstHeader(source()); }
    /// The pass: -1 "RstHistogram::initiate()" when the buffer or the list cannot be had; a short source
    /// line empties the list and reports -3 "RstHistogram::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_lineBytes; }

protected:
    RstHistogramCore(RstRead* source, RstHistogramDataList* list, int32_t channels);
    /// Counts the line buffer into the list.
    virtual void add_line() = 0;

    int32_t m_bits;
    int32_t m_channels;
    int32_t m_width;
    bool m_resetPending = true;
    RstHistogramDataList* m_list;
    std::unique_ptr<uint8_t[]> m_line;
    int m_lineBytes;
};

/// The histogram of 8-bit samples.
class RstHistogram : public RstHistogramCore {
public:
    /// The initiated node (the pass has run) or null after a report under "RstHistogram::create()": -2 for
    /// a null source or list, -3 unless source is raw, 8 bits, unsigned. Takes ownership of source.
    static RstRoot* create(RstRoot* source, RstHistogramDataList* list);

protected:
    void add_line() override;

private:
    using RstHistogramCore::RstHistogramCore;
};
