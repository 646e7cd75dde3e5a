#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/ops/RstBitsToRLE.h"

#include <cstdint>
#include <memory>

/// Turns the packed lines of a 1-bit image (coding 0) into run lines (coding 15): each read answers the
/// maximal runs of set pixels of one line, terminator included, converted straight into the caller's
/// buffer. Everything else of the header passes through.
class RstEncodeRLE : public RstProcess {
public:
    /// The encoder over source, or null after a report under "RstEncodeRLE::create()": -2 for a null
    /// source or one that is not a reader, -3 for a source that is not 1 bit, 1 sample and coding 0, or
    /// whose width is not positive or too large for a run line. Takes ownership of source.
    static RstRoot* create(RstRoot* source);

    void header(RstHeader& out) override;
    /// Allocates the input line; -1 "RstEncodeRLE::initiate()" when that fails.
    bool initiate() override;
    /// One run line; 0 at the end of the image or when the source delivers a short line.
    int read(uint8_t* line) override;
    int skip(int n) override;
    void reset() override;
    /// The largest run line of the width, ((width + 1) / 2) * 8 + 8.
    int line_bytes() override { return m_outputLineBytes; }

private:
    RstEncodeRLE(RstRead* source, int32_t width);

    std::unique_ptr<uint8_t[]> m_inputLine;
    int32_t m_inputLineBytes = 0;
    int32_t m_outputLineBytes;
    RstBitsToRLE m_converter;
};
