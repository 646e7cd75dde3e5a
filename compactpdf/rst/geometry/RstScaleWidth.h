#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>

/// Base of the width scalers: each read turns exactly one source line into one output line of the new
/// width. The header is the source's with the width replaced; skip and reset go to the source, since lines
/// correspond one for one. The source is the node's only input and is linked at construction.
class RstScaleWidth : public RstProcess {
public:
    /// The source's header with the output width.
    void header(RstHeader& out) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    /// (output width x samples x bits + 7) / 8 of the source's layout.
    int line_bytes() override { return static_cast<int>(m_outputLineBytes); }

protected:
    /// Takes the input width and line bytes from source and the output width as |newWidth|.
    RstScaleWidth(RstRead* source, int32_t newWidth);

    uint32_t m_inputWidth;
    uint32_t m_outputWidth;
    uint32_t m_sourceLineBytes;
    uint32_t m_outputLineBytes;
};
