#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/ops/RstRLELine.h"

#include <cstdint>
#include <vector>

/// Quarter turns of run-length bilevel images (coding 15) without unpacking: at initiation every source run
/// is collected into the run list of the output lines it falls on (for 90 and 270 the horizontal runs
/// become vertical runs by following each column down the source lines); reads hand the lists out as run
/// lines.
class RstRotate90RLE : public RstProcess {
public:
    /// The turning node, the source itself for an angle of 0 (also when null, without a report), or null
    /// after a report under "RstRotate90RLE::create()": -2 for a null source or an angle that is not a
    /// multiple of 90, -3 unless the source is 1-bit 1-sample run lines. Takes ownership of source.
    static RstRoot* create(RstRoot* source, int angle);

    void header(RstHeader& out) override;
    /// Reads the whole source into the run lists and lets it go; -3 "RstRotate90RLE::initiate()" for a
    /// malformed run line or a source that ends before its height, -1 when memory runs out.
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override { m_line = 0; }
    int line_bytes() override { return RstRLELine::max_line_size(m_outputWidth); }

private:
    RstRotate90RLE(RstRead* source, int angle);

    /// One output line: its runs, and the vertical run being collected (90 and 270).
    struct EdgeVector {
        std::vector<RstRLERun> runs;
        bool open = false;
        int32_t start = 0;
        int32_t last = 0;
    };

    RstHeader m_header;
    int32_t m_outputWidth = 0;
    int32_t m_outputHeight = 0;
    int m_angle;
    int32_t m_line = 0;
    std::vector<EdgeVector> m_edges;
};
