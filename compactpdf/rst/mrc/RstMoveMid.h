#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <memory>

/// Marks the middle of every gap between runs of an 8-bit 0/255 mask: a run of 255 that follows a 0
/// puts one 255 at the middle of the gap before it (measured from the end of the previous run, or from
/// pixel 1); everything else is 0. The foreground maker uses the marks to tell where one stroke colour
/// ends and the next begins.
class RstMoveMid : public RstProcess {
public:
    /// The node or null after -2 (null mask) or -3 (not an uncoded 8-bit one-sample mask without colour
    /// map) under "RstMoveMid::create()". Takes ownership of mask.
    static RstRoot* create(RstRoot* mask);

    void header(RstHeader& out) override;
    /// The input line buffer (-1 "RstMoveMid::initiate()").
    bool initiate() override;
    /// One line of marks; 0 when the mask delivers a line of another length.
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_lineBytes; }

private:
    RstMoveMid(RstRead* mask, int lineBytes) : RstProcess(mask), m_lineBytes(lineBytes) {}

    int m_lineBytes;
    std::unique_ptr<uint8_t[]> m_input;
};
