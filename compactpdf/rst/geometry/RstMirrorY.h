#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <vector>

/// Upside-down mirror: reads the whole source page when it is initiated (during creation), lets go of the
/// source and hands the lines out from the last to the first; reset starts again at the last line.
class RstMirrorY : public RstProcess {
public:
    /// -2 "RstMirrorY::create()" for a null source; unsigned raw sources of any layout make an RstMirrorY,
    /// unsigned run-length bilevel ones an RstMirrorYRLE; anything else -3. Takes ownership of source.
    static RstRoot* create(RstRoot* source);

    void header(RstHeader& out) override { out = m_header; }
    /// Reads the page; -1 "RstMirrorY::initiate()" without memory, -3 with the same text on a short line.
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override { m_line = 0; }
    int line_bytes() override { return m_lineBytes; }

private:
    explicit RstMirrorY(RstRead* source);

    /// The page in the source's order, in blocks of m_blockLines lines made as the lines come.
    std::vector<std::vector<uint8_t>> m_blocks;
    size_t m_blockLines = 1;
    RstHeader m_header;
    int32_t m_lineBytes;
    uint32_t m_line = 0;
};

/// Upside-down mirror of run-length lines: every line is kept with its own length, also a 0 length, which
/// is delivered again (its consumer takes it as the end of the image).
class RstMirrorYRLE : public RstProcess {
public:
    /// -2 "RstMirrorYRLE::create()" for a null source, -3 unless coding 15 with 1 bit x 1.
    static RstRoot* create(RstRoot* source);

    void header(RstHeader& out) override { out = m_header; }
    /// Reads the page; -1 "RstMirrorYRLE::initiate()" without memory, -3 with the same text when the source
    /// ends before its height.
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override { m_line = 0; }
    int line_bytes() override { return m_slotBytes; }

private:
    explicit RstMirrorYRLE(RstRead* source);

    int32_t m_slotBytes;
    std::vector<uint8_t> m_page;
    std::vector<int32_t> m_lengths;
    RstHeader m_header;
    uint32_t m_lines;
    uint32_t m_line = 0;
};
