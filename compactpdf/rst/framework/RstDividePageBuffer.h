#pragma once

#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstHeader.h"

#include <memory>
#include <vector>

/// Mode 4: reads the whole raw page at creation into one block and lets go of the source, so the upstream
/// part of the pipeline can be torn down before any consumer reads. Raw data only; every line must fill
/// line_bytes().
class RstDividePageBuffer : public RstDivide {
public:
    /// A null source reports -2, a coded source -3, under "RstDividePageBuffer::create()". A source whose
    /// lines fall short makes no divide (null, nothing reported).
    static RstDividePageBuffer* create(RstRead* source);

    void header(RstHeader& out) override { out = m_header; }
    /// Reads the page; -1 "RstDividePageBuffer::initiate()" when the page cannot be held.
    bool initiate() override;
    int read(uint8_t* line, RstDivideReader* reader) override;
    int skip(int n, RstDivideReader* reader) override;

private:
    explicit RstDividePageBuffer(RstRead* source) : RstDivide(source), m_header(source) {}

    struct LineEntry {
        const uint8_t* bytes;
        int length;
    };

    int height() const { return m_header.height > 0 ? m_header.height : 0; }

    RstHeader m_header;
    std::unique_ptr<uint8_t[]> m_page;
    std::vector<LineEntry> m_lines;
};
