#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <vector>

class RstColorType;

/// The foreground layer of an MRC page from the page, its eroded 0/255 mask and the gap marks between
/// mask runs (RstShrinkMask, RstMoveMid): block row by block row, each block that holds eroded-mask pixels
/// takes their rounded mean colour, empty blocks after it take that colour up to the next gap mark, and
/// the one line so painted stands for every row of the block row. Seen through the mask this gives each
/// stroke the colour of the strokes around it, and compresses well.
///
/// Rows below the last whole block row repeat the page's first row there; a block row without any mask
/// pixel is white.
class RstGenerateForeFromMask : public RstCompose {
public:
    /// inputs = {page, eroded mask, gap marks}. Null after -2 (not three non-null readers, a zero block
    /// size) or -3 (page not 8-bit 3-sample uncoded Lab or YCbCr without colour map, masks not 8-bit
    /// one-sample uncoded, sizes that differ) under "RstGenerateForeFromMask::create()". Takes ownership.
    static RstRoot* create(const std::vector<RstRoot*>& inputs, uint32_t blockWidth, uint32_t blockHeight);

    void header(RstHeader& out) override;
    /// The block-row buffers (-1 "RstGenerateForeFromMask::initiate()").
    bool initiate() override;
    int read(uint8_t* line) override;
    /// Consistent from a fresh or reset node (the sources skip to the absolute block row).
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return m_pageLineBytes; }

private:
    RstGenerateForeFromMask(const std::vector<RstRead*>& inputs, uint32_t blockWidth, uint32_t blockHeight);

    RstRead* input(size_t i) const { return static_cast<RstRead*>(sources()[i]); }
    /// Reads the block row holding the current row and paints line 0 of the page buffer; false on a short
    /// read.
    bool produce();
    void paint(uint32_t from, uint32_t to, const uint8_t* colour);

    const RstColorType* m_colorType;
    uint32_t m_blockWidth;
    uint32_t m_blockHeight;
    uint32_t m_blocksAcross;
    uint32_t m_blockRows;
    uint32_t m_row = 0;
    uint32_t m_nextBlockRow = 0;
    int m_pageLineBytes;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_channels;
    std::vector<uint8_t> m_blockColours;
    std::vector<uint8_t> m_foreground;
    std::vector<uint8_t> m_gap;
    std::vector<uint8_t> m_class;
    std::vector<uint8_t> m_pageRows;
    std::vector<uint8_t> m_erodedRows;
    std::vector<uint8_t> m_markRows;
};
