#pragma once

#include "compactpdf/rst/bilevel/RstEncodeMRLine.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/framework/RstProcess.h"

/// Pipeline node that codes a 1-bit image as ITU-T T.4 two-dimensional (MR): reading it yields code bytes. A consumer reads with
/// a buffer of line_bytes() bytes until read answers 0; the answers, in order, make the whole code,
/// end-of-data marker and final padded byte included. Its source delivers run lines; raw 1-bit input gets
/// an RstEncodeRLE in front.
class RstEncodeMR : public RstProcess, public RstEncodeMRLine {
public:
    /// The encoder over source, or null after a report under "RstEncodeMR::create()": -2 for a null
    /// source or one that is not a reader, -3 for a source that is not a 1-bit, 1-sample, reversed-gray
    /// image (1 = black) of packed lines or run lines. option may be null (the defaults); the caller keeps
    /// it. Takes ownership of source.
    static RstRoot* create(RstRoot* source, const RstMROption* option);

    /// The source's header with coding 2 and unsigned samples.
    void header(RstHeader& out) override;
    /// The line encoder's init; false when its buffers cannot be had.
    bool initiate() override;
    /// The next code bytes (at most line_bytes()); 0 when the code has ended or a line could not be coded.
    int read(uint8_t* dest) override;
    /// Lets the source skip n lines and counts those it skipped as coded, without coding them.
    int skip(int n) override;
    /// Restarts the source and the coder from the first line.
    void reset() override;
    /// The most bytes one read answers.
    int line_bytes() override { return capacity; }

    int32_t read_runs(void* runs) override;

private:
    RstEncodeMR(RstRead* source, int32_t width, int32_t height, const RstMROption& option);
};
