#pragma once

#include "compactpdf/rst/framework/RstRoot.h"

#include <cstdint>
#include <memory>

/// A node that delivers image lines on demand (the pull side of a pipeline).
///
/// read() fills the caller's buffer, which holds at least line_bytes() bytes, with the next line and
/// answers its byte count; 0 means no line: past the last line, or after a failure (which was reported).
/// A read past the last line keeps answering 0. For coded data (header coding other than raw) a read
/// answers up to line_bytes() bytes of code.
class RstRead : public RstRoot {
public:
    RstRead() = default;
    explicit RstRead(RstRoot* source) : RstRoot(source) {}
    ~RstRead() override;

    /// Fills line with the next line; answers its byte count, 0 when there is none.
    virtual int read(uint8_t* line) = 0;

    /// Skips up to n lines; answers how many were skipped before the first read that answered 0. The
    /// default reads into a scratch buffer of line_bytes() bytes made on first use; when that buffer cannot
    /// be had it reports -1 under "RstRead::skip()" and answers 0.
    virtual int skip(int n);

    /// Back to the first line.
    virtual void reset() = 0;

    /// Bytes a read may deliver: for raw lines (width x samples x bits + 7) / 8 of this node's header, for
    /// coded or run-length data 1024.
    virtual int line_bytes();

private:
    std::unique_ptr<uint8_t[]> m_scratch;
    int m_scratchBytes = 0;
};
