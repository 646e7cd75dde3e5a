#pragma once

#include "compactpdf/rst/framework/BlockBuffer.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstHeader.h"

#include <memory>
#include <vector>

/// Mode 3: keeps every line read so far (line i in entry i), so consumers that run one after the other
/// over the whole image read the source once. Lines skipped by one reader are buffered too, for the
/// others. The source is let go when it has no more lines, or for raw data as soon as the page's last
/// line is held; the header is a copy taken at creation.
class RstDivideFullBuffer : public RstDivide {
public:
    /// A null source reports -2 under "RstDivideFullBuffer::create()".
    static RstDivideFullBuffer* create(RstRead* source);

    void header(RstHeader& out) override { out = m_header; }
    int read(uint8_t* line, RstDivideReader* reader) override;
    int skip(int n, RstDivideReader* reader) override;

    /// Lines held now.
    size_t held() const { return m_blocks.size(); }

private:
    explicit RstDivideFullBuffer(RstRead* source);

    /// Reads the next source line into a new entry; false (and the source let go) when there is none,
    /// or when the block cannot be had (reported under failText).
    bool fetch(const char* failText);
    /// For raw data, lets go of the source once the page's height of lines is held.
    void release_when_page_held();

    RstHeader m_header;
    bool m_more = true;
    bool m_raw;
    std::vector<std::unique_ptr<BlockBuffer>> m_blocks;
};
