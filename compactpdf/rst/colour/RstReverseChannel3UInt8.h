#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

/// Reverses 8-bit three-channel pixels in place in the caller's buffer (BGR files to RGB): no line copy,
/// no transformer. Keeps the source's header.
class RstReverseChannel3UInt8 : public RstProcess {
public:
    /// Null source, or a source other than 8 bits x 3 unsigned samples: -2 under
    /// "RstReverseChannel3UInt8::create()".
    static RstRoot* create(RstRoot* source);

    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    /// The source's: its line is read straight into the caller's buffer.
    int line_bytes() override { return source()->line_bytes(); }

private:
    using RstProcess::RstProcess;
};
