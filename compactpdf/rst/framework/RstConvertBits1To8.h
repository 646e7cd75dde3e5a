#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Expands 1-bit samples (most significant bit first) to 8-bit samples: a 0 bit becomes the value for 0
/// bits, a 1 bit the value for 1 bits, through a table of eight output bytes per input byte.
class RstConvertBits1To8 : public RstProcess {
public:
    /// The expansion of source, or source itself when it already has 8 bits per sample; null after a report
    /// under "RstConvertBits1To8::create()": -2 for a null source or one that is not a reader, or a
    /// colour-mapped source with a value above 1; -3 for a source that is not 1 bit, unsigned and raw.
    /// Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint8_t zeroValue, uint8_t oneValue);

    /// The source's header with 8 bits per sample.
    void header(RstHeader& out) override;
    /// Builds the table and the source line buffer; -1 "RstConvertBits1To8::initiate()" when that fails.
    bool initiate() override;
    /// One expanded line of width × samples bytes; 0 when the source delivers other than its line bytes.
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_samplesPerLine; }

private:
    RstConvertBits1To8(RstRead* source, int32_t samplesPerLine, uint8_t zeroValue, uint8_t oneValue);

    uint8_t m_zeroValue;
    uint8_t m_oneValue;
    int32_t m_samplesPerLine;
    int32_t m_wholeBytes;
    int32_t m_remainingBits;
    int32_t m_sourceLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_sourceLine;
    std::unique_ptr<uint8_t[]> m_table; // 256 entries of 8 bytes
};
