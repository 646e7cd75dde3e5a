#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Keeps a band of columns x .. x + width - 1 (width cut at the source's end) of raw lines.
/// RstClipWidthBS copies bytes when the band starts on a byte boundary; RstClipWidthIS shifts the bits of
/// 1-bit lines whose band starts inside a byte. Bits beyond the width in the last byte are 0.
class RstClipWidth : public RstProcess {
public:
    /// -2 "RstClipWidth::create()" for a null source, width 0 or x at or beyond the source width; the
    /// source itself for x 0 with a width of at least the source's; -3 for a coding other than 0; 1-bit
    /// single-sample lines go to IS or BS by x, 8, 16, 24 and 32 bits per sample to BS, anything else -50.
    /// Run-length bilevel lines (coding 15) go to RstClipWidthRLE::create. Takes ownership of source.
    static RstRoot* create(RstRoot* source, uint32_t x, uint32_t width);

    void header(RstHeader& out) override;
    /// Allocates the line buffer; -1 "RstClipWidth::initiate()".
    bool initiate() override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return m_outputLineBytes; }

protected:
    RstClipWidth(RstRead* source, uint32_t x, uint32_t width);

    /// The form factories' checks with text and the form's layout test.
    template <class Node, class Accepts>
    static RstRoot* create_form(RstRoot* source, uint32_t x, uint32_t width, Accepts accepts,
                                const char* text);

    uint32_t m_width;
    uint32_t m_x;
    int32_t m_byteOffset;
    int32_t m_outputLineBytes;
    std::unique_ptr<uint8_t[]> m_line;
    int32_t m_sourceLineBytes;
    uint8_t m_lastMask = 0xFF;
};

/// Byte-wise column crop.
class RstClipWidthBS : public RstClipWidth {
public:
    /// "RstClipWidthBS::create()": raw 1-bit single-sample lines with x a multiple of 8, or raw 8, 16, 24 or
    /// 32 bits per sample; else -3.
    static RstRoot* create(RstRoot* source, uint32_t x, uint32_t width);
    int read(uint8_t* line) override;
    RstClipWidthBS(RstRead* source, uint32_t x, uint32_t width) : RstClipWidth(source, x, width) {}
};

/// Bit-shifting column crop of 1-bit lines.
class RstClipWidthIS : public RstClipWidth {
public:
    /// "RstClipWidthIS::create()": raw 1-bit single-sample lines with x not a multiple of 8; else -3.
    static RstRoot* create(RstRoot* source, uint32_t x, uint32_t width);
    int read(uint8_t* line) override;
    RstClipWidthIS(RstRead* source, uint32_t x, uint32_t width) : RstClipWidth(source, x, width) {}
};
