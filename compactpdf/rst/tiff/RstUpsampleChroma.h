#pragma once

#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/tiff/RstCodeByteSource.h"

#include <cstdint>
#include <vector>

/// Expands uncompressed YCbCr data stored in subsampled data units (TIFF 6.0 section 21: h x v luma
/// samples followed by one Cb and one Cr) into full lines of Y, Cb, Cr pixels; the chroma of a unit is
/// repeated over its pixels. Data that ends early gives 0xFF bytes.
class RstUpsampleChroma : public RstProcess {
public:
    /// Sampling words: eight nibbles, the horizontal divisors of Y, Cb, Cr, 0, the vertical ones, 0.
    static constexpr int kNone = 0x11101110;
    static constexpr int k422 = 0x12201110;
    static constexpr int k420 = 0x12201220;
    static constexpr int k411 = 0x14401110;

    /// The upsampling node over a reader of the stored bytes, or the source itself for kNone; null after a
    /// report under "RstUpsampleChroma::create()": -2 no source or another word, -3 a source that is not
    /// 8 bits x 3 samples, uncoded and without colour map.
    static RstRead* create(RstRead* source, int sampling);

    /// The source's header: full-size Y, Cb, Cr pixels.
    void header(RstHeader& out) override { source()->header(out); }
    bool initiate() override;
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() override { return m_lineBytes; }

private:
    RstUpsampleChroma(RstRead* source, int h, int v) : RstProcess(source), m_h(h), m_v(v) {}
    /// Decodes the next row of data units into the line buffers.
    void decode_unit_row();

    int m_h;
    int m_v;
    int m_lineBytes = 0;
    int m_width = 0;
    RstCodeByteSource m_code;
    std::vector<uint8_t> m_lines; // m_v output lines
    int m_next = 0;               // next buffered line to deliver; m_v when none is left
    uint32_t m_rowsLeft = 0;
};
