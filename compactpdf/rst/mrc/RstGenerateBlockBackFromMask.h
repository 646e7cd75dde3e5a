#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <vector>

/// The background layer of an MRC page by blocks: in each block partly covered by the 0/255 mask, the
/// masked pixels take the unmasked pixel of the block nearest the block's mean; a block wholly covered
/// takes the colour of its first partly covered neighbour (left, right, above, below, then the
/// diagonals), or else the colour carried from the block before it. Rows and columns beyond the page
/// count as white background. The output lags the input by one block row so that every block row sees
/// the rows above and below it.
class RstGenerateBlockBackFromMask : public RstCompose {
public:
    /// inputs page (8 bits; 1 sample gray or reversed gray, or 3 samples ITU Lab or YCbCr; uncoded, no
    /// colour map) and mask (8 bits, 1 sample, uncoded, no colour map) of one size. Null after -2 (null
    /// input, zero block size) or -3 under "RstGenerateBlockBackFromMask::create()". Takes ownership.
    static RstRoot* create(RstRoot* page, RstRoot* mask, uint32_t blockWidth, uint32_t blockHeight);

    void header(RstHeader& out) override;
    /// Buffers and the first block row (-1 "RstGenerateBlockBackFromMask::initiate()"; a short line fails
    /// without a report of its own).
    bool initiate() override;
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() override { return static_cast<int>(m_outLineBytes); }

private:
    RstGenerateBlockBackFromMask(RstRead* page, RstRead* mask, uint32_t blockWidth, uint32_t blockHeight);

    RstRead* page() const { return static_cast<RstRead*>(sources()[0]); }
    RstRead* mask() const { return static_cast<RstRead*>(sources()[1]); }
    /// Buffers to their start values, the first block row read and processed.
    bool start();
    bool read_block_row();
    /// Processes the block row in the row buffers into table row `below` and copies it to the next half.
    void process_block_row();
    void fill_whole_foreground_blocks();
    uint8_t* colour(size_t row, size_t index) { return &m_colours[row][index * m_samples]; }

    uint32_t m_delivered = 0;
    uint32_t m_rowsRead = 0;
    uint32_t m_blockRowsRead = 0;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_bw;
    uint32_t m_bh;
    uint32_t m_area;
    uint32_t m_blocksAcross;
    uint32_t m_paddedWidth;
    uint32_t m_blocksDown;
    int m_pageLineBytes;
    int m_maskLineBytes;
    uint32_t m_samples;
    size_t m_outLineBytes;
    size_t m_paddedLineBytes;
    std::vector<uint8_t> m_fill;
    std::vector<uint8_t> m_white;
    // Table rows: indices into m_counts / m_colours for the rows above, middle and below.
    size_t m_above = 0, m_middle = 1, m_below = 2;
    std::vector<int32_t> m_counts[3];
    std::vector<uint8_t> m_colours[3];
    std::vector<uint8_t> m_pageRow;
    std::vector<uint8_t> m_maskRow;
    std::vector<uint8_t> m_out;
    size_t m_currentHalf = 0;
};
