#pragma once

#include "compactpdf/rst/framework/RstCodeBuffer.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Turns EDMICS RLC line data (coding 21) into run lines of a 1-bit image (coding 15).
///
/// Each coded line is a 16-bit big-endian run count c and c pairs of 16-bit big-endian columns (start,
/// stop), stop one past the run's last black pixel. A run is written as (start, stop - 1) only after it was
/// found inside the line: start < stop <= width, and not before the end of the run before it. A line that
/// ends early or holds a run outside those bounds (or more runs than fit a line of the width) ends the
/// decoding: the runs taken so far are delivered with the recoverable status 4, and every later line is
/// empty with the same report.
class RstDecodeRLCToRLE : public RstProcess {
public:
    /// Null source: -2; a source whose coding is not 21: -3; both under "RstDecodeRLCToRLE::create".
    static RstDecodeRLCToRLE* create(RstRead* source);

    bool initiate() override;
    /// The source's header with coding 15.
    void header(RstHeader& out) override;
    /// One run line: the runs and the terminator (-1, -1), 8 bytes a pair; 0 past the height.
    int read(uint8_t* line) override;
    /// Resets the source and decodes afresh.
    void reset() override;
    /// Room for ceil(width / 2) runs and the terminator.
    int line_bytes() override { return m_lineBytes; }

private:
    RstDecodeRLCToRLE(RstRead* source, int32_t width, int32_t height);
    /// Writes the terminator after count runs, marks the decoding failed and reports; answers the bytes.
    int fail(uint8_t* line, int32_t count);
    bool read16(uint32_t& value);

    std::unique_ptr<RstCodeBuffer> m_code;
    int32_t m_status = 1;
    int32_t m_width;
    int32_t m_height;
    int32_t m_linesLeft;
    int32_t m_maxRuns;
    int32_t m_lineBytes;
};
