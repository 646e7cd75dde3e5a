#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>

/// Keeps a band of whole lines: rows first .. first + count - 1 (count cut at the source's end). Lines
/// pass untouched, so raw, run-length and value-run lines are all accepted. The rows before the band are
/// skipped on the source at the first read or skip.
class RstClipHeight : public RstProcess {
public:
    /// -2 "RstClipHeight::create()" for a null source, a count of 0 or a first row at or beyond the source
    /// height; the source itself for first 0 with a count of at least the height; -3 for codings other
    /// than 0, 15 and 16. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t first, uint32_t count);

    void header(RstHeader& out) override;
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    int line_bytes() override { return source()->line_bytes(); }

private:
    RstClipHeight(RstRead* source, uint32_t first, uint32_t count);
    void skip_leading();

    uint32_t m_first;
    uint32_t m_count;
    uint32_t m_delivered = 0;
    bool m_skipped = false;
};
