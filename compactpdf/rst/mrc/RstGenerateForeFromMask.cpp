#include "compactpdf/rst/mrc/RstGenerateForeFromMask.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/mrc/MrcReport_internal.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* kForeCreateText = "RstGenerateForeFromMask::create()";

// GAP is a block with a gap mark but no eroded-mask pixel, NONE a block with neither. A block with
// both is FORE, so its mark stops no colour.
enum BlockClass : uint8_t { CLASS_NONE = 0, CLASS_GAP = 1, CLASS_FORE = 2 };

} // namespace

RstRoot* RstGenerateForeFromMask::create(const std::vector<RstRoot*>& inputs, uint32_t blockWidth,
                                         uint32_t blockHeight) {
    using rst_mrc_internal::report;
    RstCreateGuard guard(inputs);
    std::vector<RstRead*> readers;
    for (RstRoot* r : inputs) {
        auto* reader = dynamic_cast<RstRead*>(r);
        if (reader != nullptr)
            readers.push_back(reader);
    }
    if (inputs.size() != 3 || readers.size() != 3 || blockWidth == 0 || blockHeight == 0) {
        report(INVALID_PARAM, kForeCreateText);
        return nullptr;
    }
    const RstHeader page(readers[0]);
    const RstHeader eroded(readers[1]);
    const RstHeader marks(readers[2]);
    const bool colour =
        page.color_type != nullptr && (page.color_type->is_lab() || page.color_type->is_ycbcr());
    if (!rst_mrc_internal::is_plain(page, 8, 3) || !colour || !rst_mrc_internal::is_plain(eroded, 8, 1) ||
        !rst_mrc_internal::is_plain(marks, 8, 1) || !rst_mrc_internal::same_size(page, eroded) ||
        !rst_mrc_internal::same_size(page, marks) || page.width <= 0 || page.height <= 0) {
        report(INVALID_DATA, kForeCreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstGenerateForeFromMask(readers, blockWidth, blockHeight),
                          guard);
}

RstGenerateForeFromMask::RstGenerateForeFromMask(const std::vector<RstRead*>& inputs, uint32_t blockWidth,
                                                 uint32_t blockHeight)
    : m_blockWidth(blockWidth), m_blockHeight(blockHeight), m_pageLineBytes(inputs[0]->line_bytes()) {
    const RstHeader page(inputs[0]);
    m_colorType = page.color_type;
    m_width = static_cast<uint32_t>(page.width);
    m_height = static_cast<uint32_t>(page.height);
    m_channels = static_cast<uint32_t>(page.samples_per_pixel);
    // Whole blocks only: a width of 100 with blocks of 8 gives 12 blocks, and columns 96 to 99 are
    // left to the last step of produce().
    m_blocksAcross = m_width / blockWidth;
    m_blockRows = m_height / blockHeight;
    // The order of adding fixes what input() answers: 0 the page, 1 the eroded mask, 2 the gap
    // marks.
    for (RstRead* r : inputs)
        add_source(r);
}

void RstGenerateForeFromMask::header(RstHeader& out) {
    out = RstHeader(input(0));
}

bool RstGenerateForeFromMask::initiate() {
    try {
        const size_t bh = m_blockHeight;
        m_blockColours.assign(size_t(m_blocksAcross) * m_channels, 0);
        m_foreground.assign(m_blocksAcross, 0);
        m_gap.assign(m_blocksAcross, 0);
        m_class.assign(m_blocksAcross, 0);
        m_pageRows.assign(bh * static_cast<size_t>(m_pageLineBytes), 0);
        m_erodedRows.assign(bh * m_width, 0);
        m_markRows.assign(bh * m_width, 0);
    } catch (const std::bad_alloc&) {
        rst_mrc_internal::report(NOT_ENOUGH_MEMORY, "RstGenerateForeFromMask::initiate()");
        return false;
    }
    return true;
}

void RstGenerateForeFromMask::paint(uint32_t from, uint32_t to, const uint8_t* colour) {
    uint8_t* out = m_pageRows.data();
    for (uint32_t x = from; x < to && x < m_width; ++x)
        std::memcpy(out + size_t(x) * m_channels, colour, m_channels);
}

bool RstGenerateForeFromMask::produce() {
    const uint32_t k = m_row / m_blockHeight;
    const size_t pageBytes = static_cast<size_t>(m_pageLineBytes);
    if (k >= m_blockRows) {
        // Rows below the last whole block row: one page line, repeated to the end.
        return input(0)->read(m_pageRows.data()) == m_pageLineBytes;
    }

    // 1. One block row of each source.
    for (uint32_t i = 0; i < m_blockHeight; ++i) {
        if (input(0)->read(m_pageRows.data() + i * pageBytes) != m_pageLineBytes ||
            input(1)->read(m_erodedRows.data() + size_t(i) * m_width) != static_cast<int>(m_width) ||
            input(2)->read(m_markRows.data() + size_t(i) * m_width) != static_cast<int>(m_width))
            return false;
    }

    // 2. Block colours: the rounded mean of the page under the eroded mask, in 12-bit fixed point.
    std::fill(m_foreground.begin(), m_foreground.end(), 0);
    // The scan for marks below runs only while m_gap is 0, so a flag left from the previous block
    // row would pass for a mark in this one.
    std::fill(m_gap.begin(), m_gap.end(), 0);
    std::fill(m_class.begin(), m_class.end(), 0);
    for (uint32_t bx = 0; bx < m_blocksAcross; ++bx) {
        uint32_t sums[4] = {0, 0, 0, 0};
        uint32_t n = 0;
        const uint32_t x0 = bx * m_blockWidth;
        for (uint32_t y = 0; y < m_blockHeight; ++y) {
            const uint8_t* eroded = m_erodedRows.data() + size_t(y) * m_width;
            const uint8_t* page = m_pageRows.data() + y * pageBytes;
            for (uint32_t x = x0; x < x0 + m_blockWidth; ++x) {
                if (eroded[x] != 255)
                    continue;
                ++n;
                for (uint32_t c = 0; c < m_channels; ++c)
                    sums[c] += page[size_t(x) * m_channels + c];
            }
        }
        // Adding 2048, half of 4096, rounds to nearest: samples 150 and 151 give 301 * 4096 / 2 =
        // 616448, plus 2048 is 618496, and the shift leaves 151. A block without mask pixels keeps
        // an old colour, which is not used while m_foreground is 0.
        if (n != 0) {
            m_foreground[bx] = 1;
            for (uint32_t c = 0; c < m_channels; ++c)
                m_blockColours[size_t(bx) * m_channels + c] =
                    static_cast<uint8_t>(((sums[c] * 4096u) / n + 2048u) >> 12);
        }
        for (uint32_t y = 0; y < m_blockHeight && m_gap[bx] == 0; ++y) {
            const uint8_t* marks = m_markRows.data() + size_t(y) * m_width;
            for (uint32_t x = x0; x < x0 + m_blockWidth; ++x) {
                if (marks[x] == 255) {
                    m_gap[bx] = 1;
                    break;
                }
            }
        }
    }

    // 3. Classes: empty blocks follow their left neighbour.
    for (uint32_t bx = 0; bx < m_blocksAcross; ++bx)
        m_class[bx] = m_foreground[bx] ? CLASS_FORE : (m_gap[bx] ? CLASS_GAP : CLASS_NONE);
    // Going left to right carries a class across several empty blocks: fore, none, none, gap,
    // none, fore becomes fore, fore, fore, gap, gap, fore.
    for (uint32_t bx = 1; bx < m_blocksAcross; ++bx)
        if (m_class[bx] == CLASS_NONE)
            m_class[bx] = m_class[bx - 1];

    // 4. Paint line 0, left to right.
    uint32_t start = 0;
    uint32_t lastFore = 0;
    for (uint32_t bx = 0; bx < m_blocksAcross; ++bx) {
        const uint32_t end = m_blockWidth * (bx + 1);
        // Blocks of class GAP or NONE paint nothing and leave start behind, so the next foreground
        // block also paints back over them. In the row of six above, block 0 colours blocks 0 to 2
        // and block 5 colours blocks 3 to 5.
        if (m_foreground[bx]) {
            paint(start, end, &m_blockColours[size_t(bx) * m_channels]);
            lastFore = bx;
            start = end;
        } else if (m_class[bx] == CLASS_FORE) {
            // This class without pixels of its own can only have come from the left, so lastFore
            // already names a foreground block.
            paint(start, end, &m_blockColours[size_t(lastFore) * m_channels]);
            start = end;
        }
    }

    // 5. The rest of the line.
    uint8_t fill[3];
    if (start == 0) {
        rst_mrc_internal::white_of(m_colorType, fill);
        paint(0, m_width, fill);
    } else {
        // Pixel start - 1 is the last one painted; its colour runs on over trailing gap blocks and
        // the columns right of the grid.
        std::memcpy(fill, m_pageRows.data() + size_t(start - 1) * m_channels, m_channels);
        paint(start, m_width, fill);
    }
    ++m_nextBlockRow;
    return true;
}

int RstGenerateForeFromMask::read(uint8_t* line) {
    if (m_row >= m_height)
        return 0;
    // produce() leaves m_nextBlockRow one past the block row it loaded, so a different value on a
    // block boundary means that this row is still to be loaded.
    if (m_row % m_blockHeight == 0 && m_nextBlockRow != m_row / m_blockHeight + 1 && !produce())
        return 0;
    std::memcpy(line, m_pageRows.data(), static_cast<size_t>(m_pageLineBytes));
    ++m_row;
    return m_pageLineBytes;
}

int RstGenerateForeFromMask::skip(int n) {
    if (n <= 0 || m_row >= m_height)
        return 0;
    uint32_t count = static_cast<uint32_t>(n);
    if (uint64_t(m_row) + count >= m_height)
        count = m_height - m_row - 1;
    m_row += count;
    m_nextBlockRow = m_row / m_blockHeight;
    // From a fresh node with blocks of 8, skip(20) lands in block row 2: the sources skip 16
    // lines, and produce() must load the row here because read() loads only on a block boundary.
    const int lines = static_cast<int>(m_nextBlockRow * m_blockHeight);
    for (size_t i = 0; i < 3; ++i)
        input(i)->skip(lines);
    if (m_row % m_blockHeight != 0)
        produce();
    return static_cast<int>(count);
}

void RstGenerateForeFromMask::reset() {
    // The buffers keep their old content, but with both counters at 0 the next read() calls
    // produce() before it copies a line.
    m_nextBlockRow = 0;
    m_row = 0;
    for (size_t i = 0; i < 3; ++i)
        input(i)->reset();
}
