#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/framework/RstRLELine.h"

#include <cstdint>
#include <memory>

/// Turns run lines of a 1-bit image (coding 15) back into packed lines (coding 0), most significant bit
/// first, set pixel = 1, padding bits clear. Runs that reach beyond the width are cut at it, so a
/// malformed run line cannot write outside the output line.
class RstDecodeRLE : public RstProcess {
public:
    /// The decoder over source, or null after a report under "RstDecodeRLE::create()": -2 for a null
    /// source or one that is not a reader, -3 for a source that is not 1 bit, 1 sample and coding 15.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source);

    void header(RstHeader& out) override;
    /// Allocates the run buffer (the source's line bytes); -1 "RstDecodeRLE::initiate()" when that fails.
    bool initiate() override;
    /// One packed line; 0 when the source has no line left.
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    /// (width + 7) / 8.
    int line_bytes() override { return m_outputLineBytes; }

private:
    RstDecodeRLE(RstRead* source, int32_t width);

    std::unique_ptr<RstRLERun[]> m_runs;
    int32_t m_runBytes = 0;
    int32_t m_outputLineBytes;
    int32_t m_width;
};
