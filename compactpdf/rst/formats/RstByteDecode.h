#pragma once

#include "compactpdf/rst/framework/RstCodeBuffer.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Decodes the Sun raster byte run-length code (coding 9) into raw lines.
///
/// The code: a byte other than 0x80 is itself; 0x80 0x00 is one byte 0x80; 0x80 n v (n 1 to 255) is n + 1
/// bytes v. Runs go on across line ends. A line of odd byte count is followed by one pad byte in the
/// decoded stream, which is consumed and dropped.
class RstByteDecode : public RstProcess {
public:
    /// Null source: -2; a source whose coding is not 9: -3; both under "RstByteDecode::create()".
    static RstByteDecode* create(RstRead* source);

    /// False when the code buffer could not be had (reported by the buffer).
    bool initiate() override;
    /// The source's header with coding 0.
    void header(RstHeader& out) override;
    /// The next decoded line; 0 past the height. Code that ends inside a line or its pad is -3 under
    /// "RstByteDecode::read()" (what was decoded is answered when that report returns).
    int read(uint8_t* line) override;
    /// Resets the source and starts decoding afresh.
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

private:
    RstByteDecode(RstRead* source, int32_t lineBytes, int32_t height);
    /// Takes the next code into the pending run; false when the code ran out.
    bool next_run();
    int fail(int answer);

    std::unique_ptr<RstCodeBuffer> m_code;
    int32_t m_runLeft = 0;
    uint8_t m_runValue = 0;
    int32_t m_lineBytes;
    bool m_oddLine;
    int32_t m_height;
    int32_t m_lines = 0;
};
