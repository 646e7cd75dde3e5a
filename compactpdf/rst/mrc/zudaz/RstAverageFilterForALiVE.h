#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/ops/RstFilterWindow.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Box average of a one-channel 8-bit image over a centred window cut at the image border: output pixel
/// (x, y) is the rounded mean (S + n / 2) / n of the n source pixels of rows y - h/2 .. y - h/2 + h - 1
/// and columns x - w/2 .. x - w/2 + w - 1 that lie inside the image. Pixels outside count neither in the
/// sum nor in the divisor, so a constant image stays constant up to its edges. One sum per column over
/// the window rows inside the image is kept: each row adds the row that enters and removes the one that
/// leaves, and each pixel slides the row sum by one column.
class RstAverageFilterForALiVE : public RstProcess {
public:
    /// The averaging node, the source itself for a 1 x 1 window, or null after a report under
    /// "RstAverageFilterForALiVE::create()": -2 a null source or a window narrower or lower than 1, -3 a
    /// source that is not 8 bits x 1, unsigned, raw, without colour map. The window's anchor is not used
    /// (the window is centred). Takes ownership of source.
    static RstRoot* create(RstRoot* source, const RstFilterWindow& window);

    /// The source's header: same size and kind.
    void header(RstHeader& out) override { out = RstHeader(source()); }
    /// The column sums and the retained rows (-1 "RstAverageFilterForALiVE::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    /// Reads and drops n lines (the sums must see every row).
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return static_cast<int>(m_width); }

private:
    RstAverageFilterForALiVE(RstRead* source, const RstFilterWindow& window);
    /// Adds (sign 1) or removes (sign -1) image row r, held in its ring slot, to the column sums.
    void account_row(int64_t r, int sign);
    bool fetch_row(int64_t r);

    uint32_t m_windowWidth;
    uint32_t m_windowHeight;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_row = 0;
    int64_t m_fetched = 0; ///< source rows read so far
    std::vector<uint32_t> m_columnSums;
    std::vector<std::vector<uint8_t>> m_rows; ///< the last window-height source rows, row r at r % h
    std::vector<uint8_t> m_scratch;
};
